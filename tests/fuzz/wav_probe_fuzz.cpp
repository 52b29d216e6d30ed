// Any file probed as a WAV recording, then read block by block where it classifies as AVV-711:
// a probe or a message, never a crash, hang or unbounded allocation.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "recorder/wav_probe.h"
#include "recorder/wav_reader.h"

namespace {
const std::string& scratch_path() {
  static const std::string path = "/tmp/korvane-wav-fuzz-" + std::to_string(::getpid()) + ".wav";
  return path;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& path = scratch_path();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  auto probe = korvane::recorder::probe_wav_file(path);
  if (probe.ok()) {
    (void)korvane::recorder::serialize_wav_probe(*probe);
    const std::uint64_t frames = probe->sample_frames < 64 ? probe->sample_frames : 64;
    auto block = korvane::recorder::read_wav_block(path, *probe, 0, frames, std::nullopt, true);
    if (block.ok()) (void)korvane::recorder::serialize_wav_block(*block);
  }
  ::unlink(path.c_str());
  return 0;
}
