/*
 * Checks the spectrum processor, which takes blocks of samples one by one and is then consumed to
 * give peak hold, linear average and power average. Two references stand beside it: a direct
 * transform written from the formulas, compared within a tolerance, and a plain loop over the
 * processor's own tables, compared bit for bit. The remaining tests use inputs with known answers:
 * a sine on a bin, bands at awkward edges, and blocks that must be refused.
 */
#include "recorder/asa/spectra.h"

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <span>

#include <gtest/gtest.h>

namespace korvane::asa {
namespace {

AsaBandRequest band(double low, double high) { return AsaBandRequest{low, high, 0.0}; }

// The offset of 0.25 gives the noise a clear mean, so forgetting to remove the mean would show. A
// fixed seed makes a block repeatable.
std::vector<float> random_block(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  std::vector<float> x(n);
  for (float& v : x) v = d(gen) + 0.25f;
  return x;
}

// The spectra as the steps describe them, with a direct DFT: the slow, obviously right oracle.
struct Oracle {
  std::vector<double> peak, linear, power;
};
// `low` and `high` must be the limits the processor settled on, not the requested ones, since
// integration can raise the lower edge. Bins outside them stay 0. The cost grows with n² per
// block, so sizes are kept small.
Oracle oracle(const std::vector<std::vector<float>>& blocks, double fs, int source, int target, double low,
              double high) {
  const std::size_t n = blocks[0].size(), bins = n / 2 + 1;
  const double nd = static_cast<double>(n), count = static_cast<double>(blocks.size());
  const double df = fs / nd;
  const double scales[] = {1.0, 0.001, 0.000001};
  // The power of 2πf that converts the quantity: -1 for one integration, -2 for two, 1 for one
  // differentiation, 0 for none.
  const int p = source - target;
  Oracle o{std::vector<double>(bins), std::vector<double>(bins), std::vector<double>(bins)};
  std::vector<double> w(n);
  double w1 = 0, w2 = 0;
  for (std::size_t k = 0; k < n; ++k) {
    // Dividing by n rather than n - 1 gives the periodic Hann window, whose transform of a sine on
    // a bin is confined to that bin and its two neighbours.
    w[k] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(k) / nd);
    w1 += w[k];
    w2 += w[k] * w[k];
  }
  for (const auto& x : blocks) {
    double mean = 0;
    for (float v : x) mean += v;
    mean /= nd;
    // Bin 0 is skipped, so the constant part stays 0 in all three lists.
    for (std::size_t k = 1; k < bins; ++k) {
      const double f = static_cast<double>(k) * df;
      const bool nyquist = n % 2 == 0 && k == n / 2;
      if (!(f >= low && f <= high + 1e-10 * df)) continue;
      if (nyquist && (p == 1 || p == -1)) continue;
      std::complex<double> sum = 0;
      // Taking k * j modulo n leaves the angle unchanged up to whole turns and keeps it below one
      // turn, where the sine and cosine lose less precision.
      for (std::size_t j = 0; j < n; ++j)
        sum += (x[j] - mean) * w[j] * std::polar(1.0, -2 * std::numbers::pi * static_cast<double>(k * j % n) / nd);
      // The scales turn metres into millimetres or micrometres. From quantity 0 to 1 at 100 Hz the
      // factor is 1 / 628.3 / 0.001, about 1.59.
      const double factor = std::fabs(std::pow(2 * std::numbers::pi * f, p) * scales[source] / scales[target]);
      // A bin between zero and Nyquist also stands for its mirror image, so its power counts
      // twice; the Nyquist bin has no mirror image.
      const double wp = nyquist ? 1.0 : 2.0;
      // Amplitudes are RMS values: a sine of amplitude A gives a sum of A / 2 × w1, and the factor
      // √2 turns that into A / √2.
      const double a = std::sqrt(wp) * factor * std::abs(sum) / w1;
      o.peak[k] = std::max(o.peak[k], a);
      o.linear[k] += a / count;
      // Power is divided by n × w2 instead of w1², so that adding up the bins gives the mean
      // square of the signal without counting the window's spread more than once.
      o.power[k] += wp * factor * std::abs(sum) * factor * std::abs(sum) / (nd * w2) / count;
    }
  }
  return o;
}

TEST(AsaSpectra, MatchesADirectTransform) {
  struct Case {
    std::size_t n;
    double fs;
    int source, target;
    double low, high;
  };
  const Case cases[] = {
      {64, 64.0, 0, 0, 0.0, 32.0},                                   // even, whole band, Nyquist weight 1
      {63, 63.0, 0, 1, 0.0, 31.5},                                   // odd: no Nyquist bin, last bin weight 2
      {64, 64.0, 0, 2, 5.0, 32.0},                                   // two steps: the Nyquist bin stays
      {64, 64.0, 1, 0, 0.0, 32.0},                                   // one step: the Nyquist bin is left out
      {128, 1000.0, 2, 1, 40.0, 300.0}, {16, 16.0, 1, 1, 3.0, 3.0},  // a one-bin band
  };
  for (const Case& c : cases) {
    std::vector<std::vector<float>> blocks = {random_block(c.n, 1), random_block(c.n, 2), random_block(c.n, 3)};
    auto p = new_asa_spectrum_processor(c.n, c.fs, 0, static_cast<std::uint8_t>(c.source),
                                        static_cast<std::uint8_t>(c.target), band(c.low, c.high));
    ASSERT_TRUE(p.ok()) << p.error();
    for (const auto& b : blocks) ASSERT_TRUE(add_asa_spectrum_block(*p, b).ok());
    // This has to come before the finish call, which moves the processor away along with its band
    // limits.
    const Oracle o = oracle(blocks, c.fs, c.source, c.target, p->band.band_low_hz, p->band.band_high_hz);
    auto s = finish_asa_spectra(std::move(p).value());
    ASSERT_TRUE(s.ok());
    ASSERT_EQ(s->peak_hold.size(), c.n / 2 + 1);
    double total = 0;
    for (std::size_t k = 0; k <= c.n / 2; ++k) {
      const double tol = 1e-9 * (1.0 + o.peak[k]);
      EXPECT_NEAR(s->peak_hold[k], o.peak[k], tol) << c.n << " bin " << k;
      EXPECT_NEAR(s->linear_average[k], o.linear[k], tol) << c.n << " bin " << k;
      EXPECT_NEAR(s->power_average[k], o.power[k], tol) << c.n << " bin " << k;
      EXPECT_EQ(s->frequencies_hz[k], static_cast<double>(k) * (c.fs / static_cast<double>(c.n)));
      // Summed in ascending bin order, because the RMS below is compared exactly and another order
      // could round differently.
      total += s->power_average[k];
    }
    EXPECT_EQ(s->peak_hold[0], 0.0);
    EXPECT_EQ(s->band_rms, std::sqrt(total));
    EXPECT_EQ(s->block_count, 3u);
    EXPECT_EQ(s->frequency_resolution_hz, c.fs / static_cast<double>(c.n));
  }
}

// A block added the plain way, one bin after another, with the processor's own transform and
// tables: the two-bins-at-a-time loop must give exactly these bits.
void add_block_bin_by_bin(AsaSpectrumProcessor& p, std::span<const float> x) {
  const std::size_t n = x.size(), half = n / 2;
  double sum = 0.0;
  for (float v : x) sum += static_cast<double>(v);
  const double mean = sum / static_cast<double>(n);
  std::complex<double>* work = p.work.data();
  // An even block is packed as n / 2 complex points, even samples as real and odd samples as
  // imaginary parts, so a transform of half the length suffices. An odd block cannot be paired and
  // uses n points with zero imaginary parts.
  const bool packed = n % 2 == 0;
  if (packed) {
    for (std::size_t i = 0; i < half; ++i)
      work[i] = {(static_cast<double>(x[2 * i]) - mean) * p.window[2 * i],
                 (static_cast<double>(x[2 * i + 1]) - mean) * p.window[2 * i + 1]};
  } else {
    for (std::size_t i = 0; i < n; ++i) work[i] = {(static_cast<double>(x[i]) - mean) * p.window[i], 0.0};
  }
  p.fft->execute(p.work);
  for (std::size_t k = p.first_bin; k < p.end_bin; ++k) {
    // Factors and twiddles are stored from the first band bin on, while the result lists are
    // indexed by the full bin number.
    const std::size_t i = k - p.first_bin;
    double re = work[k % (packed ? half : n)].real(), im = work[k % (packed ? half : n)].imag();
    if (packed) {
      // The half-length transform repeats after `half` points, so the Nyquist bin reads point 0.
      const std::complex<double> a = work[k == half ? 0 : k];
      const std::complex<double> b = std::conj(work[half - k]);
      // Adding a point to its conjugated mirror point isolates the spectrum of the even samples;
      // the difference, divided by 2i, gives that of the odd samples. The bin is the even part
      // plus the twiddle times the odd part.
      const double er = 0.5 * (a.real() + b.real()), ei = 0.5 * (a.imag() + b.imag());
      const double orr = 0.5 * (a.imag() - b.imag()), oi = -0.5 * (a.real() - b.real());
      const std::complex<double> t = p.twiddles[i];
      re = er + (t.real() * orr - t.imag() * oi);
      im = ei + (t.real() * oi + t.imag() * orr);
    }
    const double squares = re * re + im * im;
    // The squares can underflow or overflow though the magnitude itself fits: parts near 1e200
    // square to infinity. Such cases, and an exact zero, go through the slower `hypot`.
    const double magnitude =
        squares >= std::numeric_limits<double>::min() && squares <= std::numeric_limits<double>::max()
            ? std::sqrt(squares)
            : std::hypot(re, im);
    const AsaBinFactor& f = p.factors[i];
    // The order of these products and divisions is part of the check, since regrouping them could
    // change the last bit.
    const double scaled = f.factor * magnitude;
    const double a = f.amplitude_weight * scaled / p.window_sum;
    p.block_amplitudes[k] = a;
    p.peak_hold[k] = std::max(p.peak_hold[k], a);
    p.linear_sum[k] += a;
    p.power_sum[k] += f.power_weight * scaled * scaled / p.power_normaliser;
  }
  ++p.block_count;
}

// Comparing bit patterns is stricter than comparing doubles: 0.0 and -0.0 count as different, and
// equal NaN patterns as the same.
std::vector<std::uint64_t> bits(const std::vector<double>& v) {
  std::vector<std::uint64_t> out;
  for (double x : v) out.push_back(std::bit_cast<std::uint64_t>(x));
  return out;
}

TEST(AsaSpectra, SameBitsAsBinByBin) {
  struct Case {
    std::size_t n;
    double fs;
    std::uint8_t source, target;
    double low, high;
  };
  const Case cases[] = {
      {4096, 25600.0, 0, 1, 2.0, 10000.0},  // the usual run: integration, no Nyquist bin
      {4096, 25600.0, 0, 0, 0.0, 0.0},      // the band up to and with the Nyquist bin
      {4095, 25600.0, 2, 0, 0.0, 0.0},      // odd: a transform of N points
      {1000, 1000.0, 0, 2, 3.0, 0.0},       // two steps: the Nyquist bin stays, an odd band length
      {6, 6.0, 1, 2, 0.0, 0.0},
      {7, 7.0, 1, 0, 0.0, 0.0},
      {64, 64.0, 2, 1, 3.0, 3.0},  // a one-bin band
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.n << " " << int(c.source) << int(c.target));
    auto fast = new_asa_spectrum_processor(c.n, c.fs, 0, c.source, c.target, band(c.low, c.high));
    auto plain = new_asa_spectrum_processor(c.n, c.fs, 0, c.source, c.target, band(c.low, c.high));
    ASSERT_TRUE(fast.ok() && plain.ok());
    // Noise, a loud and a quiet block, a constant block (every bin exactly 0) and an impulse.
    std::vector<std::vector<float>> blocks;
    for (unsigned seed = 1; seed <= 3; ++seed) blocks.push_back(random_block(c.n, seed));
    // The factors stay within the range of a float: 1.25 × 3e30 is far below its maximum of about
    // 3.4e38.
    for (float& v : blocks[1]) v *= 3e30f;
    for (float& v : blocks[2]) v *= 1e-30f;
    blocks.push_back(std::vector<float>(c.n, -2.5f));
    blocks.push_back(std::vector<float>(c.n, 0.0f));
    blocks.back()[c.n / 3] = 1.0f;
    for (const auto& x : blocks) {
      ASSERT_TRUE(add_asa_spectrum_block(*fast, x).ok());
      add_block_bin_by_bin(*plain, x);
      EXPECT_EQ(bits(fast->block_amplitudes), bits(plain->block_amplitudes));
      // The amplitudes of some band bins alone, the last among them: the same bits.
      std::vector<std::size_t> chosen;
      for (std::size_t i = 0; i < fast->factors.size(); i += 3) chosen.push_back(i);
      // Steps of three can miss the end, and the last bin is the one left over when bins are taken
      // in pairs. Four bins give 0 and 3, which already ends the band; five give 0 and 3, and then
      // 4 is added.
      if (!fast->factors.empty() && chosen.back() + 1 != fast->factors.size())
        chosen.push_back(fast->factors.size() - 1);
      std::vector<double> values(chosen.size()), want;
      ASSERT_TRUE(
          transform_asa_spectrum_bins(*fast, x, asa_sample_sum(x), fast->work, fast->spectrum, chosen, values).ok());
      // The chosen indices count from the start of the band, so the first bin is added to find the
      // amplitude in the full list.
      for (std::size_t i : chosen) want.push_back(fast->block_amplitudes[fast->first_bin + i]);
      EXPECT_EQ(bits(values), bits(want));
    }
    EXPECT_EQ(bits(fast->peak_hold), bits(plain->peak_hold));
    EXPECT_EQ(bits(fast->linear_sum), bits(plain->linear_sum));
    EXPECT_EQ(bits(fast->power_sum), bits(plain->power_sum));
  }
}

TEST(AsaSpectra, SineOnABinAndQuantityFactors) {
  // N 256 at 256 Hz: 1 Hz bins; a 1 m/s² sine at 100 Hz.
  std::vector<float> x(256);
  for (std::size_t i = 0; i < x.size(); ++i)
    x[i] = static_cast<float>(std::sin(2 * std::numbers::pi * 100.0 * static_cast<double>(i) / 256));
  struct Case {
    std::uint8_t source, target;
    double factor;
    const char* unit;
  };
  const Case cases[] = {
      {0, 0, 1.0, "m/s²"},
      {0, 1, 1000 / (2 * std::numbers::pi * 100), "mm/s"},
      {0, 2, 1e6 / std::pow(2 * std::numbers::pi * 100, 2), "µm"},
      {1, 0, 2 * std::numbers::pi * 100 / 1000, "m/s²"},
  };
  for (const Case& c : cases) {
    auto p = new_asa_spectrum_processor(256, 256.0, 3, c.source, c.target, band(90, 110));
    ASSERT_TRUE(p.ok());
    ASSERT_TRUE(add_asa_spectrum_block(*p, x).ok());
    EXPECT_NEAR(p->block_amplitudes[100], c.factor * std::sqrt(0.5), 1e-6);
    auto s = finish_asa_spectra(std::move(p).value());
    EXPECT_NEAR(s->peak_hold[100], c.factor * 0.70710678, 1e-6);
    EXPECT_EQ(s->channel_index, 3);
    EXPECT_EQ(s->unit, c.unit);
    EXPECT_EQ(s->peak_hold[50], 0.0);
  }
  auto p = new_asa_spectrum_processor(256, 256.0, 0, 0, 0, band(0, 0));
  ASSERT_TRUE(add_asa_spectrum_block(*p, x).ok());
  auto s = finish_asa_spectra(std::move(p).value());
  // The Hann window puts half the amplitude of the sine into each neighbour: 0.7071 / 2 = 0.3536.
  EXPECT_NEAR(s->peak_hold[101], 0.35355339, 1e-6);
  // Power A²/3 at the bin and A²/12 at each neighbour: the band holds the mean square A²/2.
  EXPECT_NEAR(s->power_average[100], 1.0 / 3, 1e-7);
  EXPECT_NEAR(s->power_average[99], 1.0 / 12, 1e-7);
  EXPECT_NEAR(s->band_rms, std::sqrt(0.5), 1e-7);
  EXPECT_EQ(s->integration_floor_hz, std::nullopt);
}

TEST(AsaSpectra, IntegrationFloorAndBands) {
  // Velocity from acceleration: the floor is max(df, request, high-pass); without integration none.
  auto integrated = new_asa_spectrum_processor(4096, 25600.0, 0, 0, 1, AsaBandRequest{0, 12800, 10.0});
  ASSERT_TRUE(integrated.ok());
  EXPECT_EQ(integrated->band.integration_floor_hz, 10.0);
  EXPECT_EQ(integrated->band.band_low_hz, 10.0);
  EXPECT_EQ(integrated->first_bin, 2u);   // 12.5 Hz is the first bin at or above 10 Hz
  EXPECT_EQ(integrated->end_bin, 2048u);  // the Nyquist bin is left out
  // Source and target are equal, so the 10 Hz high-pass sets no floor and the Nyquist bin, 2048,
  // is kept; the end is one past it.
  auto same = new_asa_spectrum_processor(4096, 25600.0, 0, 1, 1, AsaBandRequest{0, 12800, 10.0});
  EXPECT_EQ(same->band.integration_floor_hz, std::nullopt);
  EXPECT_EQ(same->end_bin, 2049u);

  // A band between two bins holds none: every list stays 0.
  auto empty = new_asa_spectrum_processor(64, 64.0, 0, 0, 0, band(10.3, 10.4));
  // A band that falls between two bins is valid and yields zeros, unlike a band whose lower edge
  // lies above its upper one, which is refused below.
  ASSERT_TRUE(empty.ok());
  ASSERT_TRUE(add_asa_spectrum_block(*empty, random_block(64, 9)).ok());
  auto s = finish_asa_spectra(std::move(empty).value());
  EXPECT_EQ(s->band_rms, 0.0);
  for (double v : s->peak_hold) EXPECT_EQ(v, 0.0);

  // An upper edge on a bin frequency up to rounding includes that bin: bin 3 lies at
  // 3 × 0.1 = 0.30000000000000004 Hz.
  auto edge = new_asa_spectrum_processor(10, 1.0, 0, 0, 0, band(0, 0.3));
  ASSERT_TRUE(edge.ok());
  EXPECT_EQ(edge->end_bin, 4u);

  // An upper edge of 0 means up to Nyquist, here 32 Hz, which is below the requested 40 Hz.
  EXPECT_EQ(new_asa_spectrum_processor(64, 64.0, 0, 0, 0, band(40, 0)).error(), "ASA frequency band is empty");
}

TEST(AsaSpectra, BadBlocksChangeNothing) {
  auto p = new_asa_spectrum_processor(16, 16.0, 0, 0, 0, band(0, 0));
  ASSERT_TRUE(p.ok());
  std::vector<float> constant(16, 3.5f);
  ASSERT_TRUE(add_asa_spectrum_block(*p, constant).ok());
  for (double v : p->block_amplitudes) EXPECT_EQ(v, 0.0);  // the mean is removed first

  std::vector<float> x = random_block(16, 4);
  ASSERT_TRUE(add_asa_spectrum_block(*p, x).ok());
  const std::vector<double> before = p->linear_sum;
  std::vector<float> bad = x;
  bad[5] = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> inf = x;
  inf[0] = std::numeric_limits<float>::infinity();
  // One sample short, a NaN and an infinity share one error. The sums and the count must stay as
  // they were, so a block has to be checked before anything is added.
  for (const auto& b : {std::vector<float>(x.begin(), x.end() - 1), bad, inf})
    EXPECT_EQ(add_asa_spectrum_block(*p, b).error(), "Invalid ASA samples or block length");
  EXPECT_EQ(p->linear_sum, before);
  // The constant block counts as well as the noise block, although it added nothing but zeros.
  EXPECT_EQ(p->block_count, 2u);

  // Without a block there is nothing to divide the sums by, so finishing reports an error instead
  // of a spectrum.
  auto unused = new_asa_spectrum_processor(16, 16.0, 0, 0, 0, band(0, 0));
  EXPECT_EQ(finish_asa_spectra(std::move(unused).value()).error(), "ASA requires at least one complete block");
}

}  // namespace
}  // namespace korvane::asa
