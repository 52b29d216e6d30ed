#include "core/parallel_for.h"

#include <atomic>
#include <memory>
#include <stdexcept>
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

}  // namespace
}  // namespace korvane
