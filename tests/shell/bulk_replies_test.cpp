/*
 * Checks a store that parks reply bodies under generated paths: put files a body under a page
 * number, take hands it out and removes it, and drop_pages_before discards what earlier pages left
 * behind.
 */
#include "shell/bulk_replies.h"

#include <gtest/gtest.h>

namespace korvane::shell {
namespace {

TEST(BulkReplies, EachBodyIsHandedOutOnceUnderItsOwnPath) {
  BulkReplies store;
  const std::string a = store.put(1, "[1,2]");
  const std::string b = store.put(1, "[3]");
  EXPECT_NE(a, b);
  EXPECT_TRUE(BulkReplies::is_bulk_path(a));
  EXPECT_FALSE(BulkReplies::is_bulk_path("/assets/index.js"));
  EXPECT_EQ(store.take(b), "[3]");
  EXPECT_EQ(store.take(b), std::nullopt);
  // A path that put never returned gives nullopt, the same answer as a path already spent.
  EXPECT_EQ(store.take("/__korvane/reply/nothing"), std::nullopt);
  EXPECT_EQ(store.take(a), "[1,2]");
  EXPECT_EQ(store.held(), 0u);
}

TEST(BulkReplies, ANewPageFreesTheBodiesOfThePagesBefore) {
  BulkReplies store;
  const std::string old1 = store.put(1, "1");
  const std::string old2 = store.put(2, "2");
  const std::string current = store.put(3, "3");
  // The bound is exclusive: pages 1 and 2 go and page 3 stays, so held() falls from 3 to 1.
  store.drop_pages_before(3);
  EXPECT_EQ(store.held(), 1u);
  EXPECT_EQ(store.take(old1), std::nullopt);
  EXPECT_EQ(store.take(old2), std::nullopt);
  EXPECT_EQ(store.take(current), "3");
  // A path given out before a new page never names a body of the new one.
  EXPECT_NE(store.put(3, "x"), current);
}

}  // namespace
}  // namespace korvane::shell
