#include "core/parallel_for.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(ParallelFor, EveryIndexOnceAndSlotsNeverShared) {
  parallel_for(0, [](std::size_t, std::size_t) { FAIL() << "no index"; });
  const std::size_t n = 2000;
  std::vector<std::atomic<int>> calls(n);
  const auto busy = std::make_unique<std::atomic<bool>[]>(parallel_slots());
  std::atomic<bool> shared{false}, out_of_range{false};
  parallel_for(n, [&](std::size_t i, std::size_t slot) {
    if (slot >= parallel_slots()) {
      out_of_range = true;
      return;
    }
    if (busy[slot].exchange(true)) shared = true;
    volatile double x = 0;
    for (int k = 0; k < 2000; ++k) x = x + static_cast<double>(k);
    busy[slot] = false;
    ++calls[i];
  });
  EXPECT_FALSE(out_of_range);
  EXPECT_FALSE(shared);
  for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(calls[i], 1) << i;
}

TEST(ParallelFor, NestedAndConcurrentCallsFinish) {
  // Outer calls from several threads at once, each index running an inner call: the helpers are
  // all taken, and every caller finishes its own work.
  std::atomic<std::size_t> total{0};
  std::vector<std::thread> jobs;
  for (int j = 0; j < 4; ++j)
    jobs.emplace_back([&] {
      parallel_for(16, [&](std::size_t, std::size_t) { parallel_for(50, [&](std::size_t, std::size_t) { ++total; }); });
    });
  for (std::thread& t : jobs) t.join();
  EXPECT_EQ(total, 4u * 16 * 50);
}

TEST(ParallelFor, LowestIndexExceptionAfterEveryCall) {
  std::atomic<int> ran{0};
  try {
    parallel_for(100, [&](std::size_t i, std::size_t) {
      ++ran;
      if (i == 70) throw std::runtime_error("seventy");
      if (i == 30) throw std::runtime_error("thirty");
    });
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "thirty");
  }
  EXPECT_EQ(ran, 100);
}

TEST(ParallelFor, CallerFirstBesideTheCall) {
  // The caller's own work runs on its thread, and, with helpers, waits here until they have
  // taken up an index: they begin the call meanwhile.
  std::atomic<std::size_t> ran{0};
  std::thread::id ran_on;
  parallel_for(
      50, [&](std::size_t, std::size_t) { ran.fetch_add(1); },
      [&] {
        ran_on = std::this_thread::get_id();
        if (parallel_slots() > 1)
          while (ran.load() == 0) std::this_thread::yield();
      });
  EXPECT_EQ(ran_on, std::this_thread::get_id());
  EXPECT_EQ(ran, 50u);

  // Its exception once every index has run, before theirs; with no index at all, it still runs.
  ran = 0;
  try {
    parallel_for(
        20,
        [&](std::size_t i, std::size_t) {
          ran.fetch_add(1);
          if (i == 3) throw std::runtime_error("index");
        },
        [] { throw std::runtime_error("caller"); });
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "caller");
  }
  EXPECT_EQ(ran, 20u);
  bool alone = false;
  parallel_for(
      0, [](std::size_t, std::size_t) { FAIL() << "no index"; }, [&] { alone = true; });
  EXPECT_TRUE(alone);
}

TEST(ParallelFor, ChunksWrittenInOrder) {
  // Chunks of many lengths, empty ones among them, and more of them than there are buffers for
  // chunks that run ahead: the text is theirs one after another.
  const std::size_t chunks = 3000, chunk_bytes = 40;
  const auto text_of = [](std::size_t k) { return std::string(k * 7 % 41, static_cast<char>('a' + k % 26)); };
  std::string want;
  for (std::size_t k = 0; k < chunks; ++k) want += text_of(k);
  std::string out(chunks * chunk_bytes, '\0');
  const std::size_t length = parallel_write_in_order(chunks, chunk_bytes, out.data(), out.data() + out.size(),
                                                     [&](std::size_t k, char* at, char* limit) {
                                                       const std::string text = text_of(k);
                                                       if (limit - at < static_cast<std::ptrdiff_t>(text.size())) {
                                                         ADD_FAILURE() << "no room for chunk " << k;
                                                         return at;
                                                       }
                                                       return std::copy(text.begin(), text.end(), at);
                                                     });
  out.resize(length);
  EXPECT_EQ(out, want);
}

}  // namespace
}  // namespace korvane
