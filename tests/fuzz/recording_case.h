// The input of the recording pipeline's fuzz target, as a structure: an AVV-711 recording (its
// layout, its "koh_" fields, its signals and odd samples, the damage done to its file) and what is
// asked of it (a block read, RPM, statistics, A/V/D statistics, an ASA run). The fields are read
// from the input's bytes in turn, little-endian, and read as 0 once the bytes run out, so that an
// empty input is a typical recording with a typical analysis; the bytes after the fields are the
// signals' noise. The seed program writes cases field by field through the same list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace korvane::fuzzing {

// One sample set to an odd value: `kind` 0 none, then NaN, +inf, -inf, ±3e38, the least
// subnormal, 0, or the float `raw`.
struct OddSample {
  std::uint16_t position = 0;  // frame, modulo the frames
  std::uint8_t kind = 0;
  std::uint32_t raw = 0;
};

struct RecordingCase {
  // The recording.
  std::uint8_t channels = 0;  // data channels: 1 + (channels + 1) % 5, so 0 gives 2
  // Bit 0: no tachometer; 1: no "koh_" chunk; 2: the "koh_" options as written, not matched to
  // the channels; 3: a "fact" chunk; 4: an odd-sized chunk before the data.
  std::uint8_t flags = 0;
  std::uint8_t rate = 0;  // 25600, 51200, 1024, 8000, 12800 Hz, or `raw_rate`
  std::uint32_t raw_rate = 0;
  std::uint8_t version = 0;  // 0x44, 0x43, 0x42, 0x40, 0x3F, 0x45, 0, or `raw_version`
  std::uint8_t raw_version = 0;
  std::uint16_t measure_modes = 0, input_types = 0, high_pass_hz = 0, low_pass_hz = 0, options = 0;
  std::uint8_t exact_rate = 0;  // the rate, 1.0001 times it, NaN, 0, or the float `raw_exact_rate`
  std::uint32_t raw_exact_rate = 0;
  std::uint8_t koh_size = 0;  // 0: as the version has it; else that many bytes
  std::uint16_t frames = 0;   // (frames + 4096) % 6001
  struct Signal {
    std::uint8_t tone = 0;      // a sine at rate × (tone + 13) / 600
    std::int8_t amplitude = 0;  // 2^(amplitude / 8)
    std::uint8_t noise = 0;     // noise / 256 of the amplitude, from the bytes after the fields
    OddSample odd[3];
  };
  Signal signals[4];
  std::uint16_t pulse_period = 0;  // frames between tachometer pulses: 16 + (period + 1008) % 4000
  std::uint8_t pulse_jitter = 0;   // up to jitter / 16 frames off, by turns
  OddSample tacho_odd[3];
  // The file: 0 as written; 1 cut to `damage_value` bytes; 2 the data chunk's size given as
  // `damage_value`; 3 the RIFF size given as `damage_value`; 4 `damage_value` % 64 bytes after it.
  std::uint8_t damage = 0;
  std::uint32_t damage_value = 0;

  // The requests.
  std::uint16_t block_start = 0, block_count = 0;  // count: (block_count + 64) % 8192
  std::uint8_t block_selection = 0;                // every data channel, none, or the channels `selected`
  std::uint8_t selected[3] = {};
  std::uint8_t no_tacho_in_block = 0;
  std::uint8_t pulses_per_revolution = 0;                   // 0 gives 1; else one less
  std::uint16_t statistics_block = 0, statistics_step = 0;  // 1 + (value + 255 or 127) % 4096
  std::uint8_t integration_floor = 0;                       // 1, 0, -1, 10 Hz, NaN, inf, or `raw_integration_floor`
  double raw_integration_floor = 0;
  std::uint16_t asa_block = 0, asa_step = 0;                 // (value + 256 or 128) % 4100
  std::uint8_t target = 0;                                   // "A", "V", "D", "", "a"
  std::uint8_t band_low = 0, band_high = 0, band_floor = 0;  // see band_value
  double raw_band[3] = {};
  std::uint8_t cancel_at = 0;  // 0: never; else the ASA run is cancelled at that progress message
};

template <typename Io>
void visit_fields(Io& io, RecordingCase& c) {
  const auto odd = [&](OddSample& o) {
    io(o.position);
    io(o.kind);
    io(o.raw);
  };
  io(c.channels);
  io(c.flags);
  io(c.rate);
  io(c.raw_rate);
  io(c.version);
  io(c.raw_version);
  io(c.measure_modes);
  io(c.input_types);
  io(c.high_pass_hz);
  io(c.low_pass_hz);
  io(c.options);
  io(c.exact_rate);
  io(c.raw_exact_rate);
  io(c.koh_size);
  io(c.frames);
  for (auto& s : c.signals) {
    io(s.tone);
    io(s.amplitude);
    io(s.noise);
    for (auto& o : s.odd) odd(o);
  }
  io(c.pulse_period);
  io(c.pulse_jitter);
  for (auto& o : c.tacho_odd) odd(o);
  io(c.damage);
  io(c.damage_value);
  io(c.block_start);
  io(c.block_count);
  io(c.block_selection);
  for (auto& s : c.selected) io(s);
  io(c.no_tacho_in_block);
  io(c.pulses_per_revolution);
  io(c.statistics_block);
  io(c.statistics_step);
  io(c.integration_floor);
  io(c.raw_integration_floor);
  io(c.asa_block);
  io(c.asa_step);
  io(c.target);
  io(c.band_low);
  io(c.band_high);
  io(c.band_floor);
  for (auto& b : c.raw_band) io(b);
  io(c.cancel_at);
}

// Reads the fields in turn; `rest` is what follows them.
struct CaseReader {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
  template <typename T>
  void operator()(T& v) {
    unsigned char raw[sizeof(T)] = {};
    for (std::size_t i = 0; i < sizeof(T) && at < bytes.size(); ++i) raw[i] = bytes[at++];
    std::memcpy(&v, raw, sizeof(T));
  }
  std::span<const std::uint8_t> rest() const { return bytes.subspan(at); }
};

// Writes the fields in turn.
struct CaseWriter {
  std::vector<std::uint8_t> bytes;
  template <typename T>
  void operator()(T& v) {
    unsigned char raw[sizeof(T)];
    std::memcpy(raw, &v, sizeof(T));
    bytes.insert(bytes.end(), raw, raw + sizeof(T));
  }
};

}  // namespace korvane::fuzzing
