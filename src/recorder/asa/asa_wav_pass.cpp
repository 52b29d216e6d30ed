#include "recorder/asa/asa_wav_pass.h"

#include <sys/stat.h>
#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/huge_pages.h"
#include "core/parallel_for.h"

namespace korvane::asa {

Result<void> check_asa_wav_unchanged(recorder::OpenedWavFile& opened) { return recorder::check_wav_unchanged(opened); }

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
  if (a.st_dev != b.st_dev || a.st_ino != b.st_ino)
    return fail("WAV changed during ASA analysis; reopen the recording");
  KORVANE_TRY_VOID(check_asa_wav_unchanged(out));
  return out;
}

double asa_sample_sum(std::span<const float> samples) {
  double sum = 0.0;
  for (float v : samples) sum += static_cast<double>(v);
  return sum;
}

namespace {

// Blocks are read ahead in batches of about this many bytes of samples, one batch being read
// while the one before it is prepared and consumed.
constexpr std::size_t kBatchBytes = std::size_t{8} << 20;
constexpr std::size_t kMaxBatchBlocks = 128;
// The first batch of a pass is read with nothing to do beside it: a few blocks, so that the
// transforms begin early.
constexpr std::size_t kFirstBatchBlocks = 16;
// Blocks of one channel prepared by one task: enough for the sums' chains side by side, few
// enough that a batch makes more tasks than there are threads.
constexpr std::size_t kPrepareGroup = 8;
// A batch's frames are read in this many parts side by side: one read would take longer than
// preparing the batch before it on every core.
constexpr std::size_t kReadParts = 4;

// Consecutive blocks of the plan. Their frames are read as one range, each block's samples a part
// of it (overlapping blocks share their frames); when that read fails, the blocks are read one by
// one to find the block whose read fails, and with which message.
struct BlockBatch {
  std::uint64_t first = 0;  // plan index of the first block
  std::vector<std::uint64_t> starts;
  std::vector<recorder::WavBlock> blocks;  // block by block, after a failed range read
  bool by_block = false;
  std::size_t read = 0;                 // blocks read
  std::optional<Failure> read_failure;  // of block `read`, which ended the batch
  bool begun = false;                   // checked for its range of frames
  std::vector<char> part_failed;        // by part of the range read
  // Every data channel's frames of the range, one channel after another, then the room each
  // part's read goes through; kept for the next batches, which write over it.
  std::uint64_t frames = 0;  // of the range
  std::size_t channels = 0;
  std::size_t staging_bytes = 0;  // of each part
  std::unique_ptr<float[], FreeRoom> storage;
  std::size_t storage_floats = 0;

  float* channel_samples(std::size_t c) const { return storage.get() + c * static_cast<std::size_t>(frames); }
  std::span<std::uint8_t> staging(std::size_t part) const {
    auto* room = reinterpret_cast<std::uint8_t*>(channel_samples(channels));
    return {room + part * staging_bytes, staging_bytes};
  }
  std::span<const float> samples(std::size_t b, std::size_t channel, std::uint64_t frames_per_block) const {
    if (by_block) return blocks[b].channels[channel].samples;
    return {channel_samples(channel) + (starts[b] - starts[0]), static_cast<std::size_t>(frames_per_block)};
  }
};

// Reading blocks first .. first + count − 1 of the plan, stopping at the first failure, in three
// steps: begin_batch checks the batch's range of frames and makes room for them (at least for
// `room_blocks` blocks, so that the room made for a short batch serves a full one), read_batch_part
// reads part `part` of `parts` of that range (parts side by side on any threads), and
// finish_batch finds, when a part failed, the block whose read fails by reading them one by one.
void begin_batch(const recorder::OpenedWavFile& opened, const recorder::WavProbe& probe, const AsaBlockPlan& plan,
                 std::uint64_t first, std::size_t count, std::size_t room_blocks, BlockBatch& batch) {
  batch.first = first;
  batch.starts.resize(count);
  for (std::size_t b = 0; b < count; ++b) batch.starts[b] = plan.block_start(first + b);
  batch.read_failure.reset();
  batch.by_block = false;
  batch.read = count;
  batch.frames = batch.starts.back() + plan.block_frames - batch.starts.front();
  batch.part_failed.assign(kReadParts, 0);
  batch.begun = recorder::check_wav_channels_read(opened, probe, batch.starts.front(), batch.frames).ok();
  if (!batch.begun) return;
  // Within the read limits: at most kMaxBlockFrames frames of at most five channels.
  batch.channels = probe.vibration->data_channels;
  batch.staging_bytes = recorder::kReadChunkFrames * probe.block_align;
  const std::uint64_t room_frames = std::max(batch.frames, (room_blocks - 1) * plan.step_frames + plan.block_frames);
  const std::size_t floats =
      batch.channels * static_cast<std::size_t>(room_frames) + kReadParts * batch.staging_bytes / sizeof(float);
  if (batch.storage_floats < floats) {
    batch.storage.reset();
    batch.storage = room_for<float>(floats);
    batch.storage_floats = floats;
  }
}

void read_batch_part(const recorder::OpenedWavFile& opened, const recorder::WavProbe& probe, std::size_t part,
                     BlockBatch& batch) {
  if (!batch.begun) return;
  const std::uint64_t from = batch.frames * part / kReadParts, to = batch.frames * (part + 1) / kReadParts;
  std::vector<float*> outs(batch.channels);
  for (std::size_t c = 0; c < batch.channels; ++c) outs[c] = batch.channel_samples(c) + from;
  if (!recorder::read_wav_channels_into(opened, probe, batch.starts.front() + from, to - from, outs,
                                        batch.staging(part))
           .ok())
    batch.part_failed[part] = 1;
}

void finish_batch(const recorder::OpenedWavFile& opened, const recorder::WavProbe& probe, const AsaBlockPlan& plan,
                  BlockBatch& batch) {
  if (batch.begun && std::find(batch.part_failed.begin(), batch.part_failed.end(), 1) == batch.part_failed.end())
    return;
  batch.by_block = true;
  const std::size_t count = batch.starts.size();
  if (batch.blocks.size() < count) batch.blocks.resize(count);
  for (batch.read = 0; batch.read < count; ++batch.read) {
    auto r = recorder::read_wav_block_into(opened, probe, batch.starts[batch.read], plan.block_frames, std::nullopt,
                                           false, batch.blocks[batch.read]);
    if (!r.ok()) {
      batch.read_failure = std::move(r).take_failure();
      return;
    }
  }
}

// Blocks in one batch: its frames within the byte budget and within one read.
std::size_t batch_blocks(const AsaBlockPlan& plan, std::size_t channels) {
  const std::uint64_t budget =
      std::min<std::uint64_t>(kBatchBytes / (4 * std::max<std::size_t>(channels, 1)), recorder::kMaxBlockFrames);
  if (budget <= plan.block_frames) return 1;
  return static_cast<std::size_t>(
      std::min<std::uint64_t>((budget - plan.block_frames) / plan.step_frames + 1, kMaxBatchBlocks));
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

// One channel's way through a batch. Its blocks are prepared in groups on any thread; whoever
// prepares the group that is next in order consumes it, and then every later group that is
// ready, so that the values are mostly consumed where they were made. The mutex guards the
// order fields; `consumed` and `failure` belong to the thread that holds `busy`.
struct ChannelTurn {
  std::mutex mutex;
  std::size_t next_group = 0;
  std::vector<char> ready;  // by group
  bool busy = false;
  bool stopped = false;  // a failure ended the channel's way
  std::size_t consumed = 0;
  std::optional<Failure> failure;                        // of block `consumed`
  std::vector<std::optional<Failure>> prepare_failures;  // by block
};

}  // namespace

struct AsaPassStorage {
  BlockBatch batches[2];
  std::unique_ptr<double[], FreeRoom> values;
  std::size_t values_size = 0;
};

Result<AsaRecording> open_asa_wav(const std::string& path) {
  // The passes share their work out over the cores: the helper threads start while the file is
  // opened and probed.
  start_parallel_helpers();
  KORVANE_TRY(recorder::OpenedRecording opened, recorder::open_wav_recording(path, recorder::kAsaWavChanged));
  return AsaRecording{std::move(opened.file), std::move(opened.probe), path, std::make_shared<AsaPassStorage>()};
}

Result<void> run_asa_wav_pass(recorder::OpenedWavFile& opened, const recorder::WavProbe& probe,
                              const AsaBlockPlan& plan, AsaStage stage, const AsaProgressContext& ctx,
                              const AsaPassConsumer& consumer, AsaPassStorage& storage) {
  // Every block holds every data channel, in channel order.
  const std::size_t channels = probe.vibration ? probe.vibration->data_channels : 0;
  const std::size_t per_batch = batch_blocks(plan, channels);
  const auto room_blocks = static_cast<std::size_t>(std::min<std::uint64_t>(per_batch, plan.block_count));
  auto batch_size = [&](std::uint64_t first) {
    const std::size_t blocks = first == 0 ? std::min(per_batch, kFirstBatchBlocks) : per_batch;
    return static_cast<std::size_t>(std::min<std::uint64_t>(blocks, plan.block_count - first));
  };
  auto values_per_block = [&](std::size_t c) {
    return c < consumer.values_per_block.size() ? consumer.values_per_block[c] : std::size_t{0};
  };
  // The values of block b of channel c from base[c] + b × values_per_block(c).
  std::vector<std::size_t> base(channels + 1, 0);
  for (std::size_t c = 0; c < channels; ++c) base[c + 1] = base[c] + per_batch * values_per_block(c);
  // Each block's values are written by its prepare step before they are read: no zero fill.
  if (storage.values_size < base[channels]) {
    storage.values.reset();
    storage.values = room_for<double>(base[channels]);
    storage.values_size = base[channels];
  }
  double* const values = storage.values.get();
  auto values_of = [&](std::size_t c, std::size_t b) {
    return std::span<double>(values + base[c] + b * values_per_block(c), values_per_block(c));
  };
  // Batch k's channel turns are turn_sets[k % 2]: they are reported while the next batch is worked.
  std::vector<ChannelTurn> turn_sets[2] = {std::vector<ChannelTurn>(channels), std::vector<ChannelTurn>(channels)};
  for (std::vector<ChannelTurn>& set : turn_sets)
    for (ChannelTurn& t : set) t.prepare_failures.resize(per_batch);
  // A batch worked, to report: its blocks, what its read and its channels found.
  struct Worked {
    std::uint64_t first = 0;
    std::size_t read = 0;
    std::optional<Failure> read_failure;
    std::vector<ChannelTurn>* turns = nullptr;
  };
  // What the channels found in a batch, in the order of a block-by-block pass.
  auto report = [&](Worked& w) -> Result<void> {
    for (std::size_t b = 0; b < w.read; ++b) {
      // The identity check of the block's read made again as the block is taken up in order: blocks
      // are read ahead, and a recording that changes after one block's report must still fail
      // before the next block's report.
      KORVANE_TRY_VOID(recorder::check_wav_unchanged(opened));
      for (ChannelTurn& t : *w.turns) {
        KORVANE_TRY_VOID(check_asa_cancelled(ctx));
        if (t.consumed == b && t.failure) return std::move(*t.failure);
      }
      KORVANE_TRY_VOID(report_asa_block_progress(ctx, stage, w.first + b + 1, plan.block_count));
    }
    if (w.read_failure) {
      KORVANE_TRY_VOID(recorder::check_wav_unchanged(opened));
      return std::move(*w.read_failure);
    }
    return {};
  };

  // Batch k is held in batches[k % 2]: while one is prepared and consumed, the next is read, and
  // the one before is reported, on this thread.
  BlockBatch* const batches = storage.batches;
  std::optional<Worked> worked;
  begin_batch(opened, probe, plan, 0, batch_size(0), room_blocks, batches[0]);
  parallel_for(kReadParts, [&](std::size_t part, std::size_t) { read_batch_part(opened, probe, part, batches[0]); });
  finish_batch(opened, probe, plan, batches[0]);
  for (std::size_t turn = 0;; ++turn) {
    BlockBatch& current = batches[turn % 2];
    BlockBatch& next = batches[(turn + 1) % 2];
    const std::uint64_t next_first = current.first + current.read;
    const bool read_more = !current.read_failure && next_first < plan.block_count;
    const std::size_t groups = (current.read + kPrepareGroup - 1) / kPrepareGroup;
    std::vector<ChannelTurn>& turns = turn_sets[turn % 2];
    for (std::size_t c = 0; c < channels; ++c) {
      ChannelTurn& t = turns[c];
      t.next_group = 0;
      t.ready.assign(groups, 0);
      t.busy = false;
      // A channel whose way a failure ended in the batch before goes no further.
      t.stopped = turn > 0 && turn_sets[(turn + 1) % 2][c].stopped;
      t.consumed = 0;
      t.failure.reset();
    }
    // The blocks of group g of channel c in block order; false at the first failure.
    auto consume_group = [&](std::size_t c, std::size_t g) {
      ChannelTurn& t = turns[c];
      for (std::size_t b = g * kPrepareGroup; b < std::min(current.read, (g + 1) * kPrepareGroup); ++b) {
        Result<void> r = check_asa_cancelled(ctx);
        if (r.ok() && t.prepare_failures[b]) {
          t.failure = std::move(t.prepare_failures[b]);
          return false;
        }
        if (r.ok()) r = consumer.consume(static_cast<std::uint16_t>(c), current.starts[b], values_of(c, b));
        if (!r.ok()) {
          t.failure = std::move(r).take_failure();
          return false;
        }
        ++t.consumed;
      }
      return true;
    };
    // The read's parts first: they are the longest tasks.
    const std::size_t read_tasks = read_more ? kReadParts : 0;
    if (read_more) begin_batch(opened, probe, plan, next_first, batch_size(next_first), room_blocks, next);
    const std::function<void(std::size_t, std::size_t)> work = [&](std::size_t task, std::size_t slot) {
      if (task < read_tasks) {
        read_batch_part(opened, probe, task, next);
        return;
      }
      // A group of blocks of one channel: their sums together, then each block.
      const std::size_t k = task - read_tasks;
      const std::size_t c = k % channels, g = k / channels;
      const std::size_t from = g * kPrepareGroup, to = std::min(current.read, from + kPrepareGroup);
      ChannelTurn& t = turns[c];
      double sums[kPrepareGroup];
      block_sums(current, c, plan.block_frames, from, to, sums);
      for (std::size_t b = from; b < to; ++b) {
        Result<void> r = consumer.prepare(static_cast<std::uint16_t>(c), current.samples(b, c, plan.block_frames),
                                          sums[b - from], values_of(c, b), slot);
        if (r.ok()) {
          t.prepare_failures[b].reset();
        } else {
          t.prepare_failures[b] = std::move(r).take_failure();
        }
      }
      {
        std::lock_guard lock(t.mutex);
        t.ready[g] = 1;
        if (t.busy || t.stopped || t.next_group != g) return;
        t.busy = true;
      }
      for (;;) {
        const bool ok = consume_group(c, t.next_group);
        std::lock_guard lock(t.mutex);
        t.stopped = !ok;
        ++t.next_group;
        if (t.stopped || t.next_group == groups || !t.ready[t.next_group]) {
          t.busy = false;
          return;
        }
      }
    };
    Result<void> reported;
    parallel_for(read_tasks + channels * groups, work, [&] {
      if (worked) reported = report(*worked);
    });
    KORVANE_TRY_VOID(std::move(reported));
    if (read_more) finish_batch(opened, probe, plan, next);
    worked = Worked{current.first, current.read, std::move(current.read_failure), &turns};
    if (!read_more) break;
  }
  KORVANE_TRY_VOID(report(*worked));
  return check_asa_wav_unchanged(opened);
}

}  // namespace korvane::asa
