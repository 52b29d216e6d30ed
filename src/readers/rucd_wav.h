// The header facts of a RUCD pair's WAV recording: the "fmt " fields, the size of the "data"
// chunk and the instrument's "koh_" chunk (options word with the RPM-channel flag and the
// integrator mode, version byte, high-pass and low-pass corners). Chunks are visited by seeking
// from header to header; the sample data is never read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/json_writer.h"
#include "core/result.h"

namespace korvane::readers {

// What the "koh_" chunk tells; present or absent as a whole.
struct RucdKohFields {
  std::uint8_t customVersion = 0;
  std::uint16_t opts1 = 0;
  bool addRpm = false;              // bit 0 of opts1: the last channel is the RPM channel
  std::uint8_t integratorMode = 0;  // bits 8 to 10 of opts1
  std::uint16_t hpfHz = 0;
  std::uint16_t lpfHz = 0;
};

struct RucdWavMetadata {
  std::uint16_t audioFormat = 0;
  std::uint16_t numChannels = 0;
  std::uint32_t sampleRate = 0;
  std::uint16_t bitDepth = 0;
  std::uint32_t byteRate = 0;
  std::uint32_t dataBytes = 0;
  double durationSeconds = 0;  // dataBytes / byteRate, 0 when byteRate is 0
  std::optional<RucdKohFields> koh;
};

Result<RucdWavMetadata> parse_rucd_wav(const std::string& path);

void write_json(JsonWriter& w, const RucdWavMetadata& m);

}  // namespace korvane::readers
