// Writes seed inputs for the recording pipeline's fuzz target into the folder given as argv[1]:
// recording cases (recording_case.h) of each kind of recording and analysis, with some noise.
#include <string>
#include <vector>

#include "fuzz_file.h"
#include "recording_case.h"

using korvane::fuzzing::RecordingCase;

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  const std::string dir = argv[1];
  const auto seed = [&](const std::string& name, RecordingCase c) {
    korvane::fuzzing::CaseWriter w;
    korvane::fuzzing::visit_fields(w, c);
    for (int i = 0; i < 64; ++i) w.bytes.push_back(static_cast<std::uint8_t>(i * 37));
    korvane::fuzzing::write_seed_file(dir, name, w.bytes);
  };
  seed("typical", {});  // two acceleration channels and a tachometer, 4096 frames at 25,600 Hz
  RecordingCase integrated;
  integrated.measure_modes = 0x0021;  // velocity and displacement channels
  integrated.high_pass_hz = 2;
  integrated.low_pass_hz = 5000;
  integrated.target = 1;      // "V"
  integrated.band_floor = 1;  // 10 Hz
  integrated.signals[0].noise = 40;
  seed("integrated", integrated);
  RecordingCase four;
  four.channels = 2;  // four data channels, so no tachometer
  four.flags = 1 | 8;
  four.target = 2;                       // "D"
  four.signals[1].odd[0] = {100, 1, 0};  // NaN
  four.signals[2].odd[0] = {200, 2, 0};  // +inf
  seed("four_channels", four);
  RecordingCase old;
  old.version = 4;  // 0x3F
  old.rate = 2;     // 1024 Hz
  old.koh_size = 20;
  old.pulse_jitter = 40;
  old.tacho_odd[0] = {300, 1, 0};
  old.cancel_at = 3;
  seed("old_version_cancelled", old);
  RecordingCase generic;
  generic.flags = 2 | 16;  // no "koh_" chunk, an odd chunk
  seed("generic", generic);
  RecordingCase cut;
  cut.damage = 1;
  cut.damage_value = 9000;
  cut.block_start = 3000;
  cut.block_selection = 2;
  cut.selected[1] = 1;
  seed("cut", cut);
  RecordingCase sized;
  sized.damage = 2;
  sized.damage_value = 0xFFFFFFF0u;
  sized.asa_block = 768;  // 1024 frames a block
  sized.asa_step = 0;
  seed("data_size", sized);
  return 0;
}
