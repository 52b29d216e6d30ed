// Writes TXV seed files for the parse fuzzer into the folder given as argv[1]: both byte orders,
// standard and C911 headers, prefixes, footers, FFT, float32 and int16 buffers.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/txv_writer.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  using namespace korvane::testing;
  const std::filesystem::path dir = argv[1];
  std::vector<std::pair<std::string, TxvFileSpec>> seeds;
  seeds.emplace_back("spectrum", txv_spectrum_spec());
  seeds.emplace_back("waveform", txv_waveform_spec());
  seeds.emplace_back("two-channels", txv_channels_spec({1, 3}));
  {
    TxvFileSpec s = txv_spectrum_spec();
    s.byteOrder = TxvByteOrder::big;
    s.c911 = true;
    s.prefix.assign(16, 0x11);
    s.footer.assign(12, 0x22);
    seeds.emplace_back("c911-big-prefix-footer", s);
  }
  {
    TxvFileSpec s = txv_waveform_spec();
    s.pwr2 = 6;
    s.buffers[0] = txv_int16_buffer(txv_sine16(64, 500, 2));
    s.c911 = true;
    seeds.emplace_back("c911-int16", s);
  }
  {
    TxvFileSpec s = txv_spectrum_spec();
    s.configurations[1].msrfunc = 0;
    s.pwr2 = 6;
    s.buffers[0].values.resize(25);
    s.buffers.push_back(txv_float32_buffer(txv_sine(64, 1, 1), 1, 1));
    s.extendedMapping = true;
    seeds.emplace_back("spectrum-and-waveform", s);
  }
  for (const auto& [name, desc] : seeds) write_txv_file(dir / (name + ".fft"), desc);
  return 0;
}
