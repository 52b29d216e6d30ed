// Writes the TXV measurements that the page tests and the page benchmarks open, into the folder
// given as the first argument:
//   pump/Pump-01_A.fft, pump/Pump-01_B.fft  one measurement of two files: spectra (dF 1.25 Hz) and
//                                           waveforms (4096 samples/s) of channels 1 and 2
//   single.fft                              one spectrum with peaks at 25, 50 and 75 Hz
//   markup/<img src=x onerror=…>.fft        a spectrum whose file name is markup
//   bench/Bench-01_{A,B,C,D}.fft            8 channels: 4 spectra of 12,800 lines and 4 waveforms
//                                           of 32,768 samples (drawn as 16,384 points)
//   compare/                                files of every kind the comparison lists, 0 … 500 Hz:
//     Old-795M.fft                          795M107B, one unnamed velocity spectrum (mm/s), peak 30 Hz
//     plain-spectrum.csv                    two columns, no quantity or unit, peaks at 40 and 80 Hz
//     Run-CI.atfx, Run-CI.dat               Crystal Instruments autopower spectrum in g, peak 60 Hz
//     rucd-run.csv                          a run-up table: no spectrum to compare
//     broken.fft                            neither TXV nor 795M107B

#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "fixtures/ci_fixtures.h"
#include "fixtures/legacy_795m_writer.h"
#include "fixtures/rucd_csv_writer.h"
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

// A comparison spectrum of 400 lines at 1.25 Hz: a small floor and a peak of height `peak` at
// `peakHz` with its second harmonic at half that height.
constexpr std::size_t kCompareLines = 400;
constexpr double kCompareDf = 1.25;

double compare_amplitude(std::size_t line, double peakHz, double peak) {
  const double f = static_cast<double>(line) * kCompareDf;
  double v = 0.02 + 0.01 * std::cos(f / 37.0);
  for (auto [h, a] : {std::pair{1.0, peak}, std::pair{2.0, peak / 2}}) {
    const double d = (f - h * peakHz) / kCompareDf;
    v += a * std::exp(-d * d);
  }
  return v;
}

void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void write_text(const std::filesystem::path& path, const std::string& text) {
  write_bytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

void write_comparison_files(const std::filesystem::path& dir) {
  Legacy795mFile legacy;
  legacy.measurementMode = 1;  // velocity
  legacy.upperFrequency = static_cast<float>(kCompareLines * kCompareDf);
  legacy.lines.clear();
  for (std::size_t i = 0; i < kCompareLines; ++i) legacy.lines.push_back(static_cast<float>(compare_amplitude(i, 30, 1.8)));
  legacy.storedRms = 1.6f;
  write_bytes(dir / "Old-795M.fft", legacy_795m_bytes(legacy));

  std::string csv = "Frequency;Amplitude\n";
  for (std::size_t i = 0; i < kCompareLines; ++i) {
    csv += std::to_string(static_cast<double>(i) * kCompareDf) + ";" + std::to_string(compare_amplitude(i, 40, 1.1)) + "\n";
  }
  write_text(dir / "plain-spectrum.csv", csv);

  CiSignal aps{"APS(Ch1)", "Autopower Spectrum", "g^2", " acceleration^2 ",
               {{"amplitude scaling", "RMS"}, {"window type", "Hanning"}, {"spectrum format", "Power"}}, {}};
  for (std::size_t i = 0; i < kCompareLines; ++i) aps.values.push_back(std::pow(compare_amplitude(i, 60, 0.4), 2));
  CiSubmatrix spectra;
  spectra.id = "a";
  spectra.x_step = kCompareDf;
  spectra.x_unit = "Hz";
  spectra.signals = {aps};
  CiFixture ci;
  ci.submatrices = {spectra};
  write_ci_fixture(dir, "Run-CI", ci);

  write_text(dir / "rucd-run.csv", rucd_csv_text({}));
  write_text(dir / "broken.fft", std::string(300, 'x'));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  try {
    const std::filesystem::path root = argv[1];
    for (const char* sub : {"pump", "markup", "bench", "compare"}) std::filesystem::create_directories(root / sub);
    const TxvPackedTime time = pack_txv_time({2024, 3, 5, 14, 7, 9});
    write_txv_set(root / "pump", 5150, time, {{"Pump-01_A.fft", spectra({1, 2}, 10)}, {"Pump-01_B.fft", waveforms({1, 2}, 10)}});
    write_txv_set(root, 5151, time, {{"single.fft", single_spectrum()}});
    write_txv_set(root / "markup", 5152, time, {{"<img src=x onerror=alert(1)>.fft", single_spectrum()}});
    write_txv_set(root / "bench", 5153, time,
                  {{"Bench-01_A.fft", large_spectrum_and_waveform(1)}, {"Bench-01_B.fft", large_spectrum_and_waveform(2)},
                   {"Bench-01_C.fft", large_spectrum_and_waveform(3)}, {"Bench-01_D.fft", large_spectrum_and_waveform(4)}});
    write_comparison_files(root / "compare");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
