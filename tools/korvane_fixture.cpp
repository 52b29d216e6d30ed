// korvane-fixture KIND PATH: writes a measurement file made by the test fixture writers, for the
// page tests (tests/e2e) and for trying the program by hand.
//   txv-spectrum   a TXV FFT file with one spectrum
//   txv-waveform   a TXV FFT file with one time waveform
#include <cstdio>
#include <string>

#include "fixtures/txv_writer.h"

int main(int argc, char** argv) {
  using namespace korvane::testing;
  const std::string kind = argc == 3 ? argv[1] : "";
  TxvFileSpec spec;
  if (kind == "txv-spectrum") {
    spec = txv_spectrum_spec();
  } else if (kind == "txv-waveform") {
    spec = txv_waveform_spec();
  } else {
    std::fprintf(stderr, "usage: korvane-fixture txv-spectrum|txv-waveform PATH\n");
    return 2;
  }
  std::printf("%s\n", write_txv_file(argv[2], spec).c_str());
  return 0;
}
