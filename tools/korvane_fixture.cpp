// korvane-fixture KIND PATH: writes a measurement file made by the test fixture writers, for the
// page tests (tests/e2e) and for trying the program by hand.
//   txv-spectrum        a TXV FFT file with one spectrum
//   txv-waveform        a TXV FFT file with one time waveform
//   page-measurements   into the folder PATH, the measurements of the page tests and benchmarks:
//     pump/Pump-01_A.fft, pump/Pump-01_B.fft  one measurement of two files: spectra (dF 1.25 Hz) and
//                                             waveforms (4096 samples/s) of channels 1 and 2
//     single.fft                              one spectrum with peaks at 25, 50 and 75 Hz
//     markup/<img src=x onerror=…>.fft        a spectrum whose file name is markup
//     bench/Bench-01_{A,B,C,D}.fft            8 channels: 4 spectra of 12,800 lines and 4 waveforms
//                                             of 32,768 samples (drawn as 16,384 points)
//   avv711-wav          an AVV-711 recording of 4 s: 3 data channels of known sines, a tachometer
//   avv711-long         an AVV-711 recording of 2,000,000 frames with a run-up on the tachometer
//   avv711-harmonics    an AVV-711 recording of 10 s with harmonic and sideband families
//   avv711-empty        an AVV-711 recording without frames
//   generic-wav         a float WAV without the AVV-711 "koh_" chunk
//   (the recordings of fixtures/page_recordings.h)
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fixtures/page_recordings.h"
#include "fixtures/txv_writer.h"

namespace {

using namespace korvane::testing;

// Spectrum lines: a small floor with peaks at lines 20, 40 and 60 (25, 50, 75 Hz at dF 1.25).
std::vector<float> spectrum_values(std::size_t values, float scale) {
  std::vector<float> v = txv_spectrum_values(values, 20, 2.5f * scale);
  for (auto [line, amplitude] : {std::pair{40u, 1.2f}, std::pair{60u, 0.6f}}) {
    if (line + 1 < values) v[line + 1] += amplitude * scale;
  }
  return v;
}

// Spectra (FFT, dF 1.25 Hz) of the given physical channels.
TxvFileSpec spectra(std::vector<unsigned> channels, std::uint8_t pwr2) {
  TxvFileSpec s;
  s.pwr2 = pwr2;
  s.extendedMapping = true;
  s.configurations[0].amplitudeMode = 1;
  s.configurations[1] = s.configurations[0];
  for (std::size_t i = 0; i < channels.size(); ++i) {
    const auto ch = static_cast<std::uint16_t>(channels[i] - 1);
    s.buffers.push_back(txv_fft_buffer(spectrum_values(s.fft_bytes() / 4, 1.0f + 0.25f * ch), static_cast<std::uint8_t>(i), ch));
  }
  return s;
}

// Time waveforms (float32 samples at 4096 samples per second) of the given physical channels.
TxvFileSpec waveforms(std::vector<unsigned> channels, std::uint8_t pwr2) {
  TxvFileSpec s;
  s.pwr2 = pwr2;
  s.dF = 1.0f / 4096.0f;
  s.extendedMapping = true;
  s.configurations[0].msrfunc = 0;
  s.configurations[0].amplitudeMode = 1;
  s.configurations[1] = s.configurations[0];
  for (std::size_t i = 0; i < channels.size(); ++i) {
    const auto ch = static_cast<std::uint16_t>(channels[i] - 1);
    const double cycles = static_cast<double>(s.samples()) / 4096.0 * (25.0 + 25.0 * ch);
    s.buffers.push_back(txv_float32_buffer(txv_sine(s.samples(), 1.0 + 0.5 * ch, cycles), static_cast<std::uint8_t>(i), ch));
  }
  return s;
}

// The largest channels a TXV file can hold: in the C911 layout (pwr2 15) a spectrum of 12,800 lines
// and a float32 waveform of 32,768 samples, whose size follows the measurement (the 16-bit size
// words cannot hold it). The reader draws the waveform as 16,384 points.
TxvFileSpec large_spectrum_and_waveform(unsigned channel) {
  TxvFileSpec s = spectra({channel}, 15);
  s.c911 = true;
  s.configurations[1].msrfunc = 0;
  const auto ch = static_cast<std::uint16_t>(channel - 1);
  s.buffers.push_back(txv_float32_buffer(txv_sine(s.samples(), 1.0 + 0.5 * ch, 400.0 + 100.0 * ch), 1, ch));
  return s;
}

TxvFileSpec single_spectrum() {
  TxvFileSpec s;
  s.pwr2 = 10;
  s.configurations[0].amplitudeMode = 1;
  s.buffers.push_back(txv_fft_buffer(spectrum_values(s.fft_bytes() / 4, 1.0f)));
  return s;
}


// The measurements that the page tests and the page benchmarks open, written into `root`.
void write_page_measurements(const std::filesystem::path& root) {
  for (const char* sub : {"pump", "markup", "bench"}) std::filesystem::create_directories(root / sub);
  const TxvPackedTime time = pack_txv_time({2024, 3, 5, 14, 7, 9});
  write_txv_set(root / "pump", 5150, time, {{"Pump-01_A.fft", spectra({1, 2}, 10)}, {"Pump-01_B.fft", waveforms({1, 2}, 10)}});
  write_txv_set(root, 5151, time, {{"single.fft", single_spectrum()}});
  write_txv_set(root / "markup", 5152, time, {{"<img src=x onerror=alert(1)>.fft", single_spectrum()}});
  write_txv_set(root / "bench", 5153, time,
                {{"Bench-01_A.fft", large_spectrum_and_waveform(1)}, {"Bench-01_B.fft", large_spectrum_and_waveform(2)},
                 {"Bench-01_C.fft", large_spectrum_and_waveform(3)}, {"Bench-01_D.fft", large_spectrum_and_waveform(4)}});
}

}  // namespace

int main(int argc, char** argv) {
  using namespace korvane::testing;
  const std::string kind = argc == 3 ? argv[1] : "";
  std::optional<bool> recording;
  if (kind == "avv711-wav") recording = write_bytes(argv[2], pump_run_recording().bytes());
  if (kind == "avv711-long") recording = write_run_up(argv[2]);
  if (kind == "avv711-harmonics") recording = write_bytes(argv[2], harmonic_recording().bytes());
  if (kind == "avv711-empty") recording = write_bytes(argv[2], empty_recording().bytes());
  if (kind == "generic-wav") recording = write_bytes(argv[2], plain_recording().bytes());
  if (recording) {
    if (!*recording) {
      std::fprintf(stderr, "cannot write %s\n", argv[2]);
      return 1;
    }
    std::printf("%s\n", argv[2]);
    return 0;
  }
  TxvFileSpec spec;
  if (kind == "txv-spectrum") {
    spec = txv_spectrum_spec();
  } else if (kind == "txv-waveform") {
    spec = txv_waveform_spec();
  } else if (kind == "page-measurements") {
    try {
      write_page_measurements(argv[2]);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      return 1;
    }
    std::printf("%s\n", argv[2]);
    return 0;
  } else {
    std::fprintf(stderr, "usage: korvane-fixture txv-spectrum|txv-waveform|page-measurements|avv711-wav|avv711-long|"
                 "avv711-harmonics|avv711-empty|"
                 "generic-wav PATH\n");
    return 2;
  }
  std::printf("%s\n", write_txv_file(argv[2], spec).c_str());
  return 0;
}
