// A recording built from the input's structure (recording_case.h) through the whole recording
// pipeline: probe, block read, tachometer RPM, block statistics, A/V/D statistics and the ASA run
// to its result document: each reply a result (valid JSON) or a message text, never a crash, hang
// or unbounded allocation.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "commands/wire/asa_wire.h"
#include "fixtures/wav_writer.h"
#include "fuzz_file.h"
#include "fuzz_reply.h"
#include "recorder/asa/asa_pipeline.h"
#include "recorder/block_statistics.h"
#include "recorder/tacho_processing.h"
#include "recorder/wav_probe.h"
#include "recorder/wav_reader.h"
#include "recording_case.h"

namespace {

using korvane::fuzzing::OddSample;
using korvane::fuzzing::RecordingCase;

// Copies the bits instead of converting the number, so that any 32-bit pattern can come out, NaNs
// and subnormals included.
float bits_float(std::uint32_t raw) {
  float f;
  std::memcpy(&f, &raw, sizeof f);
  return f;
}

// Overwrites one sample in place. The test for an empty signal must come first, because the
// position is taken modulo the signal's length.
void set_odd(std::vector<float>& samples, const OddSample& o) {
  if (o.kind == 0 || samples.empty()) return;
  constexpr float kOdd[] = {std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            3e38f,
                            -3e38f,
                            std::numeric_limits<float>::denorm_min(),
                            0.0f};
  // Seven table values and one slot for `raw` make a cycle of eight: kind 1 gives NaN, 7 gives 0,
  // 8 gives the raw float and 9 gives NaN again.
  const std::size_t k = (o.kind - 1u) % (std::size(kOdd) + 1);
  samples[o.position % samples.size()] = k < std::size(kOdd) ? kOdd[k] : bits_float(o.raw);
}

// Maps a choice byte onto eight fixed values and then `raw`, in a cycle of nine: 0 gives 0.0, 1
// gives 10.0, 8 gives `raw`, 9 gives 0.0 again.
double band_value(std::uint8_t choice, double raw) {
  constexpr double kValues[] = {0.0,
                                10.0,
                                100.0,
                                1000.0,
                                -1.0,
                                std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::infinity(),
                                1e308};
  const std::size_t k = choice % (std::size(kValues) + 1);
  return k < std::size(kValues) ? kValues[k] : raw;
}

// Depends on its arguments alone, so the same input builds the same recording each time. Odd
// samples are set after the tone and noise are computed, which keeps them from being overwritten.
korvane::testing::Recording build_recording(const RecordingCase& c, std::span<const std::uint8_t> noise) {
  using namespace korvane::testing;
  Recording r;
  constexpr std::uint32_t kRates[] = {25600, 51200, 1024, 8000, 12800};
  r.sample_rate = c.rate % 6 < 5 ? kRates[c.rate % 6] : c.raw_rate;
  // Stands in for a raw rate of 0 in the arithmetic below, where dividing by 0 would turn each
  // sample into NaN. The recording itself keeps the rate of 0.
  const double rate = r.sample_rate > 0 ? r.sample_rate : 1.0;
  if (c.flags & 2) {
    r.koh.reset();
  } else {
    KohChunk& k = *r.koh;
    constexpr std::uint8_t kVersions[] = {0x44, 0x43, 0x42, 0x40, 0x3F, 0x45, 0};
    k.version = c.version % 8 < 7 ? kVersions[c.version % 8] : c.raw_version;
    k.measure_modes = c.measure_modes;
    k.input_types = c.input_types;
    k.high_pass_hz = c.high_pass_hz;
    k.low_pass_hz = c.low_pass_hz;
    k.options = c.options;
    const float exact[] = {static_cast<float>(rate), static_cast<float>(rate * 1.0001),
                           std::numeric_limits<float>::quiet_NaN(), 0.0f, bits_float(c.raw_exact_rate)};
    k.exact_rate_hz = exact[c.exact_rate % 5];
    if (c.koh_size) k.size = c.koh_size;
  }
  r.keep_koh_options = c.flags & 4;
  // From 0 to 6000 frames: a field of 0 gives 4096, and 1905 gives an empty recording.
  const std::size_t frames = (c.frames + 4096u) % 6001u;
  const int channels = 1 + (c.channels + 1) % 5;
  // Runs on across the channels, so that each continues in the noise bytes where the one before it
  // stopped.
  std::size_t next_noise = 0;
  for (int ch = 0; ch < channels; ++ch) {
    // There are four signals for up to five channels, so the fifth takes the tone, amplitude and
    // odd samples of the first again.
    const RecordingCase::Signal& s = c.signals[ch % 4];
    const double amplitude = std::exp2(s.amplitude / 8.0);
    // Stays below half the rate: tone 255 gives 268 / 600, about 0.447 of it. Tone 0 at 25600 Hz
    // gives about 555 Hz.
    const double hz = rate * (s.tone + 13.0) / 600.0;
    std::vector<float> x(frames);
    for (std::size_t i = 0; i < frames; ++i) {
      double v = amplitude * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate);
      // Without noise bytes the modulo would divide by zero. Each byte is read as signed, giving
      // -1 to just under 1, and the bytes repeat once used up.
      if (!noise.empty())
        v += amplitude * (s.noise / 256.0) * (static_cast<std::int8_t>(noise[next_noise++ % noise.size()]) / 128.0);
      x[i] = static_cast<float>(v);
    }
    for (const OddSample& o : s.odd) set_odd(x, o);
    r.channels.push_back(std::move(x));
  }
  if (!(c.flags & 1)) {
    const double period = 16.0 + (c.pulse_period + 1008u) % 4000u;
    std::vector<double> positions = regular_positions(frames, 1.5, period);
    // Even-numbered pulses move earlier and odd-numbered ones later. Jitter 40 moves each by 2.5
    // frames, so the gaps grow and shrink by 5 frames in turn.
    for (std::size_t i = 0; i < positions.size(); ++i) positions[i] += (i % 2 ? 1.0 : -1.0) * c.pulse_jitter / 16.0;
    std::vector<float> tacho = tacho_pulses(frames, positions);
    for (const OddSample& o : c.tacho_odd) set_odd(tacho, o);
    r.tacho = std::move(tacho);
  }
  if (c.flags & 8) r.fact_frames = static_cast<std::uint32_t>(frames);
  if (c.flags & 16) r.extra_chunks.push_back({"LIST", {1, 2, 3}});
  return r;
}

// Damage 2 and 1 change the finished bytes, while 3 and 4 are set on the file object and so must
// come before its bytes are made.
std::vector<std::uint8_t> file_bytes(const RecordingCase& c, const korvane::testing::Recording& r) {
  korvane::testing::WavFile file = r.file();
  switch (c.damage % 5) {
    case 2: {
      // The data chunk is the last one: written again with the size given.
      std::vector<std::uint8_t> bytes = file.bytes();
      // A chunk's size field is the four bytes just before its data.
      const std::size_t at = static_cast<std::size_t>(r.data_offset()) - 4;
      std::memcpy(bytes.data() + at, &c.damage_value, 4);
      return bytes;
    }
    case 3: file.riff_size(c.damage_value); break;
    case 4: file.trailing(std::vector<std::uint8_t>(c.damage_value % 64, 0x5A)); break;
    default: break;
  }
  std::vector<std::uint8_t> bytes = file.bytes();
  // The modulo makes the cut file shorter than the whole one in every case, down to no bytes at
  // all.
  if (c.damage % 5 == 1 && !bytes.empty()) bytes.resize(c.damage_value % bytes.size());
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvane;
  using namespace korvane::recorder;
  RecordingCase c;
  fuzzing::CaseReader reader{{data, size}};
  fuzzing::visit_fields(reader, c);
  // The noise is what the reader has not yet consumed, so the fields must be visited before rest()
  // is called.
  const testing::Recording recording = build_recording(c, reader.rest());
  const std::string path = fuzzing::write_fuzz_file("r.wav", file_bytes(c, recording));

  using fuzzing::expect_reply;
  auto probe = probe_wav_file(path);
  expect_reply(probe, [](const auto& p) { return wav_probe_json(p); });
  if (!probe.ok()) return 0;
  // Taken from the probe and not from the case, since damage to the file can make the two differ.
  const std::uint64_t frames = probe->sample_frames;

  std::optional<std::vector<std::uint16_t>> selection;
  // An empty list is not the same as no list: choice 0 leaves the optional unset, 1 sets it to no
  // channels, and 2 passes three numbers that may repeat or exceed the channels present.
  if (c.block_selection % 3 == 1) selection.emplace();
  if (c.block_selection % 3 == 2) selection.emplace(std::begin(c.selected), std::end(c.selected));
  auto block =
      read_wav_block(path, *probe, c.block_start, (c.block_count + 64u) % 8192u, selection, !c.no_tacho_in_block);
  expect_reply(block, [](const auto& b) { return wav_block_json(b); });

  // A field of 1 gives 0 pulses per revolution, so that value reaches the readers too.
  const std::uint32_t ppr = c.pulses_per_revolution == 0 ? 1 : c.pulses_per_revolution - 1u;
  auto rpm = read_tacho_rpm(path, ppr, true);
  expect_reply(rpm, [](const auto& r) { return rpm_result_json(r); });

  // At most 64 blocks a pass, so that one input stays quick.
  const auto step_for = [&](std::uint64_t block_frames, std::uint64_t step) {
    return std::max<std::uint64_t>(step, (frames > block_frames ? frames - block_frames : 0) / 64);
  };
  const std::uint64_t block_frames = 1 + (c.statistics_block + 255u) % 4096u;
  const std::uint64_t step = step_for(block_frames, 1 + (c.statistics_step + 127u) % 4096u);
  auto table = read_block_statistics(path, block_frames, step, ppr);
  expect_reply(table, [](const auto& t) { return block_statistics_table_json(t); });
  constexpr double kFloors[] = {
      1.0, 0.0, -1.0, 10.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()};
  const std::size_t floor_choice = c.integration_floor % (std::size(kFloors) + 1);
  const double floor = floor_choice < std::size(kFloors) ? kFloors[floor_choice] : c.raw_integration_floor;
  // Nothing here sets this cancel flag, and the callback accepts each message, so this run is not
  // cancelled from here.
  StatisticsProgressContext statistics{make_cancel_flag(), ProgressThrottle(),
                                       [](std::string) -> Result<void> { return {}; }};
  auto avd_table = read_avd_block_statistics(path, block_frames, step, ppr, floor, statistics);
  expect_reply(avd_table, [](const auto& t) { return block_statistics_table_json(t); });

  asa::AsaRequest request;
  request.file_path = path;
  // Unlike the statistics' block, this can be 0, with a field of 3844.
  request.block_frames = (c.asa_block + 256u) % 4100u;
  request.step_frames = step_for(request.block_frames, (c.asa_step + 128u) % 4100u);
  constexpr const char* kTargets[] = {"A", "V", "D", "", "a"};
  request.target = kTargets[c.target % 5];
  request.band_low_hz = band_value(c.band_low, c.raw_band[0]);
  request.band_high_hz = band_value(c.band_high, c.raw_band[1]);
  request.integration_floor_hz = band_value(c.band_floor, c.raw_band[2]);
  std::atomic<bool> cancelled{false};
  int messages = 0;
  asa::AsaProgressContext ctx;
  if (c.cancel_at) {
    ctx.cancel = &cancelled;
    // Returns success even when it sets the flag, so the run learns of the cancellation through
    // the flag and not through a failed callback. If fewer messages come than `cancel_at`, the
    // flag stays unset.
    ctx.callback = [&](const asa::AsaProgressUpdate&) -> Result<void> {
      if (++messages == c.cancel_at) cancelled = true;
      return {};
    };
  }
  auto presentation = asa::run_asa_presentation(request, ctx);
  // The result is moved into the JSON writer, so it must not be used after this.
  expect_reply(presentation, [](auto& p) { return asa::asa_presentation_json(std::move(p)); });
  return 0;
}
