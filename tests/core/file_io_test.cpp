/*
 * Exercises the size checks made before file content is loaded into memory. Sparse files give
 * large sizes without using the disk space, and a scoped budget replaces the machine's own so the
 * boundary can be tested exactly. A second test lowers the real address-space limit in a child
 * process and reports back through its exit status.
 */
#include "core/file_io.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "fixtures/temp_dir.h"

namespace korvane {
namespace {

constexpr const char* kTooLarge = "File too large (os error 27)";

TEST(FileIo, WholeFileReadsAskTheMemoryBudgetFirst) {
  testing::TempDir dir;
  const std::string path = dir.sparse("big.bin", std::uint64_t{1} << 40);
  if (path.empty()) GTEST_SKIP() << "no sparse files here";
  // No machine holds a terabyte: refused before anything is allocated, whatever the limit given.
  EXPECT_EQ(read_whole_file(path, UINT64_MAX).error(), kTooLarge);
  ASSERT_EQ(dir.sparse("big.bin", 3u << 20), path);
  {
    ScopedMemoryBudget budget(2u << 20);
    EXPECT_EQ(read_whole_file(path, UINT64_MAX).error(), kTooLarge);
    auto file = open_regular_file(path);
    ASSERT_TRUE(file.ok());
    EXPECT_EQ(file->read_prefix(UINT64_MAX).error(), kTooLarge);
    // The amount asked for counts, not the file's size: 1 MiB of a 3 MiB file fits a 2 MiB budget.
    EXPECT_EQ(file->read_prefix(1u << 20)->size(), 1u << 20);
    EXPECT_TRUE(check_fits_in_memory(2u << 20).ok());
    // The budget is inclusive, so one byte more is the first size refused.
    EXPECT_EQ(check_fits_in_memory((2u << 20) + 1).error(), kTooLarge);
  }
  EXPECT_EQ(read_whole_file(path, UINT64_MAX)->size(), 3u << 20);
  EXPECT_EQ(read_whole_file(path, 1000).error(), kTooLarge);
}

#if !defined(__SANITIZE_ADDRESS__)
// The address-space limit counts (a sanitizer's shadow memory does not fit under one).
TEST(FileIo, MemoryBudgetKeepsWithinTheAddressSpaceLimit) {
  // The lowered limit ends with the child and cannot starve later tests.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    const std::uint64_t before = memory_budget();
    limit.rlim_cur = 4ull << 30;
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
    const std::uint64_t after = memory_budget();
    // Strictly below 4 GiB, because what the process has already mapped counts towards the limit.
    _exit(after < (4ull << 30) && after <= before && !check_fits_in_memory(4ull << 30).ok() ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif

}  // namespace
}  // namespace korvane
