/*
 * Checks the complex FFT against a directly summed transform, compares its two execute forms, and
 * runs it from several threads at once. Each test asks ComplexFft::get for a plan by length and
 * direction and runs it on a ComplexBuffer. The one-argument execute overwrites its input, so the
 * tests that compare samples afterwards keep a copy.
 */
#include "recorder/fft.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace korvane::recorder {
namespace {

constexpr double kPi = std::numbers::pi;

TEST(Fft, MatchesANaiveDftAtAnyLength) {
  for (std::size_t n : {1u, 2u, 7u, 12u, 25u, 97u}) {
    ComplexBuffer buf(n);
    std::vector<std::complex<double>> x(n);
    for (std::size_t i = 0; i < n; ++i)
      x[i] = buf[i] = {std::sin(0.3 * double(i)) + 0.1 * double(i), std::cos(1.7 * double(i))};
    ComplexFft::get(n, FftDirection::Forward)->execute(buf);
    for (std::size_t k = 0; k < n; ++k) {
      std::complex<double> sum = 0.0;
      // k * i is reduced modulo n in integers so the angle stays within one turn and keeps its
      // precision. For n = 97 and k = i = 96 the product 9216 leaves 1, an angle of -2π/97.
      for (std::size_t i = 0; i < n; ++i) sum += x[i] * std::polar(1.0, -2.0 * kPi * double(k * i % n) / double(n));
      EXPECT_NEAR(buf[k].real(), sum.real(), 1e-9 * double(n)) << n << " " << k;
      EXPECT_NEAR(buf[k].imag(), sum.imag(), 1e-9 * double(n)) << n << " " << k;
    }
    // The inverse is unnormalised: forward then inverse multiplies by n.
    ComplexFft::get(n, FftDirection::Inverse)->execute(buf);
    for (std::size_t i = 0; i < n; ++i) EXPECT_NEAR(buf[i].real(), x[i].real() * double(n), 1e-9 * double(n));
  }
}

TEST(Fft, BufferToBufferGivesTheInPlaceBits) {
  for (std::size_t n : {1u, 2u, 7u, 64u, 97u, 1000u, 2048u, 4096u, 32768u}) {
    for (FftDirection d : {FftDirection::Forward, FftDirection::Inverse}) {
      ComplexBuffer in(n), out(n), same(n);
      for (std::size_t i = 0; i < n; ++i)
        same[i] = in[i] = {std::sin(0.37 * double(i * i % 101)), std::cos(1.3 * double(i))};
      auto fft = ComplexFft::get(n, d);
      fft->execute(same);
      fft->execute(in, out);
      for (std::size_t k = 0; k < n; ++k) {
        // Comparing bit patterns is stricter than ==, which would take 0.0 and -0.0 as equal.
        ASSERT_EQ(std::bit_cast<std::uint64_t>(out[k].real()), std::bit_cast<std::uint64_t>(same[k].real()))
            << n << " " << k;
        ASSERT_EQ(std::bit_cast<std::uint64_t>(out[k].imag()), std::bit_cast<std::uint64_t>(same[k].imag()))
            << n << " " << k;
      }
    }
  }
}

TEST(Fft, PlansAreSharedAcrossThreads) {
  std::vector<std::thread> threads;
  // Sized before the threads start and not resized after, so each thread can write its own element
  // without a lock.
  std::vector<double> dc(8, 0.0);
  for (std::size_t t = 0; t < dc.size(); ++t)
    threads.emplace_back([t, &dc] {
      for (std::size_t n = 100; n < 140; ++n) {
        ComplexBuffer buf(n);
        for (std::size_t i = 0; i < n; ++i) buf[i] = {1.0, 0.0};
        ComplexFft::get(n, FftDirection::Forward)->execute(buf);
        // Bin 0 is the plain sum of the samples, here 139 ones.
        if (n == 139) dc[t] = buf[0].real();
      }
    });
  for (auto& th : threads) th.join();
  for (double v : dc) EXPECT_EQ(v, 139.0);
  EXPECT_EQ(ComplexFft::get(100, FftDirection::Forward), ComplexFft::get(100, FftDirection::Forward));
}

}  // namespace
}  // namespace korvane::recorder
