// Stage 1 of the ASA: the averaged block spectra of every data channel. A spectrum processor per
// channel removes each block's mean, applies a periodic Hann window, transforms it, converts the
// band bins from the channel's quantity to the target quantity and accumulates peak hold, linear
// average and power average; the spectra pass feeds it every block of the recording.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/result.h"
#include "recorder/asa/asa_request.h"
#include "recorder/asa/asa_wav_pass.h"
#include "recorder/asa/progress.h"
#include "recorder/fft.h"

namespace korvane::asa {

struct AsaChannelSpectra {
  std::uint16_t channel_index = 0;
  std::vector<double> frequencies_hz;  // all N / 2 + 1 bins from 0 Hz
  std::vector<double> peak_hold;       // 0 outside the band
  std::vector<double> linear_average;
  std::vector<double> power_average;
  std::uint64_t block_count = 0;
  double frequency_resolution_hz = 0.0;
  double band_rms = 0.0;
  double band_low_hz = 0.0;
  double band_high_hz = 0.0;
  std::optional<double> integration_floor_hz;  // only for an integrated channel
  std::string unit;
};

// The conversion of one band bin: |(2πf)^p × scale(source) / scale(target)| with p = source −
// target, and the one-sided weights (1 at the Nyquist bin, 2 elsewhere).
struct AsaBinFactor {
  double factor = 1.0;
  double power_weight = 2.0;
  double amplitude_weight = 0.0;
};
// One factor per bin first_bin .. end_bin − 1 (none when first_bin ≥ end_bin).
std::vector<AsaBinFactor> build_asa_bin_factors(std::uint64_t first_bin, std::uint64_t end_bin, std::uint64_t n,
                                                double fs, std::uint8_t source, std::uint8_t target);

// One data channel's Stage 1 state.
struct AsaSpectrumProcessor {
  std::uint16_t channel_index = 0;
  std::uint8_t source = 0;
  std::uint8_t target = 0;
  std::uint64_t n = 0;
  double fs = 0.0;
  AsaResolvedBand band;
  std::vector<double> window;
  double window_sum = 0.0;         // W1
  double window_square_sum = 0.0;  // W2
  std::vector<double> frequencies_hz;
  std::vector<double> peak_hold, linear_sum, power_sum;
  std::vector<double> block_amplitudes;      // of the last block, 0 outside the band
  std::uint64_t first_bin = 0, end_bin = 0;  // the band bins [first_bin, end_bin)
  std::vector<AsaBinFactor> factors;         // one per band bin
  double power_normaliser = 0.0;             // N × W2
  std::uint64_t block_count = 0;
  std::vector<double> block_values;  // add_asa_spectrum_block's values between its two steps
  // The transform: a complex FFT of N / 2 points over the even and odd samples for an even N
  // (unpacked with `twiddles` for the band bins), of N points for an odd N.
  std::shared_ptr<const recorder::ComplexFft> fft;
  recorder::ComplexBuffer work;                // the windowed samples
  recorder::ComplexBuffer spectrum;            // their transform
  std::vector<std::complex<double>> twiddles;  // e^(−2πik/N) for the band bins
};

// Validates and resolves the band and prepares window, transform and factors.
Result<AsaSpectrumProcessor> new_asa_spectrum_processor(std::uint64_t n, double fs, std::uint16_t channel_index,
                                                        std::uint8_t source, std::uint8_t target,
                                                        const AsaBandRequest& band);
// The processor of data channel `channel` of a recording with metadata `meta`, as `plan` has it:
// the channel's source quantity, the plan's block length, target and band.
Result<AsaSpectrumProcessor> new_asa_channel_processor(const recorder::VibrationMetadata& meta,
                                                       const AsaAnalysisPlan& plan, std::uint16_t channel);
// One block of N samples; on failure nothing has changed.
Result<void> add_asa_spectrum_block(AsaSpectrumProcessor& p, std::span<const float> samples);
// The same with the samples' asa_sample_sum computed by the caller.
Result<void> add_asa_spectrum_block(AsaSpectrumProcessor& p, std::span<const float> samples, double sum);

// Adding a block in two steps, so that the transforms of many blocks can run side by side while
// the accumulators still take the blocks one at a time in order; together they do exactly what
// add_asa_spectrum_block does.
//
// The values that the first step hands to the second: the band bins' amplitudes, then their
// power contributions unless `powers` is false (for a pass that needs the block amplitudes alone).
std::size_t asa_block_value_count(const AsaSpectrumProcessor& p, bool powers = true);
// The step that depends on this block alone: checks the samples (with their asa_sample_sum `sum`)
// and writes `values` (asa_block_value_count of them, with or without the powers by their number),
// transforming from `work` into `spectrum`,
// two buffers of the processor's transform length. Leaves the processor unchanged; calls for
// different blocks may run side by side.
Result<void> transform_asa_spectrum_block(const AsaSpectrumProcessor& p, std::span<const float> samples, double sum,
                                          recorder::ComplexBuffer& work, recorder::ComplexBuffer& spectrum,
                                          std::span<double> values);
// The same step for a pass that needs the amplitudes at a few band bins alone (`bins`, counted
// from the first band bin, ascending): writes one value per bin, those that the full step gives.
Result<void> transform_asa_spectrum_bins(const AsaSpectrumProcessor& p, std::span<const float> samples, double sum,
                                         recorder::ComplexBuffer& work, recorder::ComplexBuffer& spectrum,
                                         std::span<const std::size_t> bins, std::span<double> values);
// The ordered step: the block amplitudes and the accumulators from the values of the next block.
void accumulate_asa_spectrum_block(AsaSpectrumProcessor& p, std::span<const double> values);
// The block amplitudes at the band bins `bins` from the values of transform_asa_spectrum_bins, for
// a pass that needs no averages (the other bins, the accumulators and the block count stay as they
// are).
void set_asa_block_amplitudes(AsaSpectrumProcessor& p, std::span<const std::size_t> bins,
                              std::span<const double> values);

using AsaSpectraConsume =
    std::function<Result<void>(std::uint16_t channel, std::uint64_t start_frame, std::span<const double> values)>;
// The pass consumer that runs the first step of every block of `processors` (indexed by channel
// index, one per data channel) side by side, each with a transform buffer of its own, and hands
// the values (with the powers when `powers`) to `consume` in order. The processors must outlive
// the consumer's use.
AsaPassConsumer asa_spectra_consumer(const std::vector<AsaSpectrumProcessor>& processors, bool powers,
                                     AsaSpectraConsume consume);
// The same with the amplitudes at the band bins `bins` of each channel alone (by channel index;
// none for a channel beyond them), as transform_asa_spectrum_bins gives them.
AsaPassConsumer asa_spectra_bins_consumer(const std::vector<AsaSpectrumProcessor>& processors,
                                          std::shared_ptr<const std::vector<std::vector<std::size_t>>> bins,
                                          AsaSpectraConsume consume);
// The averages of every block added; the processor is consumed.
Result<AsaChannelSpectra> finish_asa_spectra(AsaSpectrumProcessor&& p);

// The first pass of every ASA command over an opened recording, as planned from its probe
// (plan_asa_analysis): the spectra of every data channel in ascending channel index.
Result<std::vector<AsaChannelSpectra>> run_asa_spectra_pass(AsaRecording& recording, const AsaAnalysisPlan& plan,
                                                            const AsaProgressContext& ctx);
// The body of `recorder_read_asa_spectra`: opens the recording, runs the pass without progress or
// cancellation, closes it.
Result<std::vector<AsaChannelSpectra>> run_asa_spectra(const AsaRequest& request);

}  // namespace korvane::asa
