// Writes seed recordings for the probe's fuzz target into the folder given as argv[1].
#include <string>
#include <vector>

#include "fixtures/wav_writer.h"
#include "fuzz_file.h"

using namespace korvane::testing;
using korvane::fuzzing::write_seed_file;

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  const std::string dir = argv[1];
  for (int version : {0x3F, 0x40, 0x42, 0x43, 0x44}) {
    Recording r;
    // Both channels, the tachometer and the "fact" count below use 16 frames; change them together
    // to keep the file consistent.
    r.channels = {sine(16, 25600.0, 1600.0, 1.0), sine(16, 25600.0, 800.0, 2.0)};
    r.tacho = tacho_pulses(16, regular_positions(16, 1.5, 5.0));
    r.koh->version = static_cast<std::uint8_t>(version);
    r.koh->measure_modes = 0x0021;
    r.fact_frames = 16;
    r.extra_chunks.push_back({"LIST", {1, 2, 3}});
    // The version is written in decimal: 0x3F gives avv711_v63.wav and 0x44 gives avv711_v68.wav.
    write_seed_file(dir, "avv711_v" + std::to_string(version) + ".wav", r.bytes());
  }
  Recording generic;
  generic.channels = {sine(8, 25600.0, 100.0, 1.0)};
  generic.koh.reset();
  write_seed_file(dir, "generic.wav", generic.bytes());
  FmtChunk pcm;
  // Format code 1 is integer PCM, here paired with a default "koh_" chunk, a mix the recordings
  // above do not cover.
  pcm.audio_format = 1;
  pcm.bits_per_sample = 16;
  write_seed_file(dir, "pcm_koh.wav", WavFile().fmt(pcm).koh({}).data(std::vector<std::uint8_t>(16, 0)).bytes());
  return 0;
}
