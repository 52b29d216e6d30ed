/*
 * Checks that whole-file and prefix reads are refused with one same error when the size exceeds
 * either the memory budget or the caller's own limit.
 */
#include "core/file_read.h"

#include <gtest/gtest.h>

#include "core/memory_budget.h"
#include "fixtures/temp_dir.h"

namespace korvane {
namespace {

constexpr const char* kTooLarge = "File too large (os error 27)";

TEST(FileRead, WholeFileReadsAskTheMemoryBudgetFirst) {
  testing::TempDir dir;
  const std::string path = dir.sparse("big.bin", std::uint64_t{1} << 40);
  if (path.empty()) GTEST_SKIP() << "no sparse files here";
  // No machine holds a terabyte: refused before anything is allocated, whatever the limit given.
  EXPECT_EQ(read_whole_file(path, UINT64_MAX).error(), kTooLarge);
  // Same name, now 3 MiB: over the 2 MiB budget below, yet small enough to read once that scope
  // ends.
  ASSERT_EQ(dir.sparse("big.bin", 3u << 20), path);
  {
    ScopedMemoryBudget budget(2u << 20);
    EXPECT_EQ(read_whole_file(path, UINT64_MAX).error(), kTooLarge);
    auto file = open_regular_file(path);
    ASSERT_TRUE(file.ok());
    // UINT64_MAX sets no useful cap, so the whole 3 MiB counts against the budget.
    EXPECT_EQ(file->read_prefix(UINT64_MAX).error(), kTooLarge);
    EXPECT_EQ(file->read_prefix(1u << 20)->size(), 1u << 20);
    EXPECT_TRUE(check_fits_in_memory(2u << 20).ok());
    EXPECT_EQ(check_fits_in_memory((2u << 20) + 1).error(), kTooLarge);
  }
  EXPECT_EQ(read_whole_file(path, UINT64_MAX)->size(), 3u << 20);
  // Here the caller's 1000 bytes refuse the read, not the budget.
  EXPECT_EQ(read_whole_file(path, 1000).error(), kTooLarge);
}

}  // namespace
}  // namespace korvane
