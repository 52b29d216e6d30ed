// Any file probed as a WAV recording, then read block by block where it classifies as AVV-711:
// a probe and blocks (valid JSON) or a message text, never a crash, hang or unbounded allocation.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_file.h"
#include "fuzz_reply.h"
#include "recorder/wav_probe.h"
#include "recorder/wav_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = korvane::fuzzing::write_fuzz_file("m.wav", {data, size});
  using korvane::fuzzing::expect_reply;
  auto probe = korvane::recorder::probe_wav_file(path);
  expect_reply(probe, [](const auto& p) { return korvane::recorder::wav_probe_json(p); });
  if (probe.ok()) {
    const std::uint64_t frames = probe->sample_frames < 64 ? probe->sample_frames : 64;
    auto block = korvane::recorder::read_wav_block(path, *probe, 0, frames, std::nullopt, true);
    expect_reply(block, [](const auto& b) { return korvane::recorder::wav_block_json(b); });
  }
  return 0;
}
