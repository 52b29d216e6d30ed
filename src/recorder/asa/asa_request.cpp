#include "recorder/asa/asa_request.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sys/stat.h>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/os_error.h"
#include "core/parallel_for.h"

namespace korvane::asa {

Result<std::uint8_t> parse_asa_target(std::string_view target) {
  if (target == "A") return std::uint8_t{0};
  if (target == "V") return std::uint8_t{1};
  if (target == "D") return std::uint8_t{2};
  return fail("ASA target must be A, V or D");
}

Result<AsaPlannedRequest> plan_asa_request(std::uint64_t block_frames, std::uint64_t step_frames,
                                           std::uint64_t sample_frames, std::string_view target,
                                           std::uint64_t data_channels) {
  if (block_frames < 4 || block_frames > kAsaMaxBlockFrames || step_frames < 1 || step_frames > block_frames ||
      block_frames > sample_frames)
    return fail("Invalid ASA FFT block size or overlap");
  KORVANE_TRY(const std::uint8_t target_code, parse_asa_target(target));
  const std::uint64_t span = sample_frames - block_frames;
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
  if (band_high_hz > 0.0)
    upper = std::fmin(band_high_hz, low_pass_hz > 0.0 ? low_pass_hz : std::numeric_limits<double>::infinity());
  return AsaBandRequest{band_low_hz, upper, std::fmax(integration_floor_hz, high_pass_hz)};
}

Result<AsaResolvedBand> resolve_asa_band(std::uint64_t block_frames, double fs, std::uint8_t source,
                                         std::uint8_t target, const AsaBandRequest& band) {
  const double i1 = band.floor_candidate_hz;
  const double h1 = band.upper_edge_hz;
  if (!std::isfinite(i1) || i1 < 0.0 || block_frames < 4 || block_frames > kAsaMaxBlockFrames ||
      !std::isfinite(fs) || !(fs > 0.0) || !std::isfinite(band.band_low_hz) || band.band_low_hz < 0.0 ||
      !std::isfinite(h1))
    return fail("Invalid ASA block size, Fs, frequency band or integration cutoff");
  const double df = fs / static_cast<double>(block_frames);
  AsaResolvedBand out;
  if (source < target) {
    const double floor = std::fmax(df, i1);
    out.integration_floor_hz = floor;
    out.band_low_hz = std::fmax(std::fmax(band.band_low_hz, floor), df);
  } else {
    out.band_low_hz = std::fmax(band.band_low_hz, df);
  }
  out.band_high_hz = h1 > 0.0 ? std::fmin(h1, fs / 2.0) : fs / 2.0;
  if (out.band_low_hz > out.band_high_hz) return fail("ASA frequency band is empty");
  return out;
}

Result<AsaRecording> open_asa_wav(const std::string& path) {
  auto opened = recorder::OpenedWavFile::open(path);
  if (!opened.ok()) return fail("Cannot open WAV file: " + opened.error());
  KORVANE_TRY(recorder::WavProbe probe, recorder::probe_open_wav(opened->file));
  KORVANE_TRY_VOID(check_asa_wav_unchanged(*opened));
  return AsaRecording{std::move(opened).value(), std::move(probe)};
}

Result<void> check_asa_wav_unchanged(recorder::OpenedWavFile& opened) {
  KORVANE_TRY_VOID(opened.file.refresh());
  return recorder::check_wav_identity(opened, recorder::last_write_time_ns(opened.file.info()), opened.file.size());
}

Result<recorder::OpenedWavFile> reopen_asa_wav(recorder::OpenedWavFile& opened, const std::string& path) {
  KORVANE_TRY_VOID(check_asa_wav_unchanged(opened));
  auto second = ReadFile::open(path);
  if (!second.ok()) return fail("Cannot reopen WAV for ASA: " + second.error());
  const struct stat& a = opened.file.info();
  const struct stat& b = second->info();
  recorder::OpenedWavFile out;
  out.file = std::move(second).value();
  out.file_size_bytes = opened.file_size_bytes;
  out.last_write_ns = opened.last_write_ns;
  if (a.st_dev != b.st_dev || a.st_ino != b.st_ino) return fail("WAV changed during ASA analysis; reopen the recording");
  KORVANE_TRY_VOID(check_asa_wav_unchanged(out));
  return out;
}

Result<AsaPlannedRequest> check_asa_request(const recorder::WavProbe& probe, std::uint64_t block_frames,
                                            std::uint64_t step_frames, std::string_view target) {
  if (probe.classification != recorder::WavClassification::Avv711Vibration) return fail("Not AVV-711 vibration WAV");
  if (!probe.vibration) return fail("Missing vibration metadata");
  return plan_asa_request(block_frames, step_frames, probe.sample_frames, target, probe.vibration->data_channels);
}

double asa_sample_sum(std::span<const float> samples) {
  double sum = 0.0;
  for (float v : samples) sum += static_cast<double>(v);
  return sum;
}

namespace {

// Blocks are read ahead in batches of about this many bytes of samples, one batch being read
// while the ones before it are prepared and consumed.
constexpr std::size_t kBatchBytes = std::size_t{2} << 20;
constexpr std::size_t kMaxBatchBlocks = 32;
// Blocks of one channel prepared by one task: enough for the sums' chains side by side, few
// enough that a batch makes more tasks than there are threads.
constexpr std::size_t kPrepareGroup = 8;

// Consecutive blocks of the plan. Their frames are read as one range, each block's samples a part
// of it (overlapping blocks share their frames); when that read fails, the blocks are read one by
// one to find the block whose read fails, and with which message.
struct BlockBatch {
  std::uint64_t first = 0;         // plan index of the first block
  std::vector<std::uint64_t> starts;
  recorder::WavBlock range;        // every frame of the batch
  std::vector<recorder::WavBlock> blocks;  // block by block, after a failed range read
  bool by_block = false;
  std::size_t read = 0;                  // blocks read
  std::optional<Failure> read_failure;   // of block `read`, which ended the batch

  std::span<const float> samples(std::size_t b, std::size_t channel, std::uint64_t frames) const {
    if (by_block) return blocks[b].channels[channel].samples;
    return std::span<const float>(range.channels[channel].samples).subspan(
        static_cast<std::size_t>(starts[b] - starts[0]), static_cast<std::size_t>(frames));
  }
};

// Reads blocks first .. first + count − 1 of the plan, stopping at the first failure.
void read_batch(recorder::OpenedWavFile& opened, const recorder::WavProbe& probe, const AsaBlockPlan& plan,
                std::uint64_t first, std::size_t count, BlockBatch& batch) {
  batch.first = first;
  batch.starts.resize(count);
  for (std::size_t b = 0; b < count; ++b) batch.starts[b] = plan.block_start(first + b);
  batch.read_failure.reset();
  batch.by_block = false;
  const std::uint64_t frames = batch.starts.back() + plan.block_frames - batch.starts.front();
  if (recorder::read_wav_block_into(opened, probe, batch.starts.front(), frames, std::nullopt, false, batch.range).ok()) {
    batch.read = count;
    return;
  }
  batch.by_block = true;
  if (batch.blocks.size() < count) batch.blocks.resize(count);
  for (batch.read = 0; batch.read < count; ++batch.read) {
    auto r = recorder::read_wav_block_into(opened, probe, batch.starts[batch.read], plan.block_frames,
                                           std::nullopt, false, batch.blocks[batch.read]);
    if (!r.ok()) {
      batch.read_failure = std::move(r).take_failure();
      return;
    }
  }
}

// Blocks in one batch: its frames within the byte budget and within one read.
std::size_t batch_blocks(const AsaBlockPlan& plan, std::size_t channels) {
  const std::uint64_t budget = std::min<std::uint64_t>(kBatchBytes / (4 * std::max<std::size_t>(channels, 1)),
                                                       recorder::kMaxBlockFrames);
  if (budget <= plan.block_frames) return 1;
  return static_cast<std::size_t>(
      std::min<std::uint64_t>((budget - plan.block_frames) / plan.step_frames + 1, kMaxBatchBlocks));
}

// The identity check of a block read, made again when the block is taken up in order: blocks are
// read ahead, and a recording that changes after one block's report must still fail before the
// next block is consumed. Reads the handle's state without touching the shared record.
Result<void> check_identity_now(const recorder::OpenedWavFile& opened) {
  struct stat st {};
  if (::fstat(opened.file.fd(), &st) != 0) return fail(last_os_error());
  return recorder::check_wav_identity(opened, recorder::last_write_time_ns(st), static_cast<std::uint64_t>(st.st_size));
}

// asa_sample_sum of blocks from .. to − 1 of one channel of a batch, all of one length, into
// sums[0 ..], several at a time: chains of additions side by side, each in its own block's sample
// order (with SSE2, eight chains in the lanes of four registers).
void block_sums(const BlockBatch& batch, std::size_t channel, std::uint64_t frames, std::size_t from, std::size_t to,
                double* sums) {
  auto samples = [&](std::size_t b) { return batch.samples(from + b, channel, frames).data(); };
  const std::size_t count = to - from;
  const auto n = static_cast<std::size_t>(frames);
  std::size_t b = 0;
#if defined(__SSE2__)
  for (; b + 8 <= count; b += 8) {
    const float* x[8];
    for (std::size_t k = 0; k < 8; ++k) x[k] = samples(b + k);
    auto pair = [&](std::size_t k, std::size_t i) {
      return _mm_cvtps_pd(_mm_unpacklo_ps(_mm_load_ss(x[k] + i), _mm_load_ss(x[k + 1] + i)));
    };
    __m128d s0 = _mm_setzero_pd(), s1 = s0, s2 = s0, s3 = s0;
    for (std::size_t i = 0; i < n; ++i) {
      s0 = _mm_add_pd(s0, pair(0, i));
      s1 = _mm_add_pd(s1, pair(2, i));
      s2 = _mm_add_pd(s2, pair(4, i));
      s3 = _mm_add_pd(s3, pair(6, i));
    }
    _mm_storeu_pd(sums + b, s0);
    _mm_storeu_pd(sums + b + 2, s1);
    _mm_storeu_pd(sums + b + 4, s2);
    _mm_storeu_pd(sums + b + 6, s3);
  }
#endif
  for (; b + 4 <= count; b += 4) {
    const float *x0 = samples(b), *x1 = samples(b + 1), *x2 = samples(b + 2), *x3 = samples(b + 3);
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      s0 += static_cast<double>(x0[i]);
      s1 += static_cast<double>(x1[i]);
      s2 += static_cast<double>(x2[i]);
      s3 += static_cast<double>(x3[i]);
    }
    sums[b] = s0;
    sums[b + 1] = s1;
    sums[b + 2] = s2;
    sums[b + 3] = s3;
  }
  for (; b < count; ++b) sums[b] = asa_sample_sum(batch.samples(from + b, channel, frames));
}

// What the prepare calls of one batch left for its consume calls: the values of block b of
// channel c from offset base[c] + b × values_per_block[c], and each one's failure.
struct PreparedBatch {
  std::vector<double> values;
  std::vector<std::optional<Failure>> failures;  // at c × kMaxBatchBlocks + b
};

// How far one channel got through a batch: blocks consumed, and the failure of the next one.
struct ChannelProgress {
  std::size_t consumed = 0;
  std::optional<Failure> failure;
};

}  // namespace

Result<void> run_asa_wav_pass(recorder::OpenedWavFile& opened, const recorder::WavProbe& probe,
                              const AsaBlockPlan& plan, AsaStage stage, const AsaProgressContext& ctx,
                              const AsaPassConsumer& consumer) {
  // Every block holds every data channel, in channel order.
  const std::size_t channels = probe.vibration ? probe.vibration->data_channels : 0;
  const std::size_t per_batch = batch_blocks(plan, channels);
  auto batch_size = [&](std::uint64_t first) {
    return static_cast<std::size_t>(std::min<std::uint64_t>(per_batch, plan.block_count - first));
  };
  auto values_per_block = [&](std::size_t c) {
    return c < consumer.values_per_block.size() ? consumer.values_per_block[c] : std::size_t{0};
  };
  std::vector<std::size_t> base(channels + 1, 0);
  for (std::size_t c = 0; c < channels; ++c) base[c + 1] = base[c] + per_batch * values_per_block(c);
  auto values_of = [&](std::vector<double>& values, std::size_t c, std::size_t b) {
    return std::span<double>(values).subspan(base[c] + b * values_per_block(c), values_per_block(c));
  };

  // A pipeline of three batches: in turn t, batch t − 1 is consumed channel by channel (each
  // channel through the batch in block order), batch t is prepared block by block and batch
  // t + 1 is read, all side by side. Batch t is held in batches[t % 3], its values in
  // prepared[t % 2]. What the consume calls of a batch find is reported after the turn, in the
  // order of a block-by-block pass.
  BlockBatch batches[3];
  PreparedBatch prepared[2];
  for (PreparedBatch& p : prepared) {
    p.values.resize(base[channels]);
    p.failures.resize(channels * kMaxBatchBlocks);
  }
  std::vector<ChannelProgress> progress(channels);
  read_batch(opened, probe, plan, 0, batch_size(0), batches[0]);
  std::size_t batches_read = 1;
  for (std::size_t turn = 0;; ++turn) {
    BlockBatch* consumed = turn > 0 ? &batches[(turn - 1) % 3] : nullptr;
    PreparedBatch* consumed_values = turn > 0 ? &prepared[(turn - 1) % 2] : nullptr;
    BlockBatch* preparing = turn < batches_read ? &batches[turn % 3] : nullptr;
    PreparedBatch& preparing_values = prepared[turn % 2];
    BlockBatch& next = batches[(turn + 1) % 3];
    const std::uint64_t next_first = preparing ? preparing->first + preparing->read : 0;
    const bool read_more = preparing && !preparing->read_failure && next_first < plan.block_count;
    const std::size_t consume_tasks = consumed ? channels : 0;
    const std::size_t read_tasks = read_more ? 1 : 0;
    const std::size_t prepare_tasks =
        preparing ? channels * ((preparing->read + kPrepareGroup - 1) / kPrepareGroup) : 0;
    // The consume calls first: each is a chain through a whole batch.
    parallel_for(consume_tasks + read_tasks + prepare_tasks, [&](std::size_t task, std::size_t slot) {
      if (task < consume_tasks) {
        ChannelProgress& p = progress[task];
        p = ChannelProgress{};
        for (; p.consumed < consumed->read; ++p.consumed) {
          Result<void> r = check_asa_cancelled(ctx);
          std::optional<Failure>& prepare_failure = consumed_values->failures[task * kMaxBatchBlocks + p.consumed];
          if (r.ok() && prepare_failure) {
            p.failure = std::move(prepare_failure);
            return;
          }
          if (r.ok())
            r = consumer.consume(static_cast<std::uint16_t>(task), consumed->starts[p.consumed],
                                 values_of(consumed_values->values, task, p.consumed));
          if (!r.ok()) {
            p.failure = std::move(r).take_failure();
            return;
          }
        }
        return;
      }
      if (task < consume_tasks + read_tasks) {
        read_batch(opened, probe, plan, next_first, batch_size(next_first), next);
        return;
      }
      // A group of blocks of one channel: their sums together, then each block.
      const std::size_t k = task - consume_tasks - read_tasks;
      const std::size_t c = k % channels;
      const std::size_t from = (k / channels) * kPrepareGroup, to = std::min(preparing->read, from + kPrepareGroup);
      double sums[kPrepareGroup];
      block_sums(*preparing, c, plan.block_frames, from, to, sums);
      for (std::size_t b = from; b < to; ++b) {
        Result<void> r = consumer.prepare(static_cast<std::uint16_t>(c), preparing->samples(b, c, plan.block_frames),
                                          sums[b - from], values_of(preparing_values.values, c, b), slot);
        std::optional<Failure>& failure = preparing_values.failures[c * kMaxBatchBlocks + b];
        if (r.ok()) {
          failure.reset();
        } else {
          failure = std::move(r).take_failure();
        }
      }
    });
    if (read_more) ++batches_read;
    if (consumed) {
      for (std::size_t b = 0; b < consumed->read; ++b) {
        KORVANE_TRY_VOID(check_identity_now(opened));
        for (ChannelProgress& p : progress) {
          KORVANE_TRY_VOID(check_asa_cancelled(ctx));
          if (p.consumed == b && p.failure) return std::move(*p.failure);
        }
        KORVANE_TRY_VOID(report_asa_block_progress(ctx, stage, consumed->first + b + 1, plan.block_count));
      }
      if (consumed->read_failure) {
        KORVANE_TRY_VOID(check_identity_now(opened));
        return std::move(*consumed->read_failure);
      }
    }
    if (!preparing) break;
  }
  return check_asa_wav_unchanged(opened);
}

}  // namespace korvane::asa
