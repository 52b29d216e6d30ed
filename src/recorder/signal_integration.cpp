/*
 * Converts a block of vibration samples between acceleration, velocity and displacement by scaling
 * its spectrum bin by bin. A plan is made for one block length, a block's spectrum is loaded into
 * it, and the block can then be converted any number of times, because each conversion reads the
 * spectrum and writes to a separate output buffer. The plan also keeps the bin factors it has
 * computed, so later blocks with the same settings reuse them. Since these calls modify the plan,
 * concurrent threads each need their own.
 */
#include "recorder/signal_integration.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvane::recorder {

std::string_view quantity_unit(VibrationQuantity q) {
  switch (q) {
    case VibrationQuantity::Acceleration: return "m/s²";
    case VibrationQuantity::Velocity: return "mm/s";
    case VibrationQuantity::Displacement: break;
  }
  return "µm";
}

// Size of one display unit in SI units; it must stay in step with quantity_unit, or converted
// values would not match their label.
double quantity_scale(VibrationQuantity q) {
  switch (q) {
    case VibrationQuantity::Acceleration: return 1.0;
    case VibrationQuantity::Velocity: return 0.001;
    case VibrationQuantity::Displacement: break;
  }
  return 0.000001;
}

char quantity_letter(VibrationQuantity q) {
  switch (q) {
    case VibrationQuantity::Acceleration: return 'A';
    case VibrationQuantity::Velocity: return 'V';
    case VibrationQuantity::Displacement: break;
  }
  return 'D';
}

// ComplexFft::get throws for a length of 0 or above INT32_MAX, before either buffer is allocated.
QuantityConversionPlan plan_quantity_conversion(std::uint64_t n) {
  QuantityConversionPlan plan;
  plan.n = static_cast<std::size_t>(n);
  plan.forward = ComplexFft::get(plan.n, FftDirection::Forward);
  plan.inverse = ComplexFft::get(plan.n, FftDirection::Inverse);
  plan.spectrum = ComplexBuffer(plan.n);
  plan.output = ComplexBuffer(plan.n);
  return plan;
}

// Needs at least plan.n samples; extra ones are ignored. The transform runs in place and replaces
// the previous block's spectrum.
void load_block_spectrum(QuantityConversionPlan& plan, std::span<const float> samples) {
  const std::size_t n = plan.n;
  double sum = 0.0;
  for (std::size_t i = 0; i < n; ++i) sum += static_cast<double>(samples[i]);
  const double mean = sum / static_cast<double>(n);
  for (std::size_t i = 0; i < n; ++i) plan.spectrum[i] = {static_cast<double>(samples[i]) - mean, 0.0};
  plan.forward->execute(plan.spectrum);
}

namespace {

// Compares bits because a NaN cut-off never equals itself under ==, which would add a new factor
// table on every call.
bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// The bin factors of `order` for these settings, made once per plan.
const ConversionBinFactors& bin_factors(QuantityConversionPlan& plan, double fs, int order, double low_cut_hz,
                                        double high_cut_hz) {
  for (const ConversionBinFactors& t : plan.factors)
    if (t.order == order && same_bits(t.sample_rate_hz, fs) && same_bits(t.low_cut_hz, low_cut_hz) &&
        same_bits(t.high_cut_hz, high_cut_hz))
      return t;
  const std::size_t n = plan.n;
  const double df = fs / static_cast<double>(n);
  // The low cut applies only when integrating (order above 0), where dividing by w magnifies low
  // frequencies; NaN means no cut beyond the first bin.
  const double low_floor = order > 0 ? (std::isnan(low_cut_hz) ? df : std::max(df, low_cut_hz)) : 0.0;
  const double nyquist = fs / 2.0;
  // A high cut that is zero, negative, NaN or not below Nyquist means Nyquist. The tiny margin
  // keeps a bin lying on the limit despite rounding.
  const double high_limit = (high_cut_hz > 0.0 && high_cut_hz < nyquist ? high_cut_hz : nyquist) + 1e-10 * df;
  const bool odd_order = order == 1 || order == -1;
  ConversionBinFactors t{order, fs, low_cut_hz, high_cut_hz, std::vector<double>(n), std::vector<std::uint8_t>(n, 0)};
  for (std::size_t i = 1; i < n; ++i) {
    // Bins above n/2 hold negative frequencies: with fs = 1000 and n = 10, bin 7 is (7 - 10) * 100
    // = -300 Hz, while bin 5 stays at +500 Hz.
    const double f = i > n / 2 ? (static_cast<double>(i) - static_cast<double>(n)) * df : static_cast<double>(i) * df;
    // The Nyquist bin of an even length has no mirrored partner, so an imaginary factor there
    // could not yield a real signal.
    if (std::abs(f) < low_floor || std::abs(f) > high_limit || (n % 2 == 0 && i == n / 2 && odd_order)) continue;
    const double w = 2.0 * std::numbers::pi * f;
    // H = c + jd
    double c = 0.0, d = 0.0;
    switch (order) {
      case 2: c = -1.0 / (w * w); break;
      case 1: d = -1.0 / w; break;
      case 0: c = 1.0; break;
      case -1: d = w; break;
      default: c = -(w * w); break;
    }
    // Only the nonzero part of H is stored; convert_block_quantity tells from the parity of the
    // order whether it is real or imaginary.
    t.h[i] = order % 2 == 0 ? c : d;
    t.kept[i] = 1;
  }
  plan.factors.push_back(std::move(t));
  return plan.factors.back();
}

}  // namespace

std::vector<double> convert_block_quantity(QuantityConversionPlan& plan, double fs, VibrationQuantity from,
                                           VibrationQuantity to, double low_cut_hz, double high_cut_hz) {
  const std::size_t n = plan.n;
  const int order = static_cast<int>(to) - static_cast<int>(from);
  // From m/s² to mm/s this is 1 / 0.001 = 1000.
  const double u = quantity_scale(from) / quantity_scale(to);
  const ConversionBinFactors& t = bin_factors(plan, fs, order, low_cut_hz, high_cut_hz);

  const std::complex<double>* bins = plan.spectrum.data();
  std::complex<double>* out = plan.output.data();
  const bool even = order % 2 == 0;
  std::vector<double> result(n);
  const double size = static_cast<double>(n);
  // Bin 0 has no factor, so the result has no constant offset, even at order 0.
  out[0] = {0.0, 0.0};
  std::size_t i = 1;
#if defined(__SSE2__)
  // Each bin as {re, im}: ((a·c − b·d) × u, (a·d + b·c) × u), x − y written as x + (−y), with the
  // part of H that is 0 as 0.
  const __m128d scale = _mm_set1_pd(u), sign_low = _mm_set_pd(0.0, -0.0), zero = _mm_setzero_pd();
  for (; i < n; ++i) {
    auto* o = reinterpret_cast<double*>(out + i);
    if (!t.kept[i]) {
      _mm_storeu_pd(o, zero);
      continue;
    }
    const __m128d ab = _mm_loadu_pd(reinterpret_cast<const double*>(bins + i));
    const __m128d h = _mm_set1_pd(t.h[i]);
    const __m128d c = even ? h : zero, d = even ? zero : h;
    const __m128d p = _mm_mul_pd(ab, c);                         // {a·c, b·c}
    const __m128d q = _mm_mul_pd(_mm_shuffle_pd(ab, ab, 1), d);  // {b·d, a·d}
    _mm_storeu_pd(o, _mm_mul_pd(_mm_add_pd(p, _mm_xor_pd(q, sign_low)), scale));
  }
  plan.inverse->execute(plan.output);
  const __m128d sizes = _mm_set1_pd(size);
  for (i = 0; i + 2 <= n; i += 2) {
    const __m128d re = _mm_unpacklo_pd(_mm_loadu_pd(reinterpret_cast<const double*>(out + i)),
                                       _mm_loadu_pd(reinterpret_cast<const double*>(out + i + 1)));
    _mm_storeu_pd(result.data() + i, _mm_div_pd(re, sizes));
  }
#else
  for (; i < n; ++i) {
    if (!t.kept[i]) {
      out[i] = {0.0, 0.0};
      continue;
    }
    const double a = bins[i].real(), b = bins[i].imag();
    const double c = even ? t.h[i] : 0.0, d = even ? 0.0 : t.h[i];
    out[i] = {(a * c - b * d) * u, (a * d + b * c) * u};
  }
  plan.inverse->execute(plan.output);
  i = 0;
#endif
  // After the SSE2 loop only the last sample of an odd length is left (index 4 for n = 5); without
  // SSE2 this handles them all. Dividing by n undoes the gain of the unnormalised transform pair.
  for (; i < n; ++i) result[i] = out[i].real() / size;
  return result;
}

}  // namespace korvane::recorder
