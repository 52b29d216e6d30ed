/*
 * Checks that a dropped URI list yields decoded local paths in list order, skipping comments,
 * blank lines, other schemes and other hosts.
 */
#include "shell/drop_paths.h"

#include <gtest/gtest.h>

namespace korvane::shell {
namespace {

TEST(DropPaths, FileUrisOfAUriListBecomePaths) {
  const std::string list =
      "# dragged from the file manager\r\n"
      "file:///home/eng/run%201.fft\r\n"
      "file://localhost/data/%D0%B8%D0%B7%D0%BC%D0%B5%D1%80%D0%B2%D0%B0%D0%BD%D0%B5.txv\r\n"
      "https://example.com/x.fft\r\n"
      "file://otherhost/share/x.fft\r\n"
      "\r\n"
      "file:///tmp/last.csv";
  EXPECT_EQ(paths_from_uri_list(list),
            (std::vector<std::string>{"/home/eng/run 1.fft", "/data/измерване.txv", "/tmp/last.csv"}));
  EXPECT_TRUE(paths_from_uri_list("").empty());
  // %00 decodes to a NUL, which would end the path early as a C string, so the entry is dropped.
  EXPECT_TRUE(paths_from_uri_list("file:///a%00b").empty());
}

}  // namespace
}  // namespace korvane::shell
