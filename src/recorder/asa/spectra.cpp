#include "recorder/asa/spectra.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "recorder/signal_integration.h"

namespace korvane::asa {

void serialize_asa_channel_spectra(JsonWriter& w, const AsaChannelSpectra& s) {
  w.begin_object();
  w.field("channelIndex", s.channel_index);
  w.key("frequenciesHz").number_array(s.frequencies_hz);
  w.key("peakHold").number_array(s.peak_hold);
  w.key("linearAverage").number_array(s.linear_average);
  w.key("powerAverage").number_array(s.power_average);
  w.field("blockCount", s.block_count);
  w.field("frequencyResolutionHz", s.frequency_resolution_hz);
  w.field("bandRms", s.band_rms);
  w.field("bandLowHz", s.band_low_hz);
  w.field("bandHighHz", s.band_high_hz);
  w.field("integrationFloorHz", s.integration_floor_hz);
  w.field("unit", s.unit);
  w.end_object();
}

namespace {

double bin_frequency(std::uint64_t k, double df) { return static_cast<double>(k) * df; }

// |re + i·im|. The plain square root is exact enough whenever the sum of squares is a normal
// number (always so for float32 samples); hypot guards the remaining cases.
double magnitude_of(double re, double im) {
  const double squares = re * re + im * im;
  if (squares >= std::numeric_limits<double>::min() && squares <= std::numeric_limits<double>::max())
    return std::sqrt(squares);
  return std::hypot(re, im);
}

double quantity_scale(std::uint8_t code) {
  return recorder::quantity_scale(static_cast<recorder::VibrationQuantity>(code));
}

}  // namespace

std::vector<AsaBinFactor> build_asa_bin_factors(std::uint64_t first_bin, std::uint64_t end_bin, std::uint64_t n,
                                                double fs, std::uint8_t source, std::uint8_t target) {
  std::vector<AsaBinFactor> out;
  if (first_bin >= end_bin) return out;
  out.reserve(static_cast<std::size_t>(end_bin - first_bin));
  const double df = fs / static_cast<double>(n);
  const int p = static_cast<int>(source) - static_cast<int>(target);
  const double scale = quantity_scale(source);
  const double target_scale = quantity_scale(target);
  for (std::uint64_t k = first_bin; k < end_bin; ++k) {
    const double omega = 2.0 * std::numbers::pi * bin_frequency(k, df);
    AsaBinFactor f;
    f.factor = std::fabs(std::pow(omega, static_cast<double>(p)) * scale / target_scale);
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
    p.window[k] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n));
    p.window_sum += p.window[k];
    p.window_square_sum += p.window[k] * p.window[k];
  }
  const std::size_t bins = size / 2 + 1;
  const double df = fs / static_cast<double>(n);
  p.frequencies_hz.resize(bins);
  for (std::size_t k = 0; k < bins; ++k) p.frequencies_hz[k] = bin_frequency(k, df);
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
  const int power = static_cast<int>(source) - static_cast<int>(target);
  // One step of integration or differentiation leaves the Nyquist bin out.
  if ((power == 1 || power == -1) && n % 2 == 0 && end == bins) --end;
  p.first_bin = first;
  p.end_bin = std::max(first, end);
  // Equal quantities need no conversion: their table holds the factor 1 and only the weights.
  p.factors = build_asa_bin_factors(first, end, n, fs, source, target);
  p.power_normaliser = static_cast<double>(n) * p.window_square_sum;

  if (n % 2 == 0) {
    p.fft = recorder::ComplexFft::get(size / 2, recorder::FftDirection::Forward);
    p.work = recorder::ComplexBuffer(size / 2);
    p.twiddles.reserve(static_cast<std::size_t>(p.end_bin - p.first_bin));
    for (std::uint64_t k = p.first_bin; k < p.end_bin; ++k)
      p.twiddles.push_back(std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n)));
  } else {
    p.fft = recorder::ComplexFft::get(size, recorder::FftDirection::Forward);
    p.work = recorder::ComplexBuffer(size);
  }
  return p;
}

Result<void> add_asa_spectrum_block(AsaSpectrumProcessor& p, std::span<const float> x) {
  if (x.size() != p.n) return fail("Invalid ASA samples or block length");
  const std::size_t n = x.size();
  // Float samples cannot add up to an overflow in f64, so the sum is finite exactly when every
  // sample is.
  double sum = 0.0;
  for (float v : x) sum += static_cast<double>(v);
  if (!std::isfinite(sum)) return fail("Invalid ASA samples or block length");
  const double mean = sum / static_cast<double>(n);
  std::complex<double>* work = p.work.data();
  const double* w = p.window.data();
  const bool packed = n % 2 == 0;
  if (packed) {
    // Even samples as real parts, odd samples as imaginary parts.
    for (std::size_t i = 0; i < n / 2; ++i)
      work[i] = {(static_cast<double>(x[2 * i]) - mean) * w[2 * i],
                 (static_cast<double>(x[2 * i + 1]) - mean) * w[2 * i + 1]};
  } else {
    for (std::size_t i = 0; i < n; ++i) work[i] = {(static_cast<double>(x[i]) - mean) * w[i], 0.0};
  }
  p.fft->execute(p.work);

  const std::size_t half = n / 2;
  const std::size_t first = static_cast<std::size_t>(p.first_bin);
  const std::size_t count = static_cast<std::size_t>(p.end_bin - p.first_bin);
  const AsaBinFactor* factors = p.factors.data();
  const std::complex<double>* twiddles = p.twiddles.data();
  double* amplitudes = p.block_amplitudes.data() + first;
  double* peak_hold = p.peak_hold.data() + first;
  double* linear_sum = p.linear_sum.data() + first;
  double* power_sum = p.power_sum.data() + first;
  const double w1 = p.window_sum;
  const double normaliser = p.power_normaliser;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t k = first + i;
    double re, im;
    if (packed) {
      // X_k = E_k + e^(−2πik/N) O_k from the half-length transform Z of the packed samples.
      const std::complex<double> a = work[k == half ? 0 : k];
      const std::complex<double> b = std::conj(work[k == 0 ? 0 : half - k]);
      const double er = 0.5 * (a.real() + b.real()), ei = 0.5 * (a.imag() + b.imag());
      const double orr = 0.5 * (a.imag() - b.imag()), oi = -0.5 * (a.real() - b.real());
      const std::complex<double> t = twiddles[i];
      re = er + (t.real() * orr - t.imag() * oi);
      im = ei + (t.real() * oi + t.imag() * orr);
    } else {
      re = work[k].real();
      im = work[k].imag();
    }
    const AsaBinFactor& f = factors[i];
    const double scaled = f.factor * magnitude_of(re, im);
    const double a = f.amplitude_weight * scaled / w1;
    amplitudes[i] = a;
    peak_hold[i] = std::max(peak_hold[i], a);
    linear_sum[i] += a;
    power_sum[i] += f.power_weight * scaled * scaled / normaliser;
  }
  ++p.block_count;
  return {};
}

Result<AsaChannelSpectra> finish_asa_spectra(AsaSpectrumProcessor&& processor) {
  AsaSpectrumProcessor p = std::move(processor);
  if (p.block_count == 0) return fail("ASA requires at least one complete block");
  AsaChannelSpectra s;
  const double count = static_cast<double>(p.block_count);
  s.linear_average = std::move(p.linear_sum);
  for (double& v : s.linear_average) v /= count;
  s.power_average = std::move(p.power_sum);
  double total = 0.0;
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

Result<std::vector<AsaChannelSpectra>> run_asa_spectra_pass(AsaRecording& recording, std::uint64_t block_frames,
                                                            std::uint64_t step_frames, std::string_view target,
                                                            double band_low_hz, double band_high_hz,
                                                            double integration_floor_hz, const AsaProgressContext& ctx) {
  const recorder::WavProbe& probe = recording.probe;
  KORVANE_TRY(const AsaPlannedRequest planned, check_asa_request(probe, block_frames, step_frames, target));
  const AsaBlockPlan& plan = planned.plan;
  KORVANE_TRY_VOID(report_asa_block_progress(ctx, AsaStage::Spectra, 0, plan.block_count));
  const recorder::VibrationMetadata& meta = *probe.vibration;
  const AsaBandRequest band =
      prepare_asa_band(band_low_hz, band_high_hz, integration_floor_hz, meta.low_pass_hz, meta.high_pass_hz);
  std::vector<AsaSpectrumProcessor> processors;
  processors.reserve(meta.data_channels);
  for (std::uint16_t i = 0; i < meta.data_channels; ++i) {
    KORVANE_TRY_VOID(check_asa_cancelled(ctx));
    KORVANE_TRY(const std::uint8_t source, asa_source_quantity(meta.measure_mode_codes, i));
    KORVANE_TRY(AsaSpectrumProcessor p,
                new_asa_spectrum_processor(block_frames, meta.sample_rate_hz, i, source, planned.target, band));
    processors.push_back(std::move(p));
  }
  KORVANE_TRY_VOID(run_asa_wav_pass(recording.file, probe, plan, AsaStage::Spectra, ctx,
                                    [&](std::uint16_t channel, std::span<const float> samples, std::uint64_t) {
                                      return add_asa_spectrum_block(processors[channel], samples);
                                    }));
  std::vector<AsaChannelSpectra> out;
  out.reserve(processors.size());
  for (AsaSpectrumProcessor& p : processors) {
    KORVANE_TRY(AsaChannelSpectra s, finish_asa_spectra(std::move(p)));
    out.push_back(std::move(s));
  }
  return out;
}

Result<std::vector<AsaChannelSpectra>> run_asa_spectra(const AsaRequest& request) {
  KORVANE_TRY(AsaRecording recording, open_asa_wav(request.file_path));
  return run_asa_spectra_pass(recording, request.block_frames, request.step_frames, request.target,
                              request.band_low_hz, request.band_high_hz, request.integration_floor_hz,
                              AsaProgressContext{});
}

}  // namespace korvane::asa
