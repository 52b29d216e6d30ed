/*
 * Turns a frame range of an interleaved float recording into separate sample vectors. A request
 * first passes plan_read, which works from the probe alone and yields the channel selection and
 * byte limits; the file's current size, and for a held-open file its modification time, are
 * compared next, and only then are samples read. Every reading route ends in fill_frames, which
 * reads in chunks and takes the channels apart. Reading into the caller's storage is split in two:
 * check_wav_channels_read must pass for the whole range first, because read_wav_channels_into does
 * not check the file's identity. The hook pointer consulted by check_wav_unchanged is the one
 * piece of shared mutable state.
 */
#include "recorder/wav_reader.h"

#include <sys/stat.h>
#include <atomic>
#include <bit>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "core/os_error.h"

namespace korvane::recorder {
namespace {

static_assert(std::endian::native == std::endian::little, "samples are copied as stored (little-endian)");

// What a checked request comes down to. `selection` holds data channel indices in the order asked
// for, without repeats, and is empty only when `tacho` is set. `data_end` is the end of the whole
// data chunk, not of the requested frames, so set_up_block can require that the file still holds
// all of it.
struct Plan {
  std::vector<std::uint16_t> selection;
  bool tacho = false;
  std::uint64_t first_byte = 0;
  std::uint64_t data_end = 0;
};

// Every check that does not touch the file.
Result<Plan> plan_read(const WavProbe& probe, std::uint64_t start, std::uint64_t count,
                       const std::optional<std::vector<std::uint16_t>>& selected, bool include_tacho) {
  if (probe.classification != WavClassification::Avv711Vibration)
    return fail("Only confirmed AVV-711 vibration WAV files can be read");
  if (!probe.vibration) return fail("Missing AVV-711 vibration metadata");
  const VibrationMetadata& vib = *probe.vibration;
  if (count == 0 || count > kMaxBlockFrames)
    return fail("frame_count must be between 1 and " + std::to_string(kMaxBlockFrames));
  // Tested before the addition, so `end` cannot wrap round and slip under the frame limit below.
  if (start > UINT64_MAX - count) return fail("Sample-frame range overflow");
  const std::uint64_t end = start + count;
  if (end > probe.sample_frames)
    return fail("Requested frames [" + std::to_string(start) + ", " + std::to_string(end) + ") exceed available " +
                std::to_string(probe.sample_frames) + " frames");
  // The rate divides frame numbers into seconds and scales the rpm, so zero, negative, infinite
  // and NaN rates stop here.
  if (!(std::isfinite(vib.sample_rate_hz) && vib.sample_rate_hz > 0.0))
    return fail("Invalid sample rate in vibration metadata");
  // fill_frames relies on this layout: four bytes a sample and a frame filled exactly by the data
  // channels and at most one tachometer. Three data channels and a tachometer need channels_total
  // 4 and block_align 16. It also makes the alignment at least 4, so the divisions by it further
  // down are never by zero.
  if (probe.channels_total < 1 || probe.channels_total > 5 || probe.bits_per_sample != 32 || probe.audio_format != 3 ||
      std::uint32_t{probe.block_align} != 4u * probe.channels_total ||
      std::uint32_t{vib.data_channels} + (vib.has_tacho ? 1u : 0u) != probe.channels_total)
    return fail("Inconsistent AVV-711 channel/format metadata");

  Plan plan;
  // A given selection keeps the caller's order: {2, 0} yields channel 2 and then channel 0. Each
  // index is range-checked before it is used in `seen`.
  if (selected) {
    std::vector<bool> seen(vib.data_channels, false);
    for (std::uint16_t idx : *selected) {
      if (idx >= vib.data_channels)
        return fail("Channel index " + std::to_string(idx) + " is out of range (0.." +
                    std::to_string(vib.data_channels) + ")");
      if (seen[idx]) return fail("Repeated channel index: " + std::to_string(idx));
      seen[idx] = true;
      plan.selection.push_back(idx);
    }
  } else {
    for (std::uint16_t i = 0; i < vib.data_channels; ++i) plan.selection.push_back(i);
  }
  // Asking for the tachometer of a recording without one is no error in itself: the flag drops,
  // and the request fails only when no data channel is selected either.
  plan.tacho = include_tacho && vib.has_tacho;
  if (plan.selection.empty() && !plan.tacho) return fail("No data or tachometer channels selected");

  const std::uint64_t align = probe.block_align;
  // The limit is rearranged so that the test itself cannot overflow: start * align + data_offset
  // fits in 64 bits exactly when start is at most this quotient.
  if (start > (UINT64_MAX - probe.data_offset) / align) return fail("WAV read offset overflow");
  plan.first_byte = start * align + probe.data_offset;
  if (end > (UINT64_MAX - probe.data_offset) / align) return fail("WAV read end offset overflow");
  const std::uint64_t end_byte = end * align + probe.data_offset;
  if (probe.data_offset > UINT64_MAX - probe.data_size_bytes) return fail("WAV data offset overflow");
  plan.data_end = probe.data_offset + probe.data_size_bytes;
  // Catches a probe whose frame count promises more than its data size holds. With an offset of
  // 44, 16-byte frames and 16000 data bytes the chunk ends at 16044; frames [990, 1000) end
  // exactly there and pass.
  if (end_byte > plan.data_end) return fail("Block exceeds WAV data chunk");
  return plan;
}

// Sets `block` up for the frames of `plan`, reusing the storage of its sample vectors, after the
// check of the file's current size.
Result<void> set_up_block(std::uint64_t current_size, const WavProbe& probe, const Plan& plan, std::uint64_t start,
                          std::uint64_t count, WavBlock& block) {
  // Comparing for equality catches a file that grew as well as one that shrank. The first test
  // also rejects a probe whose data chunk runs past its own file size.
  if (current_size < plan.data_end || current_size != probe.file_size_bytes)
    return fail("File size changed since WAV probing, or data is truncated; probe again");
  const VibrationMetadata& vib = *probe.vibration;
  block.start_frame = start;
  block.frame_count = count;
  block.sample_rate_hz = vib.sample_rate_hz;
  block.start_time_seconds = static_cast<double>(start) / vib.sample_rate_hz;
  // The end is exclusive, so neighbouring blocks meet: frames [0, 500) at 1000 Hz end at 0.5 s,
  // where the block from frame 500 starts.
  block.end_time_seconds = static_cast<double>(start + count) / vib.sample_rate_hz;
  set_block_channels(block.channels, plan.selection, vib, count);
  if (plan.tacho) {
    if (!vib.tacho_channel_index) return fail("Missing tachometer channel index");
    if (!block.tacho) block.tacho.emplace();
    block.tacho->channel_index = *vib.tacho_channel_index;
    block.tacho->samples.resize(static_cast<std::size_t>(count));
    // fill_frames appends pulses, so those of the block's previous use must go first.
    block.tacho->pulses.clear();
  } else {
    block.tacho.reset();
  }
  return {};
}

// Where the frames read go: data channel c (its sample at byte offsets[c] of a frame) from
// outs[c] on, and the tachometer's samples, with its pulses, from tacho_out on when `tacho` is set.
struct FrameTargets {
  std::vector<std::size_t> offsets;
  std::vector<float*> outs;
  // Also supplies the channel index from which the byte offset of the tachometer sample is worked
  // out.
  WavBlockTacho* tacho = nullptr;
  float* tacho_out = nullptr;
};

// Reads frames [start, start + count) into `to`, through `staging` (room for at least one frame;
// empty: room of its own, at most kReadChunkFrames frames).
Result<void> fill_frames(const ReadFile& file, const WavProbe& probe, std::uint64_t start, std::uint64_t count,
                         const FrameTargets& to, std::span<std::uint8_t> staging) {
  const VibrationMetadata& vib = *probe.vibration;
  const std::size_t tacho_offset = to.tacho ? 4u * to.tacho->channel_index : 0;
  const std::size_t align = probe.block_align;
  // Every byte of the buffer is read before it is used: no zero fill.
  std::unique_ptr<std::uint8_t[]> own;
  // A span too small for one frame is replaced, not just an empty one. `own` lives until the
  // function returns and so outlasts the span that now points into it.
  if (staging.size() < align) {
    const std::size_t frames = static_cast<std::size_t>(std::min<std::uint64_t>(count, kReadChunkFrames));
    own = std::make_unique_for_overwrite<std::uint8_t[]>(frames * align);
    staging = std::span<std::uint8_t>(own.get(), frames * align);
  }
  // Whole frames only: 100 bytes of staging with 16-byte frames give 6 frames a read, and the last
  // 4 bytes stay unused. The replacement above keeps this at least 1, without which the loop would
  // not advance.
  const std::size_t chunk = staging.size() / align;
  const std::vector<std::size_t>& offsets = to.offsets;
  // Kept across chunks, so the first pulse of one chunk is measured from the last pulse of the
  // chunk before. The first pulse of a call has no predecessor and gets no rpm, even if the
  // recording holds earlier ones.
  std::optional<double> previous;
  // One pulse counts as one revolution, so pulses d samples apart mean 60 * rate / d rpm: at 1000
  // Hz a distance of 100 samples gives 600.
  const double rpm_scale = 60.0 * vib.sample_rate_hz;
  std::uint64_t done = 0;
  std::uint64_t byte = start * align + probe.data_offset;
  while (done < count) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count - done, chunk));
    auto got = read_exact_at(file, byte, staging.data(), n * align);
    // Chunks read before the failure stay in the targets, which are then only partly filled.
    if (!got.ok()) return fail("Cannot read WAV block: " + got.error());
    const std::uint8_t* frame = staging.data();
    const std::size_t base = static_cast<std::size_t>(done);
    // Number of frames the vector path has finished; the scalar loop goes on from here. With n =
    // 10 the vector path takes 8 frames and the scalar loop the last 2; without the vector path it
    // takes all 10.
    std::size_t first = 0;
#if defined(__SSE2__)
    // Four interleaved channels: four frames at a time, transposed into four samples of each;
    // straight into the four channels when all are read in their order.
    if (align == 16) {
      // Four entries are enough: a 16-byte frame holds four samples, and the selection names no
      // channel twice.
      float* out[4] = {};
      for (std::size_t c = 0; c < offsets.size(); ++c) out[c] = to.outs[c] + base;
      const bool all = offsets.size() == 4 && offsets[0] == 0 && offsets[1] == 4 && offsets[2] == 8 && offsets[3] == 12;
      for (; first + 4 <= n; first += 4) {
        // Unaligned loads and stores, since neither the staging bytes nor the output position is
        // sure to lie on a 16-byte boundary.
        __m128 r0 = _mm_loadu_ps(reinterpret_cast<const float*>(frame + first * 16));
        __m128 r1 = _mm_loadu_ps(reinterpret_cast<const float*>(frame + (first + 1) * 16));
        __m128 r2 = _mm_loadu_ps(reinterpret_cast<const float*>(frame + (first + 2) * 16));
        __m128 r3 = _mm_loadu_ps(reinterpret_cast<const float*>(frame + (first + 3) * 16));
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        if (all) {
          _mm_storeu_ps(out[0] + first, r0);
          _mm_storeu_ps(out[1] + first, r1);
          _mm_storeu_ps(out[2] + first, r2);
          _mm_storeu_ps(out[3] + first, r3);
        } else {
          const __m128 rows[4] = {r0, r1, r2, r3};
          // After the transpose rows[k] holds sample k of four successive frames, and dividing a
          // byte offset by 4 gives k back: offset 8 picks r2. This branch serves partial or
          // reordered selections, and three data channels beside a tachometer.
          for (std::size_t c = 0; c < offsets.size(); ++c) _mm_storeu_ps(out[c] + first, rows[offsets[c] / 4]);
        }
      }
    }
#endif
    for (std::size_t c = 0; c < offsets.size(); ++c) {
      float* out = to.outs[c] + base;
      const std::uint8_t* src = frame + offsets[c];
      // Copied bytewise because the staging buffer promises no alignment for float.
      for (std::size_t i = first; i < n; ++i) std::memcpy(out + i, src + i * align, 4);
    }
    if (to.tacho) {
      float* out = to.tacho_out + base;
      // Starts at 0 and not at `first`: the vector path writes data channels only, so no
      // tachometer sample has been stored yet.
      for (std::size_t i = 0; i < n; ++i) {
        float v;
        std::memcpy(&v, frame + i * align + tacho_offset, 4);
        out[i] = v;
        if (!is_tacho_pulse(v)) continue;
        TachoPulse p;
        // Counted from the start of the recording, not of the block or the chunk.
        p.frame_index = start + done + i;
        // The value moves the pulse off its frame in either direction: about 0.9 at frame 100
        // lands near 101, and 0.6 near 98. Close to the start of the recording the position can be
        // negative.
        p.sample_position = tacho_pulse_position(v, p.frame_index);
        if (previous) {
          const double d = p.sample_position - *previous;
          // A later pulse can land at or before the previous one: 1.0 at frame 10 gives about 12,
          // then 0.6 at frame 11 gives about 9. The distance of -3 yields no rpm, but the next
          // pulse is still measured from this one.
          if (d > 0.0) p.rpm_from_previous = rpm_scale / d;
        }
        p.time_seconds = p.sample_position / vib.sample_rate_hz;
        p.raw_value = v;
        previous = p.sample_position;
        to.tacho->pulses.push_back(p);
      }
    }
    done += n;
    byte += n * align;
  }
  return {};
}

// Reads every frame of the block set up in `block` into its samples (and its tachometer's, with
// the pulses, when it has one).
Result<void> fill_block(const ReadFile& file, const WavProbe& probe, WavBlock& block) {
  FrameTargets to;
  for (WavBlockChannel& c : block.channels) {
    to.offsets.push_back(4u * c.channel_index);
    // The pointers hold only while the vectors keep their size, so set_up_block must have sized
    // them before this.
    to.outs.push_back(c.samples.data());
  }
  if (block.tacho) {
    to.tacho = &*block.tacho;
    to.tacho_out = block.tacho->samples.data();
  }
  return fill_frames(file, probe, block.start_frame, block.frame_count, to, {});
}

// Fills `block`, reusing the storage of its sample vectors.
Result<void> read_frames(const ReadFile& file, std::uint64_t current_size, const WavProbe& probe, const Plan& plan,
                         std::uint64_t start, std::uint64_t count, WavBlock& block) {
  KORVANE_TRY_VOID(set_up_block(current_size, probe, plan, start, count, block));
  return fill_block(file, probe, block);
}

}  // namespace

std::int64_t last_write_time_ns(const struct stat& st) {
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + static_cast<std::int64_t>(st.st_mtim.tv_nsec);
}

Result<OpenedWavFile> OpenedWavFile::open(const std::string& path, const char* changed_message) {
  KORVANE_TRY(ReadFile f, ReadFile::open(path));
  OpenedWavFile o;
  // Size and time are taken while `f` still owns the file; the move below hands it to the record.
  o.file_size_bytes = f.size();
  o.last_write_ns = last_write_time_ns(f.info());
  o.file = std::move(f);
  // Only the pointer is kept, so the text must outlive the record, as a string literal does.
  o.changed_message = changed_message;
  return o;
}

Result<OpenedRecording> open_wav_recording(const std::string& path, const char* changed_message) {
  auto opened = OpenedWavFile::open(path, changed_message);
  if (!opened.ok()) return fail("Cannot open WAV file: " + opened.error());
  KORVANE_TRY(WavProbe probe, probe_open_wav(opened->file));
  // Compares with the identity taken before the probe, so metadata read while the size or time
  // stamp was changing is not handed out.
  KORVANE_TRY_VOID(check_wav_unchanged(*opened));
  return OpenedRecording{std::move(opened).value(), std::move(probe)};
}

Result<void> check_wav_identity(const OpenedWavFile& opened, std::optional<std::int64_t> current_last_write_ns,
                                std::uint64_t current_size) {
  if (current_size != opened.file_size_bytes) return fail(opened.changed_message);
  // Without a recorded stamp the size alone decides. With one, an absent current stamp counts as
  // different and fails too.
  if (opened.last_write_ns && current_last_write_ns != opened.last_write_ns) return fail(opened.changed_message);
  return {};
}

namespace {
// Points into the living ScopedWavCheckHook. There is a single slot: a second hook replaces the
// first, and either destructor empties it, so hooks must not overlap. Checks on other threads must
// have finished before the hook is destroyed, as they may still be calling through this pointer.
std::atomic<const std::function<void()>*> g_check_hook{nullptr};
}  // namespace

ScopedWavCheckHook::ScopedWavCheckHook(std::function<void()> before_check) : before_check_(std::move(before_check)) {
  // The release store pairs with the acquire load in check_wav_unchanged: a thread that sees the
  // pointer also sees the completed function object behind it.
  g_check_hook.store(&before_check_, std::memory_order_release);
}
ScopedWavCheckHook::~ScopedWavCheckHook() { g_check_hook.store(nullptr, std::memory_order_release); }

Result<void> check_wav_unchanged(const OpenedWavFile& opened) {
  // Runs ahead of fstat, so a change made by the hook is already seen by this same check.
  if (const auto* hook = g_check_hook.load(std::memory_order_acquire)) (*hook)();
  struct stat st {};
  // Asks the descriptor and not the path: if another file takes over the name, the check and the
  // reads stay with the file that was opened.
  if (::fstat(opened.file.fd(), &st) != 0) return fail(last_os_error());
  return check_wav_identity(opened, last_write_time_ns(st), static_cast<std::uint64_t>(st.st_size));
}

void set_block_channels(std::vector<WavBlockChannel>& channels, std::span<const std::uint16_t> selection,
                        const VibrationMetadata& vibration, std::uint64_t frame_count) {
  channels.resize(selection.size());
  for (std::size_t i = 0; i < selection.size(); ++i) {
    const std::uint16_t idx = selection[i];
    WavBlockChannel& c = channels[i];
    c.channel_index = idx;
    // Codes and labels are bounds-checked separately, since the two lists may differ in length; a
    // channel without an entry gets code 0 or the label "unknown".
    const bool known = idx < vibration.measure_mode_codes.size();
    c.measure_mode_code = known ? vibration.measure_mode_codes[idx] : 0;
    c.measure_mode_label = idx < vibration.measure_mode_labels.size() ? vibration.measure_mode_labels[idx] : "unknown";
    c.samples.resize(static_cast<std::size_t>(frame_count));
  }
}

Result<void> read_wav_block_into(const std::string& path, const WavProbe& probe, std::uint64_t start_frame,
                                 std::uint64_t frame_count, const std::optional<std::vector<std::uint16_t>>& selected,
                                 bool include_tacho, WavBlock& block) {
  // Planned before the file is opened, so a bad request fails without any file access.
  KORVANE_TRY(const Plan plan, plan_read(probe, start_frame, frame_count, selected, include_tacho));
  auto file = ReadFile::open(path);
  if (!file.ok()) return fail("Cannot open WAV: " + file.error());
  // No earlier identity exists for a file opened just now, so its size is what ties it to the
  // probe.
  return read_frames(*file, file->size(), probe, plan, start_frame, frame_count, block);
}

Result<WavBlock> read_wav_block(const std::string& path, const WavProbe& probe, std::uint64_t start_frame,
                                std::uint64_t frame_count, const std::optional<std::vector<std::uint16_t>>& selected,
                                bool include_tacho) {
  WavBlock block;
  KORVANE_TRY_VOID(read_wav_block_into(path, probe, start_frame, frame_count, selected, include_tacho, block));
  return block;
}

Result<void> read_wav_block_into(const OpenedWavFile& opened, const WavProbe& probe, std::uint64_t start_frame,
                                 std::uint64_t frame_count, const std::optional<std::vector<std::uint16_t>>& selected,
                                 bool include_tacho, WavBlock& block) {
  KORVANE_TRY(const Plan plan, plan_read(probe, start_frame, frame_count, selected, include_tacho));
  KORVANE_TRY_VOID(check_wav_unchanged(opened));
  // Unchanged: the size now is the size at opening.
  return read_frames(opened.file, opened.file_size_bytes, probe, plan, start_frame, frame_count, block);
}

Result<void> check_wav_channels_read(const OpenedWavFile& opened, const WavProbe& probe, std::uint64_t start_frame,
                                     std::uint64_t frame_count) {
  // No selection and no tachometer: the plan covers every data channel, and only its checks and
  // `data_end` matter here.
  KORVANE_TRY(const Plan plan, plan_read(probe, start_frame, frame_count, std::nullopt, false));
  KORVANE_TRY_VOID(check_wav_unchanged(opened));
  // Unchanged: the size now is the size at opening.
  if (opened.file_size_bytes < plan.data_end || opened.file_size_bytes != probe.file_size_bytes)
    return fail("File size changed since WAV probing, or data is truncated; probe again");
  return {};
}

Result<void> read_wav_channels_into(const OpenedWavFile& opened, const WavProbe& probe, std::uint64_t start_frame,
                                    std::uint64_t frame_count, std::span<float* const> channels,
                                    std::span<std::uint8_t> staging) {
  // Planned again because each part has a range of its own to be checked.
  KORVANE_TRY(const Plan plan, plan_read(probe, start_frame, frame_count, std::nullopt, false));
  // One pointer for each data channel, the tachometer not counted: three data channels and a
  // tachometer take three pointers.
  if (channels.size() != plan.selection.size()) return fail("Inconsistent AVV-711 channel/format metadata");
  FrameTargets to;
  for (std::size_t c = 0; c < channels.size(); ++c) {
    to.offsets.push_back(4u * c);
    // Each part is written from the very start of its pointer, with room needed for frame_count
    // floats. For the part at frame 4096 of a range that begins at 0, the caller passes pointers
    // already advanced by 4096.
    to.outs.push_back(channels[c]);
  }
  return fill_frames(opened.file, probe, start_frame, frame_count, to, staging);
}

Result<WavBlock> read_wav_block(const OpenedWavFile& opened, const WavProbe& probe, std::uint64_t start_frame,
                                std::uint64_t frame_count, const std::optional<std::vector<std::uint16_t>>& selected,
                                bool include_tacho) {
  WavBlock block;
  KORVANE_TRY_VOID(read_wav_block_into(opened, probe, start_frame, frame_count, selected, include_tacho, block));
  return block;
}

void write_json(JsonWriter& w, const WavBlock& b) {
  w.begin_object();
  w.field("startFrame", b.start_frame);
  w.field("frameCount", b.frame_count);
  w.field("sampleRateHz", b.sample_rate_hz);
  w.field("startTimeSeconds", b.start_time_seconds);
  w.field("endTimeSeconds", b.end_time_seconds);
  w.key("channels").begin_array();
  for (const WavBlockChannel& c : b.channels) {
    w.begin_object();
    w.field("channelIndex", c.channel_index);
    w.field("measureModeCode", c.measure_mode_code);
    w.field("measureModeLabel", c.measure_mode_label);
    w.key("samples").f32_array(c.samples);
    w.end_object();
  }
  w.end_array();
  // The key is written in both cases, with null standing for a block without a tachometer.
  w.key("tacho");
  if (!b.tacho) {
    w.null();
  } else {
    w.begin_object();
    w.field("channelIndex", b.tacho->channel_index);
    w.key("samples").f32_array(b.tacho->samples);
    w.key("pulses").begin_array();
    for (const TachoPulse& p : b.tacho->pulses) {
      w.begin_object();
      w.field("frameIndex", p.frame_index);
      w.field("samplePosition", p.sample_position);
      w.field("timeSeconds", p.time_seconds);
      w.key("rawValue").value_f32(p.raw_value);
      w.field("rpmFromPrevious", p.rpm_from_previous);
      w.end_object();
    }
    w.end_array();
    w.end_object();
  }
  w.end_object();
}

std::string wav_block_json(const WavBlock& block) {
  std::size_t samples = 0;
  for (const auto& c : block.channels) samples += c.samples.size();
  if (block.tacho) samples += block.tacho->samples.size();
  // The size estimate counts the samples, which make up the bulk of a long block: two channels of
  // 1000 frames and a tachometer count 3000. Pulses are not counted.
  JsonWriter w(256 + JsonWriter::f32_array_bound(samples));
  write_json(w, block);
  return w.take();
}

}  // namespace korvane::recorder
