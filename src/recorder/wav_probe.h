// WAV probe and classification: walks the RIFF/WAVE chunks of a file, checks its format chunk,
// parses the AVV-711 "koh_" chunk and returns a `WavProbe` (classification, format fields, data
// chunk location, duration, AVV-711 metadata, warnings). Every later read of a recording starts
// from a probe. Also: the measure-mode and input-type code tables, the little-endian field
// readers of chunk bodies, and exact positional reads of an open file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_read.h"
#include "core/json_writer.h"
#include "core/result.h"

namespace korvane::recorder {

enum class WavClassification { Avv711Vibration = 0, GenericWav = 1, UnsupportedWav = 2 };
std::string_view classification_text(WavClassification c);

inline constexpr std::string_view kTachoEncoding =
    "pulse when value > 0.5; fractional sample time = index + (value - 0.8) * 10";

struct VibrationMetadata {
  std::uint8_t koh_version = 0;
  std::uint16_t options = 0;
  std::uint16_t data_channels = 0;
  bool has_tacho = false;
  std::optional<std::uint16_t> tacho_channel_index;
  double sample_rate_hz = 0.0;
  double high_pass_hz = 0.0;
  double low_pass_hz = 0.0;
  std::optional<std::uint16_t> firmware_version;
  std::vector<std::uint8_t> measure_mode_codes;
  std::vector<std::string> measure_mode_labels;
  std::vector<std::uint8_t> input_type_codes;
  std::vector<std::string> input_type_labels;
  bool samples_are_calibrated = true;
};

struct WavProbe {
  WavClassification classification = WavClassification::UnsupportedWav;
  std::uint64_t file_size_bytes = 0;
  std::uint16_t audio_format = 0;
  std::uint16_t bits_per_sample = 0;
  std::uint16_t channels_total = 0;
  std::uint32_t sample_rate_header_hz = 0;
  std::uint32_t byte_rate = 0;
  std::uint16_t block_align = 0;
  std::uint64_t data_offset = 0;
  std::uint64_t data_size_bytes = 0;
  std::uint64_t sample_frames = 0;
  double duration_seconds = 0.0;
  std::optional<std::uint32_t> fact_sample_frames;
  std::optional<VibrationMetadata> vibration;
  std::vector<std::string> warnings;
};

// Opens `path` read-only, probes it and closes it. "Cannot open WAV file: {}" when it cannot be
// opened.
Result<WavProbe> probe_wav_file(const std::string& path);
// Probes a file that the caller holds open.
Result<WavProbe> probe_open_wav(const ReadFile& file);

// Little-endian fields of a chunk body: "Truncated WAV field (u16)" / "(u32)" when out of range.
Result<std::uint16_t> read_wav_field_u16(std::span<const std::uint8_t> body, std::size_t offset);
Result<std::uint32_t> read_wav_field_u32(std::span<const std::uint8_t> body, std::size_t offset);

std::vector<std::uint8_t> unpack_measure_mode_codes(std::optional<std::uint16_t> word, std::uint8_t default_code,
                                                    std::uint16_t data_channels);
std::vector<std::uint8_t> unpack_input_type_codes(std::optional<std::uint16_t> word, std::uint16_t data_channels);
std::string_view measure_mode_label(std::uint8_t code);
std::string_view input_type_label(std::uint8_t code);
std::vector<std::string> measure_mode_labels(std::span<const std::uint8_t> codes);
std::vector<std::string> input_type_labels(std::span<const std::uint8_t> codes);

void write_json(JsonWriter& w, const WavProbe& probe);
std::string wav_probe_json(const WavProbe& probe);

// Reads exactly `n` bytes at `offset`: the os error text, or "failed to fill whole buffer" when
// the file ends first.
Result<void> read_exact_at(const ReadFile& file, std::uint64_t offset, void* buf, std::size_t n);

}  // namespace korvane::recorder
