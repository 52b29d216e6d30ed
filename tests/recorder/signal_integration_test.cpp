/*
 * Checks the conversion of vibration blocks between acceleration, velocity and displacement, which
 * is done by scaling the bins of a block's spectrum. A plan is made for one block length,
 * load_block_spectrum fills it from the samples, and convert_block_quantity can then be called
 * repeatedly on the loaded block. Results are held against closed formulas for sines, a plain
 * bin-by-bin calculation that must agree to the last bit, and a JSON table of expected line
 * levels.
 */
#include "recorder/signal_integration.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <simdjson.h>

#include "fixtures/avd_conversion_table.h"
#include "fixtures/wav_writer.h"

namespace korvane::recorder {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kFs = 25600.0;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

using Q = VibrationQuantity;

// Makes a fresh plan for each call, so no state passes from one conversion to the next. The
// defaults, a low cut of 0 and a NaN high cut, set no limit of their own.
std::vector<double> convert(const std::vector<float>& x, Q from, Q to, double low = 0.0, double high = kNaN,
                            double fs = kFs) {
  QuantityConversionPlan plan = plan_quantity_conversion(x.size());
  load_block_spectrum(plan, x);
  return convert_block_quantity(plan, fs, from, to, low, high);
}

// Walks the length of a, so b must be at least as long.
double max_abs_diff(const std::vector<double>& a, const std::vector<double>& b) {
  double m = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) m = std::max(m, std::abs(a[i] - b[i]));
  return m;
}

TEST(SignalIntegration, SinesAtSeveralBlockLengths) {
  const double amp = 3.0;
  for (std::size_t n : {64u, 1000u, 1001u, 4095u}) {
    const int k = 5;
    // Five whole cycles fit the block, so the sine falls exactly on bin 5 and its own mean is
    // zero. For n = 1000 this is 128 Hz.
    const double f0 = k * kFs / double(n);
    const double w = 2.0 * kPi * f0;
    std::vector<float> acc = testing::sine(n, kFs, f0, amp, 7.0);  // an offset, removed with the mean
    std::vector<double> v_expected(n), d_expected(n);
    for (std::size_t i = 0; i < n; ++i) {
      const double t = double(i) / kFs;
      // Double precision reference of what the float samples hold.
      v_expected[i] = -1000.0 * amp / w * std::cos(w * t);
      // Integrating the sine twice divides by w² and flips the sign; 1e6 turns metres into µm, as
      // 1000 above turns m/s into mm/s.
      d_expected[i] = -1e6 * amp / (w * w) * std::sin(w * t);
    }
    const auto v = convert(acc, Q::Acceleration, Q::Velocity);
    const auto d = convert(acc, Q::Acceleration, Q::Displacement);
    // The limits are relative, one part in 1e5 of the expected peak, because the peak changes with
    // the block length.
    EXPECT_LT(max_abs_diff(v, v_expected), 1e-5 * 1000.0 * amp / w) << n;
    EXPECT_LT(max_abs_diff(d, d_expected), 1e-5 * 1e6 * amp / (w * w)) << n;

    // Back again: velocity and displacement differentiate to the mean-free acceleration.
    std::vector<float> vf(v.begin(), v.end());
    const auto a_back = convert(vf, Q::Velocity, Q::Acceleration);
    for (std::size_t i = 0; i < n; ++i) EXPECT_NEAR(a_back[i], acc[i] - 7.0, 1e-4) << n << " " << i;
  }
}

TEST(SignalIntegration, BandLimits) {
  const std::size_t n = 256;
  // 25600 / 256 gives bins 100 Hz apart, so the cut of 1.5 df below is 150 Hz.
  const double df = kFs / double(n);
  // The lowest bin survives a low cut of 0, not one above df.
  const auto low = testing::sine(n, kFs, df, 1.0);
  double rms0 = 0.0, rms1 = 0.0;
  for (double x : convert(low, Q::Acceleration, Q::Velocity, 0.0)) rms0 += x * x;
  for (double x : convert(low, Q::Acceleration, Q::Velocity, df * 1.5)) rms1 += x * x;
  // The velocity peak is 1000 / (2π · 100), about 1.59 mm/s, so the sum over 256 samples is about
  // 324.
  EXPECT_GT(rms0, 1.0);
  EXPECT_LT(rms1, 1e-12 * rms0);  // only the float rounding of the sine is left
  // Differentiation keeps it whatever the low cut.
  double rms2 = 0.0;
  for (double x : convert(low, Q::Velocity, Q::Acceleration, 1000.0)) rms2 += x * x;
  EXPECT_GT(rms2, 0.0);
  // A high cut below the sine clears it; 0, negative, NaN and at or above half the rate do not.
  const auto high = testing::sine(n, kFs, 40 * df, 1.0);
  double cut = 0.0, full = 0.0;
  for (double x : convert(high, Q::Acceleration, Q::Velocity, 0.0, 30 * df)) cut += std::abs(x);
  const auto ref = convert(high, Q::Acceleration, Q::Velocity, 0.0, kNaN);
  for (double x : ref) full += std::abs(x);
  EXPECT_LT(cut, 1e-6 * full);
  // Compared for exact equality with the NaN result: these values must select the same bins, not
  // merely give a similar curve.
  for (double h : {0.0, -5.0, kFs / 2.0, kFs}) EXPECT_EQ(convert(high, Q::Acceleration, Q::Velocity, 0.0, h), ref) << h;
}

TEST(SignalIntegration, NyquistBinAndDegenerateBlocks) {
  std::vector<float> alt(8);
  // Alternating signs put the whole block into bin N/2, here bin 4 at 12800 Hz. One integration
  // clears that bin, while two integrations keep it because their factor is real.
  for (std::size_t i = 0; i < alt.size(); ++i) alt[i] = i % 2 ? -1.0f : 1.0f;
  for (double x : convert(alt, Q::Acceleration, Q::Velocity)) EXPECT_EQ(x, 0.0);
  for (double x : convert(alt, Q::Velocity, Q::Displacement)) EXPECT_EQ(x, 0.0);
  const auto d = convert(alt, Q::Acceleration, Q::Displacement);
  // w is squared below, so its sign has no effect on the expected value.
  const double w = 2.0 * kPi * (-kFs / 2.0);  // bin N/2 counts as the positive frequency
  for (std::size_t i = 0; i < alt.size(); ++i) EXPECT_NEAR(d[i], -1e6 / (w * w) * alt[i], 1e-12);

  for (Q to : {Q::Acceleration, Q::Velocity, Q::Displacement})
    for (double x : convert(std::vector<float>(10, 4.5f), Q::Acceleration, to)) EXPECT_EQ(x, 0.0);
  // A single sample is its own mean, so nothing remains to convert.
  EXPECT_EQ(convert(std::vector<float>{3.0f}, Q::Acceleration, Q::Velocity), std::vector<double>{0.0});
  // Same quantity: the mean-free block in its own unit.
  const auto same = convert(std::vector<float>{1.0f, 3.0f}, Q::Velocity, Q::Velocity);
  // The mean of 1 and 3 is 2, which leaves -1 and 1.
  EXPECT_NEAR(same[0], -1.0, 1e-12);
  EXPECT_NEAR(same[1], 1.0, 1e-12);
}

// A conversion the plain way, the factor of every bin worked out as the bin comes: the kept
// factor tables and the two-lane loop must give exactly these bits.
std::vector<double> convert_bin_by_bin(QuantityConversionPlan& plan, double fs, Q from, Q to, double low_cut,
                                       double high_cut) {
  // Needs a plan whose spectrum is already loaded. It reads plan.spectrum but overwrites
  // plan.output, so a result still wanted from there must be copied out first.
  const std::size_t n = plan.n;
  const double df = fs / static_cast<double>(n);
  // Counts integrations when positive and differentiations when negative: 2 for acceleration to
  // displacement, -1 for velocity to acceleration. This relies on the enumerators rising by one in
  // the order acceleration, velocity, displacement.
  const int order = static_cast<int>(to) - static_cast<int>(from);
  // Integration divides by the frequency and so magnifies the lowest bins, which is why the low
  // cut applies there alone. With n = 1000 bins are 25.6 Hz apart, so a cut of 300 Hz clears bin
  // 11 at 281.6 Hz and keeps bin 12 at 307.2 Hz.
  const double low_floor = order > 0 ? (std::isnan(low_cut) ? df : std::max(df, low_cut)) : 0.0;
  const double nyquist = fs / 2.0;
  // Comparisons with NaN are false, so a NaN cut falls through to half the rate. The small slack
  // keeps a bin that sits on the limit but comes out a rounding error above it.
  const double high_limit = (high_cut > 0.0 && high_cut < nyquist ? high_cut : nyquist) + 1e-10 * df;
  const double u = quantity_scale(from) / quantity_scale(to);
  std::complex<double>* out = plan.output.data();
  // Bin 0 has w = 0, which the integration factors would divide by.
  out[0] = {0.0, 0.0};
  for (std::size_t i = 1; i < n; ++i) {
    // Bins above n / 2 stand for negative frequencies. For n = 6, bins 1 to 3 are df, 2 df and 3
    // df, and bins 4 and 5 are -2 df and -df.
    const double f = i > n / 2 ? (static_cast<double>(i) - static_cast<double>(n)) * df : static_cast<double>(i) * df;
    // For even n, bin n / 2 has no mirrored partner. The odd orders have an imaginary factor,
    // which would turn a real value there into an imaginary one, so the bin is cleared.
    if (std::abs(f) < low_floor || std::abs(f) > high_limit ||
        (n % 2 == 0 && i == n / 2 && (order == 1 || order == -1))) {
      out[i] = {0.0, 0.0};
      continue;
    }
    const double w = 2.0 * kPi * f;
    // c and d are the real and imaginary parts of the factor. One integration is 1 / (jw) = -j /
    // w, so it sets d alone; two give -1 / w², so they set c alone.
    const double c = order == 2 ? -1.0 / (w * w) : order == 0 ? 1.0 : order == -2 ? -(w * w) : 0.0;
    const double d = order == 1 ? -1.0 / w : order == -1 ? w : 0.0;
    const double a = plan.spectrum[i].real(), b = plan.spectrum[i].imag();
    // The complex product is written out with the unit scale applied last. Another order of
    // operations could round differently and break the comparison of bits.
    out[i] = {(a * c - b * d) * u, (a * d + b * c) * u};
  }
  plan.inverse->execute(plan.output);
  std::vector<double> result(n);
  // The inverse transform does not divide by n, so it is done here.
  for (std::size_t i = 0; i < n; ++i) result[i] = out[i].real() / static_cast<double>(n);
  return result;
}

TEST(SignalIntegration, SameBitsAsBinByBin) {
  // An even length, an odd length without a bin at half the rate, and a very short block.
  for (std::size_t n : {1000u, 1001u, 6u}) {
    QuantityConversionPlan plan = plan_quantity_conversion(n);
    // The second block reuses the plan, so anything kept from the first must not alter its
    // results.
    for (int block = 0; block < 2; ++block) {
      std::vector<float> x = testing::sine(n, kFs, 37.0 * (block + 1), 2.0, 0.5);
      // Small steps on each seventh sample spread energy beyond the bins of the sine.
      for (std::size_t i = 0; i < n; i += 7) x[i] += static_cast<float>(i % 5) * 0.01f;
      load_block_spectrum(plan, x);
      for (Q from : {Q::Acceleration, Q::Velocity, Q::Displacement})
        for (Q to : {Q::Acceleration, Q::Velocity, Q::Displacement})
          for (auto [low, high] : {std::pair{0.0, kNaN}, {300.0, 9000.0}, {kNaN, 0.0}}) {
            // Both conversions share one loaded spectrum, so this call must leave it unchanged for
            // the next line and for the later pairs.
            const std::vector<double> fast = convert_block_quantity(plan, kFs, from, to, low, high);
            const std::vector<double> plain = convert_bin_by_bin(plan, kFs, from, to, low, high);
            ASSERT_EQ(std::memcmp(fast.data(), plain.data(), n * sizeof(double)), 0)
                << n << " " << int(from) << int(to) << " " << low << " " << high;
          }
    }
  }
}

// The page's block spectrum is held to the same table (ui/src/recorder/avd_conversion.test.ts).
TEST(SignalIntegration, SharedConversionTable) {
  // The parser owns the memory that the parsed elements point into, so it has to outlive them.
  simdjson::dom::parser parser;
  simdjson::dom::element table;
  ASSERT_EQ(parser.load(KORVANE_SOURCE_DIR "/tests/fixtures/avd_conversion_table.json").get(table), simdjson::SUCCESS)
      << "regenerate it with: build/korvane-fixture avd-conversion-table tests/fixtures/avd_conversion_table.json";
  auto quantity = [](std::string_view letter) {
    return letter == "A" ? Q::Acceleration : letter == "V" ? Q::Velocity : Q::Displacement;
  };
  std::size_t checked = 0;
  for (simdjson::dom::element block : table["blocks"].get_array()) {
    std::vector<float> samples;
    for (double v : block["samples"].get_array()) samples.push_back(static_cast<float>(v));
    const double fs = block["sampleRateHz"].get_double();
    std::vector<std::size_t> lines;
    for (std::uint64_t k : block["lines"].get_array()) lines.push_back(static_cast<std::size_t>(k));
    QuantityConversionPlan plan = plan_quantity_conversion(samples.size());
    load_block_spectrum(plan, samples);
    for (simdjson::dom::element c : block["conversions"].get_array()) {
      const std::string from(c["from"].get_string().value()), to(c["to"].get_string().value());
      const std::vector<double> y = convert_block_quantity(plan, fs, quantity(from), quantity(to),
                                                           c["lowCutHz"].get_double(), c["highCutHz"].get_double());
      std::vector<double> rms;
      for (std::size_t k : lines) rms.push_back(testing::line_rms(y, k));
      // table_rms takes the largest line as well as the value, so all lines are measured before
      // the first comparison.
      const double largest = *std::max_element(rms.begin(), rms.end());
      std::size_t i = 0;
      for (double expected : c["rms"].get_array()) {
        const double got = testing::table_rms(rms[i], largest);
        // The tolerance is relative, so an expected 0 must be met exactly.
        EXPECT_NEAR(got, expected, 1e-9 * std::abs(expected)) << from << "→" << to << " line " << lines[i];
        ++i, ++checked;
      }
    }
  }
  // Makes sure the loops really ran: 108 values in all, where an empty array would otherwise pass
  // unnoticed.
  EXPECT_EQ(checked, 2u * 9u * (4u + 2u));
}

TEST(SignalIntegration, QuantityTable) {
  EXPECT_EQ(quantity_unit(Q::Acceleration), "m/s²");
  EXPECT_EQ(quantity_unit(Q::Velocity), "mm/s");
  EXPECT_EQ(quantity_unit(Q::Displacement), "µm");
  EXPECT_EQ(quantity_scale(Q::Displacement), 0.000001);
  EXPECT_EQ(quantity_letter(Q::Velocity), 'V');
}

}  // namespace
}  // namespace korvane::recorder
