/*
 * Turns a request and a recording's probe into the block layout, target code and band limits that
 * the passes work from. plan_asa_analysis is the entry: it checks the probe, lays out the blocks
 * through plan_asa_request and merges the requested band with the recording's filters. The band
 * stays provisional there, because the final edges depend on a channel's sample rate and source
 * quantity; resolve_asa_band settles them for one channel at a time. Nothing is kept between
 * calls.
 */
#include "recorder/asa/asa_request.h"

#include <cmath>
#include <limits>

namespace korvane::asa {

// The match is exact, so "a" or an empty string fails. The numeric order of the codes matters:
// resolve_asa_band compares source with target to detect integration.
Result<std::uint8_t> parse_asa_target(std::string_view target) {
  if (target == "A") return std::uint8_t{0};
  if (target == "V") return std::uint8_t{1};
  if (target == "D") return std::uint8_t{2};
  return fail("ASA target must be A, V or D");
}

Result<AsaPlannedRequest> plan_asa_request(std::uint64_t block_frames, std::uint64_t step_frames,
                                           std::uint64_t sample_frames, std::string_view target,
                                           std::uint64_t data_channels) {
  // These limits also guard the arithmetic below: block_frames ≤ sample_frames keeps the span from
  // wrapping, and a step of at least 1 keeps the division defined.
  if (block_frames < 4 || block_frames > kAsaMaxBlockFrames || step_frames < 1 || step_frames > block_frames ||
      block_frames > sample_frames)
    return fail("Invalid ASA FFT block size or overlap");
  KORVANE_TRY(const std::uint8_t target_code, parse_asa_target(target));
  const std::uint64_t span = sample_frames - block_frames;
  // A remainder adds one block, which block_start pulls back to end at the last frame. With 10
  // frames, blocks of 4 and step 4, the span is 6 and the count 1 + 1 + 1 = 3, starting at 0, 4
  // and 6.
  const std::uint64_t count = span / step_frames + (span % step_frames != 0 ? 1 : 0) + 1;
  // count ≤ 100000 and block_frames ≤ 2^20 keep the product far from overflow for 16-bit channels.
  if (count > kAsaMaxBlocks || block_frames * count * data_channels > kAsaMaxSamples)
    return fail("ASA recording too large for one analysis; use larger FFT step");
  return AsaPlannedRequest{AsaBlockPlan{block_frames, step_frames, sample_frames, count}, target_code};
}

Result<std::uint8_t> asa_source_quantity(std::span<const std::uint8_t> measure_mode_codes, std::size_t channel) {
  if (channel >= measure_mode_codes.size()) return fail("Missing source quantity");
  if (measure_mode_codes[channel] > 2) return fail("Unsupported source quantity");
  return measure_mode_codes[channel];
}

AsaBandRequest prepare_asa_band(double band_low_hz, double band_high_hz, double integration_floor_hz,
                                double low_pass_hz, double high_pass_hz) {
  double upper = low_pass_hz;
  // A filter value of 0 means no limit, hence infinity in the minimum: a requested 500 Hz gives
  // 200 with a 200 Hz low-pass and 500 with none.
  if (band_high_hz > 0.0)
    upper = std::fmin(band_high_hz, low_pass_hz > 0.0 ? low_pass_hz : std::numeric_limits<double>::infinity());
  return AsaBandRequest{band_low_hz, upper, std::fmax(integration_floor_hz, high_pass_hz)};
}

Result<AsaResolvedBand> resolve_asa_band(std::uint64_t block_frames, double fs, std::uint8_t source,
                                         std::uint8_t target, const AsaBandRequest& band) {
  const double i1 = band.floor_candidate_hz;
  const double h1 = band.upper_edge_hz;
  if (!std::isfinite(i1) || i1 < 0.0 || block_frames < 4 || block_frames > kAsaMaxBlockFrames || !std::isfinite(fs) ||
      !(fs > 0.0) || !std::isfinite(band.band_low_hz) || band.band_low_hz < 0.0 || !std::isfinite(h1))
    return fail("Invalid ASA block size, Fs, frequency band or integration cutoff");
  const double df = fs / static_cast<double>(block_frames);
  AsaResolvedBand out;
  // A source code below the target means integration, so the low edge may not lie under the floor,
  // itself at least one bin. With fs 8192 and 4096 frames, df is 2 Hz, and a 0.5 Hz floor
  // candidate becomes 2.
  if (source < target) {
    const double floor = std::fmax(df, i1);
    out.integration_floor_hz = floor;
    out.band_low_hz = std::fmax(std::fmax(band.band_low_hz, floor), df);
  } else {
    out.band_low_hz = std::fmax(band.band_low_hz, df);
  }
  out.band_high_hz = h1 > 0.0 ? std::fmin(h1, fs / 2.0) : fs / 2.0;
  // Equal edges pass, leaving a band of a single frequency.
  if (out.band_low_hz > out.band_high_hz) return fail("ASA frequency band is empty");
  return out;
}

Result<AsaAnalysisPlan> plan_asa_analysis(const recorder::WavProbe& probe, const AsaRequest& request) {
  if (probe.classification != recorder::WavClassification::Avv711Vibration) return fail("Not AVV-711 vibration WAV");
  if (!probe.vibration) return fail("Missing vibration metadata");
  const recorder::VibrationMetadata& meta = *probe.vibration;
  KORVANE_TRY(const AsaPlannedRequest planned,
              plan_asa_request(request.block_frames, request.step_frames, probe.sample_frames, request.target,
                               meta.data_channels));
  return AsaAnalysisPlan{planned.plan, planned.target,
                         prepare_asa_band(request.band_low_hz, request.band_high_hz, request.integration_floor_hz,
                                          meta.low_pass_hz, meta.high_pass_hz)};
}

}  // namespace korvane::asa
