// Frame-range block reader of AVV-711 recordings: reads the samples of chosen data channels over
// one range of frames, and on request the tachometer channel with its pulses, after checking the
// request and the file against its `WavProbe`. Also the pulse rule of tachometer samples, the
// opening of a recording that a job holds for all its reads, with the identity taken then (size
// and modification time in nanoseconds) and its check, and the JSON form of a block.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/file_read.h"
#include "core/json_writer.h"
#include "core/result.h"
#include "recorder/wav_probe.h"

namespace korvane::recorder {

inline constexpr std::uint64_t kMaxBlockFrames = 1048576;  // 2^20
inline constexpr std::size_t kReadChunkFrames = 16384;

// The pulse rule: a finite tachometer sample above 0.5 is a pulse at frame + (value − 0.8) × 10.
inline bool is_tacho_pulse(float v) { return std::isfinite(v) && v > 0.5f; }
inline double tacho_pulse_position(float v, std::uint64_t frame) {
  return (static_cast<double>(v) + -0.8) * 10.0 + static_cast<double>(frame);
}

struct TachoPulse {
  std::uint64_t frame_index = 0;
  double sample_position = 0.0;
  double time_seconds = 0.0;
  float raw_value = 0.0f;
  std::optional<double> rpm_from_previous;
};

struct WavBlockChannel {
  std::uint16_t channel_index = 0;
  std::uint8_t measure_mode_code = 0;
  std::string measure_mode_label;
  std::vector<float> samples;
};

struct WavBlockTacho {
  std::uint16_t channel_index = 0;
  std::vector<float> samples;
  std::vector<TachoPulse> pulses;
};

struct WavBlock {
  std::uint64_t start_frame = 0;
  std::uint64_t frame_count = 0;
  double sample_rate_hz = 0.0;
  double start_time_seconds = 0.0;
  double end_time_seconds = 0.0;
  std::vector<WavBlockChannel> channels;
  std::optional<WavBlockTacho> tacho;
};

inline constexpr const char* kAsaWavChanged = "WAV changed during ASA analysis; reopen the recording";

// A recording held open across reads, with the identity taken when it was opened and the message
// of the job that holds it for a file that has changed since.
struct OpenedWavFile {
  ReadFile file;
  std::uint64_t file_size_bytes = 0;
  std::optional<std::int64_t> last_write_ns;
  const char* changed_message = kAsaWavChanged;

  // Opens `path` read-only and takes its size and modification time.
  static Result<OpenedWavFile> open(const std::string& path, const char* changed_message = kAsaWavChanged);
};

// A recording opened for one job and the probe of the open file.
struct OpenedRecording {
  OpenedWavFile file;
  WavProbe probe;
};

// Opens `path` ("Cannot open WAV file: {}"), probes the open file and checks that the file did
// not change while it was probed. Nothing stays open on failure.
Result<OpenedRecording> open_wav_recording(const std::string& path, const char* changed_message);

// The modification time of `st` in nanoseconds since the epoch.
std::int64_t last_write_time_ns(const struct stat& st);

// The record's `changed_message` when the size differs, or when the record holds a time stamp
// that differs from `current_last_write_ns`.
Result<void> check_wav_identity(const OpenedWavFile& opened, std::optional<std::int64_t> current_last_write_ns,
                                std::uint64_t current_size);
// check_wav_identity with the open file's size and modification time now. Touches only the
// handle, so reads on several threads may check one record at once.
Result<void> check_wav_unchanged(const OpenedWavFile& opened);

// For tests: `before_check` runs at the start of every check_wav_unchanged (on the checking
// thread, possibly on several at once) while this lives, so a test can change the file between
// two reads of a job.
class ScopedWavCheckHook {
 public:
  explicit ScopedWavCheckHook(std::function<void()> before_check);
  ~ScopedWavCheckHook();
  ScopedWavCheckHook(const ScopedWavCheckHook&) = delete;
  ScopedWavCheckHook& operator=(const ScopedWavCheckHook&) = delete;

 private:
  std::function<void()> before_check_;
};

// Sets `channels` to the records of `selection` with their codes and labels and room for
// `frame_count` samples each, keeping the storage of the records it held.
void set_block_channels(std::vector<WavBlockChannel>& channels, std::span<const std::uint16_t> selection,
                        const VibrationMetadata& vibration, std::uint64_t frame_count);

// Reads frames [start_frame, start_frame + frame_count). No selection means every data channel
// in order; an empty selection means none.
Result<WavBlock> read_wav_block(const std::string& path, const WavProbe& probe, std::uint64_t start_frame,
                                std::uint64_t frame_count, const std::optional<std::vector<std::uint16_t>>& selected,
                                bool include_tacho);
Result<WavBlock> read_wav_block(const OpenedWavFile& opened, const WavProbe& probe, std::uint64_t start_frame,
                                std::uint64_t frame_count, const std::optional<std::vector<std::uint16_t>>& selected,
                                bool include_tacho);
// The same into `block`, reusing its sample vectors (for a loop over many blocks of one length).
// On failure `block` holds no meaningful content. Reads of one opened recording may run side by
// side, each into its own block.
Result<void> read_wav_block_into(const OpenedWavFile& opened, const WavProbe& probe, std::uint64_t start_frame,
                                 std::uint64_t frame_count, const std::optional<std::vector<std::uint16_t>>& selected,
                                 bool include_tacho, WavBlock& block);
Result<void> read_wav_block_into(const std::string& path, const WavProbe& probe, std::uint64_t start_frame,
                                 std::uint64_t frame_count, const std::optional<std::vector<std::uint16_t>>& selected,
                                 bool include_tacho, WavBlock& block);

// The same for a long range of every data channel into storage of the caller's, read in parts
// side by side: check_wav_channels_read makes the checks of read_wav_block_into for frames
// [start_frame, start_frame + frame_count) of every data channel; then read_wav_channels_into
// reads the frames of any part of that range, on any thread, data channel c's into channels[c]
// on, through `staging` (room for at least one frame; empty: room of its own).
Result<void> check_wav_channels_read(const OpenedWavFile& opened, const WavProbe& probe, std::uint64_t start_frame,
                                     std::uint64_t frame_count);
Result<void> read_wav_channels_into(const OpenedWavFile& opened, const WavProbe& probe, std::uint64_t start_frame,
                                    std::uint64_t frame_count, std::span<float* const> channels,
                                    std::span<std::uint8_t> staging);

void write_json(JsonWriter& w, const WavBlock& block);
std::string wav_block_json(const WavBlock& block);

}  // namespace korvane::recorder
