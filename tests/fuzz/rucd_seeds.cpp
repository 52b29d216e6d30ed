// Seeds for rucd_fuzz: RUCD tables of one to three channels with WAV headers, with and without
// a "koh_" chunk, each prefixed by the CSV part's length.
#include <string>
#include <vector>

#include "fixtures/rucd_csv_writer.h"
#include "fixtures/wav_writer.h"
#include "fuzz_file.h"

using namespace korvane::testing;

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  int n = 0;
  for (std::size_t channels = 1; channels <= 3; ++channels) {
    for (bool koh : {false, true}) {
      const std::string csv = rucd_csv_text({channels, 4, channels == 2 ? ',' : ';', true, koh ? "\r\n" : "\n"});
      FmtChunk fmt;
      fmt.channels = static_cast<std::uint16_t>(channels + (koh ? 1 : 0));
      WavFile wav;
      wav.fmt(fmt);
      if (koh) {
        KohChunk k;
        k.options = 0x0101;
        wav.koh(k);
      }
      wav.chunk("LIST", {1, 2, 3}).data(std::vector<std::uint8_t>(4u * fmt.channels, 0));
      std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(csv.size() & 0xFF),
                                      static_cast<std::uint8_t>(csv.size() >> 8)};
      bytes.insert(bytes.end(), csv.begin(), csv.end());
      const auto w = wav.bytes();
      bytes.insert(bytes.end(), w.begin(), w.end());
      korvane::fuzzing::write_seed_file(argv[1], "seed" + std::to_string(n++), bytes);
    }
  }
  return 0;
}
