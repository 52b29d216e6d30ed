// The request of every ASA command and its limits: the block plan (how many blocks of
// `blockFrames` frames are analysed and where each starts), the target quantity, and the
// frequency band of each data channel resolved against the recording's filters and Nyquist.
// Also access to the recording for one analysis (opened once, reopened for a second pass, its
// identity checked before every read) and the sequential pass over all blocks that two stages
// share.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "recorder/asa/progress.h"
#include "recorder/wav_probe.h"
#include "recorder/wav_reader.h"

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

// The storage of a pass's batches of blocks and of their values, kept from one pass over a
// recording to the next: the second pass writes into memory that the first one has touched.
struct AsaPassStorage;

// The recording of one analysis, held open with the identity taken at opening, its probe, and
// the storage its passes share.
struct AsaRecording {
  recorder::OpenedWavFile file;
  recorder::WavProbe probe;
  std::shared_ptr<AsaPassStorage> pass_storage;
};

// Opens and probes `path`; nothing stays open on failure.
Result<AsaRecording> open_asa_wav(const std::string& path);
// "WAV changed during ASA analysis; reopen the recording" when the open file's size or
// last-write time differs from the record.
Result<void> check_asa_wav_unchanged(recorder::OpenedWavFile& opened);
// A second, independent handle to the recording opened from `path`, with the identity of
// `opened`; a handle to another file than the one held open counts as a changed recording.
Result<recorder::OpenedWavFile> reopen_asa_wav(recorder::OpenedWavFile& opened, const std::string& path);

// Request checks 1 to 5 against the probe: kind of recording, metadata, block limits, target, size.
Result<AsaPlannedRequest> check_asa_request(const recorder::WavProbe& probe, std::uint64_t block_frames,
                                            std::uint64_t step_frames, std::string_view target);

// The sum of a block's samples as the block means take it: each widened to f64 and added in
// sample order (not finite exactly when a sample is not, since float samples cannot overflow it).
double asa_sample_sum(std::span<const float> samples);

// The work of a pass on every channel's blocks, in two parts. `prepare` needs one block of one
// channel alone: it gets the samples with their asa_sample_sum and writes the values that
// `consume` needs (values_per_block[channel] of them); calls for any blocks and channels may run
// side by side, `slot` telling apart the threads that run at once (below parallel_slots()).
// `consume` gets those values once `prepare` of the block succeeded: calls for one channel come
// one at a time in block order, calls for different channels may run side by side.
struct AsaPassConsumer {
  std::vector<std::size_t> values_per_block;  // by channel index; 0 for a channel nothing is done with
  std::function<Result<void>(std::uint16_t channel, std::span<const float> samples, double sum,
                             std::span<double> values, std::size_t slot)>
      prepare;
  std::function<Result<void>(std::uint16_t channel, std::uint64_t start_frame, std::span<const double> values)> consume;
};

// The block loop of a pass (the caller has reported 0 blocks): every block of the plan read from
// `opened`, each channel handed to the consumer after a cancellation check, the block report of
// `stage` after each block, and the identity check after the last. Blocks are read ahead in
// batches: while one batch is prepared in groups of blocks on every core, and consumed channel
// by channel in block order as its groups become ready, the next is read and the one before is
// checked and reported on the calling thread. Failures, cancellation and reports come out as in
// a block-by-block, channel-by-channel pass. The batches and values are held in `storage` (a
// recording's), one pass at a time.
Result<void> run_asa_wav_pass(recorder::OpenedWavFile& opened, const recorder::WavProbe& probe,
                              const AsaBlockPlan& plan, AsaStage stage, const AsaProgressContext& ctx,
                              const AsaPassConsumer& consumer, AsaPassStorage& storage);

}  // namespace korvane::asa
