// The request of every ASA command and its limits: the block plan (how many blocks of
// `blockFrames` frames are analysed and where each starts), the target quantity, and the
// frequency band of each data channel resolved against the recording's filters and Nyquist.
// An analysis plans its request once against the recording's probe and hands the plan to each
// pass.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/result.h"
#include "recorder/wav_probe.h"

namespace korvane::asa {

struct AsaRequest {
  std::string file_path;
  std::uint64_t block_frames = 0;
  std::uint64_t step_frames = 0;
  std::string target;
  double band_low_hz = 0.0;
  double band_high_hz = 0.0;
  double integration_floor_hz = 0.0;
};

inline constexpr std::uint64_t kAsaMaxBlockFrames = 1048576;
inline constexpr std::uint64_t kAsaMaxBlocks = 100000;
inline constexpr std::uint64_t kAsaMaxSamples = 500000000;

struct AsaBlockPlan {
  std::uint64_t block_frames = 0;
  std::uint64_t step_frames = 0;
  std::uint64_t sample_frames = 0;
  std::uint64_t block_count = 0;
  // Block k starts at min(k × step, frames − block); the last block ends at the recording's end.
  std::uint64_t block_start(std::uint64_t k) const {
    const std::uint64_t last = sample_frames - block_frames;
    const std::uint64_t s = k * step_frames;
    return s < last ? s : last;
  }
};

// The quantity codes of the request letters: 0 acceleration "A", 1 velocity "V", 2 displacement "D".
Result<std::uint8_t> parse_asa_target(std::string_view target);

struct AsaPlannedRequest {
  AsaBlockPlan plan;
  std::uint8_t target = 0;
};

// The block, target and size limits, in this order.
Result<AsaPlannedRequest> plan_asa_request(std::uint64_t block_frames, std::uint64_t step_frames,
                                           std::uint64_t sample_frames, std::string_view target,
                                           std::uint64_t data_channels);

// The source quantity of data channel `channel` from the recording's measure-mode codes.
Result<std::uint8_t> asa_source_quantity(std::span<const std::uint8_t> measure_mode_codes, std::size_t channel);

// The band values prepared once per pass: the request's lower edge, the requested upper edge H1
// and the integration floor candidate I1.
struct AsaBandRequest {
  double band_low_hz = 0.0;
  double upper_edge_hz = 0.0;
  double floor_candidate_hz = 0.0;
};
AsaBandRequest prepare_asa_band(double band_low_hz, double band_high_hz, double integration_floor_hz,
                                double low_pass_hz, double high_pass_hz);

struct AsaResolvedBand {
  double band_low_hz = 0.0;
  double band_high_hz = 0.0;
  std::optional<double> integration_floor_hz;  // only for an integrated channel
};

// The effective band of one channel (block length N, sample rate fs, source and target codes).
Result<AsaResolvedBand> resolve_asa_band(std::uint64_t block_frames, double fs, std::uint8_t source,
                                         std::uint8_t target, const AsaBandRequest& band);

// What every pass of one analysis works from, planned once from the request and the recording's
// probe and handed on: the block plan, the target code and the band values.
struct AsaAnalysisPlan {
  AsaBlockPlan blocks;
  std::uint8_t target = 0;
  AsaBandRequest band;
};

// The request checked against the probe, in this order: the kind of recording, its metadata, the
// block limits, the target, the size; then the band values of the request and the recording's
// filters.
Result<AsaAnalysisPlan> plan_asa_analysis(const recorder::WavProbe& probe, const AsaRequest& request);

}  // namespace korvane::asa
