// The recording of one ASA analysis and the batched pass over its blocks: the recording opened
// once, reopened for a second pass and its identity checked before every read; and the pass that
// reads every block of a plan ahead in batches, prepares each channel's blocks on every core and
// hands their values on in block order, which the spectra and the tracking share.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/result.h"
#include "recorder/asa/asa_request.h"
#include "recorder/asa/progress.h"
#include "recorder/wav_probe.h"
#include "recorder/wav_reader.h"

namespace korvane::asa {

// The storage of a pass's batches of blocks and of their values, kept from one pass over a
// recording to the next: the second pass writes into memory that the first one has touched.
struct AsaPassStorage;

// The recording of one analysis, held open with the identity taken at opening, its probe, the
// path it was opened from (for a second pass's handle), and the storage its passes share.
struct AsaRecording {
  recorder::OpenedWavFile file;
  recorder::WavProbe probe;
  std::string path;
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
