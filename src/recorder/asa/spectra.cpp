/*
 * Turns blocks of float samples into averaged band spectra, converted from the source to the
 * target vibration quantity. A processor holds the window, conversion factors, transform and
 * running sums of one channel. Each block passes through a transform step that only reads the
 * processor and writes to buffers supplied by the caller, then through an accumulation step that
 * changes the sums. This split lets several threads transform blocks with buffers of their own.
 * After the last block, finishing divides the sums by the block count and uses up the processor.
 */
#include "recorder/asa/spectra.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/parallel_for.h"
#include "recorder/signal_integration.h"

namespace korvane::asa {

namespace {

// Multiplying by k, rather than adding df repeatedly, keeps rounding errors from building up, and
// the frequency axis and the conversion factors get identical values.
double bin_frequency(std::uint64_t k, double df) { return static_cast<double>(k) * df; }

// |re + i·im|. The plain square root is exact enough whenever the sum of squares is a normal
// number (always so for float32 samples); hypot guards the remaining cases.
double magnitude_of(double re, double im) {
  const double squares = re * re + im * im;
  if (squares >= std::numeric_limits<double>::min() && squares <= std::numeric_limits<double>::max())
    return std::sqrt(squares);
  // Reached for zero, subnormal, overflowing or NaN squares: re = 1e200 squares to infinity, yet
  // hypot still returns 1e200.
  return std::hypot(re, im);
}

double quantity_scale(std::uint8_t code) {
  return recorder::quantity_scale(static_cast<recorder::VibrationQuantity>(code));
}

}  // namespace

std::vector<AsaBinFactor> build_asa_bin_factors(std::uint64_t first_bin, std::uint64_t end_bin, std::uint64_t n,
                                                double fs, std::uint8_t source, std::uint8_t target) {
  std::vector<AsaBinFactor> out;
  // Besides covering an empty band, this keeps the unsigned difference in the reservation below
  // from wrapping.
  if (first_bin >= end_bin) return out;
  out.reserve(static_cast<std::size_t>(end_bin - first_bin));
  const double df = fs / static_cast<double>(n);
  // The difference of the codes is the exponent of omega: -1 divides by it (about 314.16 at 50
  // Hz), +1 multiplies by it, and equal codes leave a factor of 1.
  const int p = static_cast<int>(source) - static_cast<int>(target);
  const double scale = quantity_scale(source);
  const double target_scale = quantity_scale(target);
  for (std::uint64_t k = first_bin; k < end_bin; ++k) {
    // Bin 0 would give omega = 0 and an infinite factor for a negative exponent;
    // new_asa_spectrum_processor therefore passes no range that starts below bin 1.
    const double omega = 2.0 * std::numbers::pi * bin_frequency(k, df);
    AsaBinFactor f;
    f.factor = std::fabs(std::pow(omega, static_cast<double>(p)) * scale / target_scale);
    // A bin also stands for its mirror image n - k, so its power counts twice. The Nyquist bin of
    // an even length is its own mirror: for n = 8, bins 1 to 3 weigh 2 and bin 4 weighs 1.
    f.power_weight = (n % 2 == 0 && k == n / 2) ? 1.0 : 2.0;
    f.amplitude_weight = std::sqrt(f.power_weight);
    out.push_back(f);
  }
  return out;
}

Result<AsaSpectrumProcessor> new_asa_spectrum_processor(std::uint64_t n, double fs, std::uint16_t channel_index,
                                                        std::uint8_t source, std::uint8_t target,
                                                        const AsaBandRequest& band) {
  KORVANE_TRY(const AsaResolvedBand resolved, resolve_asa_band(n, fs, source, target, band));
  AsaSpectrumProcessor p;
  p.channel_index = channel_index;
  p.source = source;
  p.target = target;
  p.n = n;
  p.fs = fs;
  p.band = resolved;
  const std::size_t size = static_cast<std::size_t>(n);
  p.window.resize(size);
  for (std::size_t k = 0; k < size; ++k) {
    // Dividing by n, not n - 1, gives the periodic Hann window: n = 4 yields 0, 0.5, 1, 0.5, with
    // a sum of 2 and a sum of squares of 1.5.
    p.window[k] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n));
    p.window_sum += p.window[k];
    p.window_square_sum += p.window[k] * p.window[k];
  }
  // Bins from 0 up to half the sample rate: 5 for n = 8, 4 for n = 7.
  const std::size_t bins = size / 2 + 1;
  const double df = fs / static_cast<double>(n);
  p.frequencies_hz.resize(bins);
  for (std::size_t k = 0; k < bins; ++k) p.frequencies_hz[k] = bin_frequency(k, df);
  // The sums span the whole axis and are indexed by absolute bin, though only band bins are ever
  // added to; the rest stay 0.
  p.peak_hold.assign(bins, 0.0);
  p.linear_sum.assign(bins, 0.0);
  p.power_sum.assign(bins, 0.0);
  p.block_amplitudes.assign(bins, 0.0);

  // The band bins: from the first bin at or above the lower edge (never bin 0) to the last at or
  // below the upper edge widened by 1e-10 bins.
  std::uint64_t first = 0;
  while (first < bins && !(p.frequencies_hz[first] >= resolved.band_low_hz)) ++first;
  first = std::max<std::uint64_t>(first, 1);
  const double upper = resolved.band_high_hz + 1e-10 * df;
  std::uint64_t end = 0;
  while (end < bins && p.frequencies_hz[end] <= upper) ++end;
  // For n = 8 a band that reaches bin 4 has end = 5, and a difference of one step lowers it to 4.
  const int power = static_cast<int>(source) - static_cast<int>(target);
  // One step of integration or differentiation leaves the Nyquist bin out.
  if ((power == 1 || power == -1) && n % 2 == 0 && end == bins) --end;
  p.first_bin = first;
  // An upper edge below the first bin gives an empty range instead of an end before its start,
  // which the subtractions below could not take.
  p.end_bin = std::max(first, end);
  // Equal quantities need no conversion: their table holds the factor 1 and only the weights.
  p.factors = build_asa_bin_factors(first, end, n, fs, source, target);
  // By Parseval's theorem the squared magnitudes over all n bins add up to n times the sum of the
  // squared windowed samples. Dividing by n and by the window's sum of squares makes the bin
  // powers add up to an estimate of the mean square.
  p.power_normaliser = static_cast<double>(n) * p.window_square_sum;

  if (n % 2 == 0) {
    // An even block is packed as n / 2 complex values, so a transform of half the length is
    // enough; unpack_bin recovers the real signal's bins from it.
    p.fft = recorder::ComplexFft::get(size / 2, recorder::FftDirection::Forward);
    p.work = recorder::ComplexBuffer(size / 2);
    p.spectrum = recorder::ComplexBuffer(size / 2);
    // Entry i belongs to bin first_bin + i, the same offset that the factors use.
    p.twiddles.reserve(static_cast<std::size_t>(p.end_bin - p.first_bin));
    for (std::uint64_t k = p.first_bin; k < p.end_bin; ++k)
      p.twiddles.push_back(std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n)));
  } else {
    // Odd lengths cannot be packed in pairs, so they take a full-length transform with zero
    // imaginary parts and need no twiddles.
    p.fft = recorder::ComplexFft::get(size, recorder::FftDirection::Forward);
    p.work = recorder::ComplexBuffer(size);
    p.spectrum = recorder::ComplexBuffer(size);
  }
  return p;
}

namespace {

// The band bins of one block: each bin's |X_k| (computed as a hypotenuse), its amplitude and its
// power contribution (`kPowers`). The SSE2 path takes two bins at a time with the same
// operations, in the same order, as the scalar one (no contraction, IEEE division and square
// root), so both give the same bits.
template <bool kPowers>
class BinValues {
 public:
  // `values` holds one amplitude for each factor and, with kPowers, as many powers after them.
  // Both arrays are borrowed and must outlive this object.
  BinValues(const AsaSpectrumProcessor& p, std::span<double> values)
      : factors_(p.factors.data()),
        amplitudes_(values.data()),
        powers_(kPowers ? values.data() + p.factors.size() : nullptr),
        w1_(p.window_sum),
        normaliser_(p.power_normaliser) {}

  // Band bin i (counted from the first band bin) with X = re + i·im.
  void add(std::size_t i, double re, double im) {
    const double scaled = scaled_magnitude(i, re, im);
    amplitudes_[i] = amplitude(i, scaled);
    if constexpr (kPowers) powers_[i] = factors_[i].power_weight * scaled * scaled / normaliser_;
  }
  double scaled_magnitude(std::size_t i, double re, double im) const {
    return factors_[i].factor * magnitude_of(re, im);
  }
  // A sine of amplitude 1 centred on a bin has a magnitude of about half the window sum, so the
  // weight √2 makes this about 0.707, its RMS value.
  double amplitude(std::size_t i, double scaled) const { return factors_[i].amplitude_weight * scaled / w1_; }

#if defined(__SSE2__)
  // Band bins i and i + 1 with X_i = z0 and X_(i+1) = z1, each {re, im}.
  [[gnu::always_inline]] void add_pair(std::size_t i, __m128d z0, __m128d z1) {
    // The unpack steps gather both squared real parts in one register and both squared imaginary
    // parts in the other, so their sum is {|z0|², |z1|²}.
    const __m128d s0 = _mm_mul_pd(z0, z0), s1 = _mm_mul_pd(z1, z1);
    const __m128d squares = _mm_add_pd(_mm_unpacklo_pd(s0, s1), _mm_unpackhi_pd(s0, s1));
    const __m128d normal = _mm_and_pd(_mm_cmpge_pd(squares, _mm_set1_pd(std::numeric_limits<double>::min())),
                                      _mm_cmple_pd(squares, _mm_set1_pd(std::numeric_limits<double>::max())));
    // A mask of 3 means that both lanes are in the normal range. If either is not, NaN included,
    // both bins take the scalar path, where the normal one gets the same value.
    if (_mm_movemask_pd(normal) != 3) {
      add(i, _mm_cvtsd_f64(z0), _mm_cvtsd_f64(_mm_unpackhi_pd(z0, z0)));
      add(i + 1, _mm_cvtsd_f64(z1), _mm_cvtsd_f64(_mm_unpackhi_pd(z1, z1)));
      return;
    }
    const AsaBinFactor* f = factors_ + i;
    // The factors lie in an array of structures, so the two lanes are loaded one at a time.
    const __m128d factor = _mm_loadh_pd(_mm_load_sd(&f[0].factor), &f[1].factor);
    const __m128d amplitude_weight = _mm_loadh_pd(_mm_load_sd(&f[0].amplitude_weight), &f[1].amplitude_weight);
    const __m128d scaled = _mm_mul_pd(factor, _mm_sqrt_pd(squares));
    // The stores are unaligned because the caller's span may start anywhere and the powers begin
    // after `count` amplitudes, an odd offset when the count is odd.
    _mm_storeu_pd(amplitudes_ + i, _mm_div_pd(_mm_mul_pd(amplitude_weight, scaled), _mm_set1_pd(w1_)));
    if constexpr (kPowers) {
      const __m128d power_weight = _mm_loadh_pd(_mm_load_sd(&f[0].power_weight), &f[1].power_weight);
      _mm_storeu_pd(powers_ + i,
                    _mm_div_pd(_mm_mul_pd(_mm_mul_pd(power_weight, scaled), scaled), _mm_set1_pd(normaliser_)));
    }
  }
#endif

 private:
  const AsaBinFactor* factors_;
  double* amplitudes_;
  // Null without kPowers, in which case the code that writes through it is not compiled in.
  double* powers_;
  double w1_;
  double normaliser_;
};

// X_k = E_k + e^(−2πik/N) O_k from the half-length transform Z of the packed samples, with
// a = Z_k and b = conj Z_(N/2−k) (Z_0 at k = N/2).
std::complex<double> unpack_bin(const std::complex<double>* z, std::size_t k, std::size_t half,
                                std::complex<double> t) {
  const std::complex<double> a = z[k == half ? 0 : k];
  const std::complex<double> b = std::conj(z[k == 0 ? 0 : half - k]);
  const double er = 0.5 * (a.real() + b.real()), ei = 0.5 * (a.imag() + b.imag());
  // O_k is (a - b) / 2i; dividing by i swaps the parts and negates the new imaginary one, hence
  // the -0.5. Samples 3 and 1 pack to Z_0 = 3 + i: at k = 1 this gives E = 3, O = 1 and, with t =
  // -1, X = 2 = 3 - 1.
  const double orr = 0.5 * (a.imag() - b.imag()), oi = -0.5 * (a.real() - b.real());
  return {er + (t.real() * orr - t.imag() * oi), ei + (t.real() * oi + t.imag() * orr)};
}

#if defined(__SSE2__)
// unpack_bin for 0 < k < N / 2, on {re, im} pairs: the same operations, x − y written as x + (−y).
[[gnu::always_inline]] inline __m128d unpack_bin_sse2(const std::complex<double>* z, std::size_t k, std::size_t half,
                                                      const std::complex<double>* t) {
  // XOR with -0.0 flips only a sign bit: in the high lane it conjugates b, in the low lane it
  // makes ti·oi the subtracted term of the real part.
  const __m128d sign_high = _mm_set_pd(-0.0, 0.0), sign_low = _mm_set_pd(0.0, -0.0);
  const __m128d a = _mm_loadu_pd(reinterpret_cast<const double*>(z + k));
  // With k strictly between 0 and half, the index half - k stays inside the transform, so the wrap
  // tests of unpack_bin are not needed.
  const __m128d b = _mm_xor_pd(_mm_loadu_pd(reinterpret_cast<const double*>(z + (half - k))), sign_high);
  const __m128d e = _mm_mul_pd(_mm_set1_pd(0.5), _mm_add_pd(a, b));  // {er, ei}
  const __m128d d = _mm_sub_pd(a, b);
  const __m128d o = _mm_mul_pd(_mm_set_pd(-0.5, 0.5), _mm_shuffle_pd(d, d, 1));  // {orr, oi}
  const __m128d tw = _mm_loadu_pd(reinterpret_cast<const double*>(t));
  const __m128d p = _mm_mul_pd(_mm_unpacklo_pd(tw, tw), o);                        // {tr·orr, tr·oi}
  const __m128d q = _mm_mul_pd(_mm_unpackhi_pd(tw, tw), _mm_shuffle_pd(o, o, 1));  // {ti·oi, ti·orr}
  return _mm_add_pd(e, _mm_add_pd(p, _mm_xor_pd(q, sign_low)));
}
#endif

// Work buffer entry j of the flattened buffer = (x_j − mean) × w_j.
void fill_windowed(double* out, std::span<const float> x, const double* w, double mean) {
  const std::size_t n = x.size();
  std::size_t j = 0;
#if defined(__SSE2__)
  const __m128d m = _mm_set1_pd(mean);
  for (; j + 2 <= n; j += 2) {
    // Loads exactly eight bytes, the two floats j and j + 1, so the last pair does not read past
    // the span.
    const __m128d v = _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(x.data() + j))));
    _mm_storeu_pd(out + j, _mm_mul_pd(_mm_sub_pd(v, m), _mm_loadu_pd(w + j)));
  }
#endif
  // Takes the last sample of an odd length, or the whole block where SSE2 is not available.
  for (; j < n; ++j) out[j] = (static_cast<double>(x[j]) - mean) * w[j];
}

// The values of the band bins from the block's transform z.
template <bool kPowers>
void band_bin_values(const AsaSpectrumProcessor& p, const std::complex<double>* z, std::span<double> values) {
  const std::size_t half = static_cast<std::size_t>(p.n / 2);
  const bool packed = p.n % 2 == 0;
  const std::size_t first = static_cast<std::size_t>(p.first_bin);
  const std::size_t count = p.factors.size();
  const std::complex<double>* twiddles = p.twiddles.data();
  BinValues<kPowers> bins(p, values);
  std::size_t i = 0;
  if (packed) {
    // The Nyquist bin k = N / 2, when in the band, is the last one and unpacks from Z_0.
    const std::size_t below_nyquist = first + count > half ? count - 1 : count;
#if defined(__SSE2__)
    // unpack_bin_sse2 reads z[k] directly and z has only half entries, so the pairs must stop
    // before the Nyquist bin.
    for (; i + 2 <= below_nyquist; i += 2)
      bins.add_pair(i, unpack_bin_sse2(z, first + i, half, twiddles + i),
                    unpack_bin_sse2(z, first + i + 1, half, twiddles + i + 1));
#endif
    // Finishes a leftover odd bin and the Nyquist bin. z is indexed by absolute bin, the twiddles
    // and factors by place in the band.
    for (; i < count; ++i) {
      const std::complex<double> v = unpack_bin(z, first + i, half, twiddles[i]);
      bins.add(i, v.real(), v.imag());
    }
  } else {
#if defined(__SSE2__)
    // An unpacked transform already holds X_k at index k.
    for (; i + 2 <= count; i += 2)
      bins.add_pair(i, _mm_loadu_pd(reinterpret_cast<const double*>(z + first + i)),
                    _mm_loadu_pd(reinterpret_cast<const double*>(z + first + i + 1)));
#endif
    for (; i < count; ++i) bins.add(i, z[first + i].real(), z[first + i].imag());
  }
}

// The amplitudes of the band bins `bins` (ascending, counted from the first band bin) from the
// block's transform z, one value each: those that band_bin_values gives them.
void selected_bin_values(const AsaSpectrumProcessor& p, const std::complex<double>* z,
                         std::span<const std::size_t> bins, std::span<double> values) {
  const std::size_t half = static_cast<std::size_t>(p.n / 2);
  const bool packed = p.n % 2 == 0;
  const std::size_t first = static_cast<std::size_t>(p.first_bin);
  // Used only for its factors and divisors: results go to position j of `bins`, not to band bin i,
  // so bins {3, 7} fill values[0] and values[1].
  const BinValues<false> b(p, values);
  for (std::size_t j = 0; j < bins.size(); ++j) {
    const std::size_t i = bins[j];
    const std::complex<double> v = packed ? unpack_bin(z, first + i, half, p.twiddles[i]) : z[first + i];
    values[j] = b.amplitude(i, b.scaled_magnitude(i, v.real(), v.imag()));
  }
}

// The checks of a block (`values_fit`: whether the caller's values fit it), its windowed samples
// and their transform into `spectrum`.
Result<void> transform_block(const AsaSpectrumProcessor& p, std::span<const float> x, double sum,
                             recorder::ComplexBuffer& work_buffer, recorder::ComplexBuffer& spectrum, bool values_fit) {
  // The sum is finite exactly when every sample is.
  if (x.size() != p.n || !std::isfinite(sum)) return fail("Invalid ASA samples or block length");
  // The processor's own work buffer serves as the measure of the transform length, n / 2 or n; a
  // thread's buffers must match it.
  if (work_buffer.size() != p.work.size() || spectrum.size() != p.work.size() || !values_fit)
    return fail("ASA transform buffers do not fit the block length");
  const std::size_t n = x.size();
  // Removing the block's mean keeps a constant offset from leaking through the window into the
  // lowest bins.
  const double mean = sum / static_cast<double>(n);
  std::complex<double>* work = work_buffer.data();
  // Packed: even samples as real parts, odd samples as imaginary parts, which is the flattened
  // buffer in sample order.
  if (n % 2 == 0) {
    // The standard lays out an array of complex<double> as alternating real and imaginary doubles,
    // so n / 2 entries can be filled as n doubles.
    fill_windowed(reinterpret_cast<double*>(work), x, p.window.data(), mean);
  } else {
    for (std::size_t i = 0; i < n; ++i) work[i] = {(static_cast<double>(x[i]) - mean) * p.window[i], 0.0};
  }
  p.fft->execute(work_buffer, spectrum);
  return {};
}

}  // namespace

Result<void> add_asa_spectrum_block(AsaSpectrumProcessor& p, std::span<const float> x) {
  // Checked before the samples are summed; the transform checks the length again for callers that
  // bring their own sum.
  if (x.size() != p.n) return fail("Invalid ASA samples or block length");
  return add_asa_spectrum_block(p, x, asa_sample_sum(x));
}

Result<void> add_asa_spectrum_block(AsaSpectrumProcessor& p, std::span<const float> x, double sum) {
  p.block_values.resize(asa_block_value_count(p));
  // A refused block returns here, before a sum or the block count has changed.
  KORVANE_TRY_VOID(transform_asa_spectrum_block(p, x, sum, p.work, p.spectrum, p.block_values));
  accumulate_asa_spectrum_block(p, p.block_values);
  return {};
}

std::size_t asa_block_value_count(const AsaSpectrumProcessor& p, bool powers) {
  return (powers ? 2 : 1) * p.factors.size();
}

Result<void> transform_asa_spectrum_block(const AsaSpectrumProcessor& p, std::span<const float> x, double sum,
                                          recorder::ComplexBuffer& work_buffer, recorder::ComplexBuffer& spectrum,
                                          std::span<double> values) {
  const bool values_fit =
      values.size() == asa_block_value_count(p, true) || values.size() == asa_block_value_count(p, false);
  KORVANE_TRY_VOID(transform_block(p, x, sum, work_buffer, spectrum, values_fit));
  // The span's length alone selects the mode: with 4 band bins, 4 values mean amplitudes only and
  // 8 mean amplitudes followed by powers.
  if (values.size() == p.factors.size()) {
    band_bin_values<false>(p, spectrum.data(), values);
  } else {
    band_bin_values<true>(p, spectrum.data(), values);
  }
  return {};
}

Result<void> transform_asa_spectrum_bins(const AsaSpectrumProcessor& p, std::span<const float> x, double sum,
                                         recorder::ComplexBuffer& work_buffer, recorder::ComplexBuffer& spectrum,
                                         std::span<const std::size_t> bins, std::span<double> values) {
  // Only the last bin is compared with the band, which is enough because `bins` must be ascending.
  const bool values_fit = values.size() == bins.size() && (bins.empty() || bins.back() < p.factors.size());
  KORVANE_TRY_VOID(transform_block(p, x, sum, work_buffer, spectrum, values_fit));
  selected_bin_values(p, spectrum.data(), bins, values);
  return {};
}

void accumulate_asa_spectrum_block(AsaSpectrumProcessor& p, std::span<const double> values) {
  const std::size_t count = p.factors.size();
  const double* a = values.data();
  // The powers follow the amplitudes, so the span must come from a transform with powers; one with
  // amplitudes alone is too short for this function.
  const double* power = values.data() + count;
  const auto first = static_cast<std::size_t>(p.first_bin);
  double* amplitudes = p.block_amplitudes.data() + first;
  double* peak_hold = p.peak_hold.data() + first;
  double* linear_sum = p.linear_sum.data() + first;
  double* power_sum = p.power_sum.data() + first;
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; i + 2 <= count; i += 2) {
    const __m128d v = _mm_loadu_pd(a + i);
    _mm_storeu_pd(amplitudes + i, v);
    // max(peak, a) keeps the peak unless a is above it.
    _mm_storeu_pd(peak_hold + i, _mm_max_pd(v, _mm_loadu_pd(peak_hold + i)));
    _mm_storeu_pd(linear_sum + i, _mm_add_pd(_mm_loadu_pd(linear_sum + i), v));
    _mm_storeu_pd(power_sum + i, _mm_add_pd(_mm_loadu_pd(power_sum + i), _mm_loadu_pd(power + i)));
  }
#endif
  for (; i < count; ++i) {
    // Overwritten by each block, unlike the three arrays below, so it holds the amplitudes of the
    // latest block only.
    amplitudes[i] = a[i];
    peak_hold[i] = std::max(peak_hold[i], a[i]);
    linear_sum[i] += a[i];
    power_sum[i] += power[i];
  }
  // The divisor of both averages in finish_asa_spectra, so it must rise once per accumulated
  // block.
  ++p.block_count;
}

void set_asa_block_amplitudes(AsaSpectrumProcessor& p, std::span<const std::size_t> bins,
                              std::span<const double> values) {
  // Only the listed bins change; the others keep the values of an earlier block, and neither the
  // sums nor the block count move.
  double* amplitudes = p.block_amplitudes.data() + p.first_bin;
  for (std::size_t j = 0; j < bins.size(); ++j) amplitudes[bins[j]] = values[j];
}

namespace {

// A pass consumer whose first step runs `transform(processor, samples, sum, work, spectrum, values)`
// with transform buffers for each thread that runs at once, made on its first block.
template <typename Transform>
AsaPassConsumer transforming_consumer(const std::vector<AsaSpectrumProcessor>& processors,
                                      std::vector<std::size_t> values_per_block, Transform transform,
                                      AsaSpectraConsume consume) {
  AsaPassConsumer c;
  c.values_per_block = std::move(values_per_block);
  struct Buffers {
    recorder::ComplexBuffer work, spectrum;
  };
  // One entry per slot, so calls running at once under different slots do not share a buffer. The
  // shared pointer lets copies of the closure use the same set.
  auto buffers = std::make_shared<std::vector<Buffers>>(parallel_slots());
  // The processors are captured by reference and must outlive the consumer.
  c.prepare = [&processors, buffers, transform](std::uint16_t channel, std::span<const float> samples, double sum,
                                                std::span<double> values, std::size_t slot) -> Result<void> {
    // A channel without a processor is passed over as a success.
    if (channel >= processors.size()) return {};
    const AsaSpectrumProcessor& p = processors[channel];
    Buffers& b = buffers->at(slot);
    // Allocates on a slot's first block and again only when a channel needs another transform
    // length.
    if (b.work.size() != p.work.size())
      b = Buffers{recorder::ComplexBuffer(p.work.size()), recorder::ComplexBuffer(p.work.size())};
    return transform(p, samples, sum, b.work, b.spectrum, values);
  };
  c.consume = std::move(consume);
  return c;
}

}  // namespace

AsaPassConsumer asa_spectra_consumer(const std::vector<AsaSpectrumProcessor>& processors, bool powers,
                                     AsaSpectraConsume consume) {
  std::vector<std::size_t> counts;
  for (const AsaSpectrumProcessor& p : processors) counts.push_back(asa_block_value_count(p, powers));
  return transforming_consumer(processors, std::move(counts), transform_asa_spectrum_block, std::move(consume));
}

AsaPassConsumer asa_spectra_bins_consumer(const std::vector<AsaSpectrumProcessor>& processors,
                                          std::shared_ptr<const std::vector<std::vector<std::size_t>>> bins,
                                          AsaSpectraConsume consume) {
  std::vector<std::size_t> counts;
  // Channels without a bin list get room for no values, matching the early return in the transform
  // below.
  for (std::size_t c = 0; c < processors.size(); ++c) counts.push_back(c < bins->size() ? (*bins)[c].size() : 0);
  // Capturing the shared pointer keeps the bin lists alive as long as the consumer, whereas the
  // processors remain the caller's to keep.
  auto transform = [bins](const AsaSpectrumProcessor& p, std::span<const float> samples, double sum,
                          recorder::ComplexBuffer& work, recorder::ComplexBuffer& spectrum, std::span<double> values) {
    // The list is chosen by channel index but its size above by position, so each processor must
    // stand at the position of its channel.
    const std::size_t c = p.channel_index;
    if (c >= bins->size()) return Result<void>{};
    return transform_asa_spectrum_bins(p, samples, sum, work, spectrum, (*bins)[c], values);
  };
  return transforming_consumer(processors, std::move(counts), transform, std::move(consume));
}

Result<AsaChannelSpectra> finish_asa_spectra(AsaSpectrumProcessor&& processor) {
  AsaSpectrumProcessor p = std::move(processor);
  // Without this test the averages below would divide by zero.
  if (p.block_count == 0) return fail("ASA requires at least one complete block");
  AsaChannelSpectra s;
  const double count = static_cast<double>(p.block_count);
  s.linear_average = std::move(p.linear_sum);
  for (double& v : s.linear_average) v /= count;
  s.power_average = std::move(p.power_sum);
  double total = 0.0;
  // Bins outside the band hold 0, so the sum over the whole axis is the band's mean square.
  // compute_asa_significance adds the same values again and compares the result with the square of
  // band_rms.
  for (double& v : s.power_average) {
    v /= count;
    total += v;
  }
  s.band_rms = std::sqrt(total);
  s.peak_hold = std::move(p.peak_hold);
  s.channel_index = p.channel_index;
  s.frequencies_hz = std::move(p.frequencies_hz);
  s.block_count = p.block_count;
  s.frequency_resolution_hz = p.fs / static_cast<double>(p.n);
  s.band_low_hz = p.band.band_low_hz;
  s.band_high_hz = p.band.band_high_hz;
  s.integration_floor_hz = p.band.integration_floor_hz;
  s.unit = std::string(recorder::quantity_unit(static_cast<recorder::VibrationQuantity>(p.target)));
  return s;
}

Result<AsaSpectrumProcessor> new_asa_channel_processor(const recorder::VibrationMetadata& meta,
                                                       const AsaAnalysisPlan& plan, std::uint16_t channel) {
  // The source quantity is looked up per channel, while the target and the band come from the plan
  // and are shared.
  KORVANE_TRY(const std::uint8_t source, asa_source_quantity(meta.measure_mode_codes, channel));
  return new_asa_spectrum_processor(plan.blocks.block_frames, meta.sample_rate_hz, channel, source, plan.target,
                                    plan.band);
}

Result<std::vector<AsaChannelSpectra>> run_asa_spectra_pass(AsaRecording& recording, const AsaAnalysisPlan& plan,
                                                            const AsaProgressContext& ctx) {
  // Reports 0 % and tests the cancel flag before any processor is built.
  KORVANE_TRY_VOID(report_asa_block_progress(ctx, AsaStage::Spectra, 0, plan.blocks.block_count));
  // The probe must carry vibration metadata; the optional is dereferenced without a test.
  const recorder::VibrationMetadata& meta = *recording.probe.vibration;
  std::vector<AsaSpectrumProcessor> processors;
  processors.reserve(meta.data_channels);
  for (std::uint16_t i = 0; i < meta.data_channels; ++i) {
    KORVANE_TRY_VOID(check_asa_cancelled(ctx));
    KORVANE_TRY(AsaSpectrumProcessor p, new_asa_channel_processor(meta, plan, i));
    // Pushed in channel order, so that the position in the vector equals the channel index by
    // which the consumer looks processors up.
    processors.push_back(std::move(p));
  }
  const AsaPassConsumer consumer =
      asa_spectra_consumer(processors, true, [&](std::uint16_t channel, std::uint64_t, std::span<const double> values) {
        // Changes only the running sums, the latest amplitudes and the block count, none of which
        // the transform step reads.
        accumulate_asa_spectrum_block(processors[channel], values);
        return Result<void>{};
      });
  KORVANE_TRY_VOID(run_asa_wav_pass(recording.file, recording.probe, plan.blocks, AsaStage::Spectra, ctx, consumer,
                                    *recording.pass_storage));
  std::vector<AsaChannelSpectra> out;
  out.reserve(processors.size());
  for (AsaSpectrumProcessor& p : processors) {
    // Moves the spectra out of each processor, which is possible only now that the pass is over
    // and the consumer no longer needs them.
    KORVANE_TRY(AsaChannelSpectra s, finish_asa_spectra(std::move(p)));
    out.push_back(std::move(s));
  }
  return out;
}

Result<std::vector<AsaChannelSpectra>> run_asa_spectra(const AsaRequest& request) {
  KORVANE_TRY(AsaRecording recording, open_asa_wav(request.file_path));
  KORVANE_TRY(const AsaAnalysisPlan plan, plan_asa_analysis(recording.probe, request));
  // An empty context has neither callback nor flag, so this run reports nothing and cannot be
  // cancelled.
  return run_asa_spectra_pass(recording, plan, AsaProgressContext{});
}

}  // namespace korvane::asa
