// korvane-fixture KIND PATH: writes a measurement file made by the test fixture writers, for the
// page tests (tests/e2e) and for trying the program by hand.
//   txv-spectrum        a TXV FFT file with one spectrum
//   txv-waveform        a TXV FFT file with one time waveform
//   txv-nonfinite-spectrum  a TXV FFT file with the harmonic series of Fan-02_A channel 1 below,
//                       NaN at 6.25 and 41.25 Hz and +inf at 187.5 Hz
//   page-measurements   into the folder PATH, the measurements of the page tests and benchmarks:
//     pump/Pump-01_A.fft, pump/Pump-01_B.fft  one measurement of two files: spectra (dF 1.25 Hz) and
//                                             waveforms (4096 samples/s) of channels 1 and 2
//     single.fft                              one spectrum with peaks at 25, 50 and 75 Hz
//     markup/<img src=x onerror=…>.fft        a spectrum whose file name is markup
//     harmonics/Fan-02_A.fft                  spectra of channels 1 and 2 (dF 1.25 Hz) with a harmonic
//                                             series of 25 Hz (1X to 8X), a peak at 0.5X and one at 3.4X
//     bench/Bench-01_{A,B,C,D}.fft            8 channels: 4 spectra of 12,800 lines and 4 waveforms
//                                             of 32,768 samples (drawn as 16,384 points)
//   rucd-runup          into the folder PATH, RUCD run-ups of 600 to 2400 RPM in steps of 15 RPM:
//     Runup-01.csv, Runup-01.wav              two channels in mm/s (integrator mode 1): channel 1 a
//                                             single-degree-of-freedom response with fn 25 Hz and
//                                             ζ 0.02, channel 2 one with fn 34 Hz and ζ 0.05 at half
//                                             the level; order N sees the response at N × the speed
//     NoWav-01.csv                            the same table without its WAV (parameter unknown)
//   rucd-bench          into the folder PATH, Bench-01.csv and .wav: a run-up of three channels
//                       of that kind, 600 to 6600 RPM in steps of 1 RPM (6,001 rows)
//   comparison-files    into the folder PATH, files of every kind the comparison lists, 0 … 500 Hz:
//     Old-795M.fft                          795M107B, one unnamed velocity spectrum (mm/s), peak 30 Hz
//     plain-spectrum.csv                    two columns, no quantity or unit, peaks at 40 and 80 Hz
//     Run-CI.atfx, Run-CI.dat               Crystal Instruments autopower spectrum in g, peak 60 Hz
//     rucd-run.csv                          a run-up table: no spectrum to compare
//     broken.fft                            neither TXV nor 795M107B
//   hostile-names       into the folder PATH, Crystal Instruments spectra (dF 1.25 Hz, harmonics of
//                       25 Hz as in harmonics/Fan-02_A.fft) whose names are hard to show:
//     Long-names.atfx, .dat   a channel named by 10,000 characters with a unit of 3,000, and one
//                             named by 250 characters
//     Turned.atfx, .dat       channels whose name and unit hold a right-to-left override without
//                             its closing mark, the unit also a Hebrew letter
//   avv711-wav          an AVV-711 recording of 4 s: 3 data channels of known sines, a tachometer
//   avv711-long         an AVV-711 recording of 2,000,000 frames with a run-up on the tachometer
//   avv711-10min        the same run-up over 10 minutes (15,360,000 frames); avv711-60min over 60
//   avv711-harmonics    an AVV-711 recording of 10 s with harmonic and sideband families
//   avv711-empty        an AVV-711 recording without frames
//   generic-wav         a float WAV without the AVV-711 "koh_" chunk
//   avd-conversion-table  the A/V/D conversion table that the C++ and the page tests share
//                         (tests/fixtures/avd_conversion_table.json; fixtures/avd_conversion_table.h)
//   (the recordings of fixtures/page_recordings.h)
#include <cmath>
#include <complex>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/number_format.h"
#include "fixtures/avd_conversion_table.h"
#include "fixtures/ci_fixtures.h"
#include "fixtures/legacy_795m_writer.h"
#include "fixtures/page_recordings.h"
#include "fixtures/rucd_csv_writer.h"
#include "fixtures/temp_dir.h"
#include "fixtures/txv_writer.h"
#include "fixtures/wav_writer.h"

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
    s.buffers.push_back(
        txv_fft_buffer(spectrum_values(s.fft_bytes() / 4, 1.0f + 0.25f * ch), static_cast<std::uint8_t>(i), ch));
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
    s.buffers.push_back(
        txv_float32_buffer(txv_sine(s.samples(), 1.0 + 0.5 * ch, cycles), static_cast<std::uint8_t>(i), ch));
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

// Spectrum lines for the frequency analysis: the harmonics of 25 Hz (every 20th line, falling from
// 4 to 0.5), a sub-synchronous peak at 12.5 Hz and a non-synchronous one at 85 Hz, on a small floor.
std::vector<float> harmonic_series_values(std::size_t values, float scale) {
  std::vector<float> v = txv_spectrum_values(values, 0, 0.0f);
  auto add = [&](std::size_t line, float amplitude) {
    if (line + 1 < values) v[line + 1] += amplitude * scale;
  };
  for (std::size_t n = 1; n <= 8; ++n) add(20 * n, 4.0f / static_cast<float>(n));
  add(10, 0.8f);
  add(68, 0.9f);
  return v;
}

TxvFileSpec harmonic_spectra() {
  TxvFileSpec s;
  s.pwr2 = 10;
  s.extendedMapping = true;
  s.configurations[0].amplitudeMode = 1;
  s.configurations[1] = s.configurations[0];
  for (std::uint16_t ch = 0; ch < 2; ++ch) {
    s.buffers.push_back(
        txv_fft_buffer(harmonic_series_values(s.fft_bytes() / 4, 1.0f - 0.4f * ch), static_cast<std::uint8_t>(ch), ch));
  }
  return s;
}

// One spectrum of that harmonic series (velocity, dF 1.25 Hz) with lines that are no numbers, as
// an instrument stores lines it could not measure: NaN at 6.25 and 41.25 Hz, +inf at 187.5 Hz.
TxvFileSpec nonfinite_spectrum() {
  TxvFileSpec s;
  s.pwr2 = 10;
  s.configurations[0].amplitudeMode = 1;
  std::vector<float> v = harmonic_series_values(s.fft_bytes() / 4, 1.0f);
  v[5 + 1] = v[33 + 1] = std::numeric_limits<float>::quiet_NaN();
  v[150 + 1] = std::numeric_limits<float>::infinity();
  s.buffers.push_back(txv_fft_buffer(std::move(v)));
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
  for (const char* sub : {"pump", "markup", "bench", "harmonics"}) std::filesystem::create_directories(root / sub);
  const TxvPackedTime time = pack_txv_time({2024, 3, 5, 14, 7, 9});
  // The file lists are built by push_back: g++ 12 misreads braced lists of these as dangling.
  const auto files = [](std::initializer_list<std::pair<const char*, TxvFileSpec (*)(int)>> list) {
    std::vector<TxvNamedFile> out;
    int i = 0;
    for (const auto& [name, make] : list) out.push_back(TxvNamedFile{name, make(++i)});
    return out;
  };
  write_txv_set(root / "pump", 5150, time,
                files({{"Pump-01_A.fft",
                        [](int) {
                          return spectra({1, 2}, 10);
                        }},
                       {"Pump-01_B.fft", [](int) {
                          return waveforms({1, 2}, 10);
                        }}}));
  write_txv_set(root, 5151, time, files({{"single.fft", [](int) { return single_spectrum(); }}}));
  write_txv_set(root / "markup", 5152, time,
                files({{"<img src=x onerror=alert(1)>.fft", [](int) { return single_spectrum(); }}}));
  write_txv_set(root / "harmonics", 5154, time, files({{"Fan-02_A.fft", [](int) { return harmonic_spectra(); }}}));
  const auto large = [](int k) { return large_spectrum_and_waveform(k); };
  write_txv_set(root / "bench", 5153, time,
                files({{"Bench-01_A.fft", large},
                       {"Bench-01_B.fft", large},
                       {"Bench-01_C.fft", large},
                       {"Bench-01_D.fft", large}}));
}

// Velocity (mm/s) of a single-degree-of-freedom system at f Hz: level × (i f ÷ fn) ÷ (1 − r² + 2iζr),
// whose magnitude at resonance is level ÷ 2ζ.
std::complex<double> sdof_velocity(double f, double fn, double zeta, double level) {
  const double r = f / fn;
  return level * std::complex<double>(0.0, r) / std::complex<double>(1.0 - r * r, 2.0 * zeta * r);
}

void write_bytes(const std::filesystem::path& path, const std::string& text) {
  if (!korvane::testing::write_file_bytes(path, text)) throw std::runtime_error("cannot write " + path.string());
}

// A RUCD table of `rows` rows from 600 RPM in steps of `step` RPM: RPM; per channel the overall
// amplitude and phase, then amplitude and phase (degrees) of orders 1 to 4. Channel c responds as
// the c-th of three single-degree-of-freedom systems.
std::string rucd_runup_csv(int channels, int rows, double step) {
  struct Mode {
    double fn, zeta, level;
  };
  const Mode modes[] = {{25.0, 0.02, 0.4}, {34.0, 0.05, 0.2}, {48.0, 0.03, 0.3}};
  std::string out = "RUCD run-up;Runup-01\nRPM";
  for (int c = 1; c <= channels; ++c) {
    out += ";Ch" + std::to_string(c) + " Overall;Ch" + std::to_string(c) + " Overall phase";
    for (int n = 1; n <= 4; ++n) out += ";Ch" + std::to_string(c) + " " + std::to_string(n) + "X;phase";
  }
  out += "\nrpm";
  for (int i = 0; i < 10 * channels; ++i) out += i % 2 ? ";deg" : ";mm/s";
  out += "\n";
  for (int row = 0; row < rows; ++row) {
    const double rpm = 600.0 + step * row;
    out += korvane::format_double(rpm);
    for (int c = 0; c < channels; ++c) {
      const Mode& m = modes[c];
      std::vector<std::complex<double>> orders;
      double overall = 0.0;
      for (int n = 1; n <= 4; ++n) {
        orders.push_back(sdof_velocity(n * rpm / 60.0, m.fn, m.zeta, m.level / (n * n)));
        overall += std::norm(orders.back());
      }
      const auto degrees = [](std::complex<double> z) { return std::arg(z) * 180.0 / 3.141592653589793; };
      out += ";" + korvane::format_double(std::sqrt(overall)) + ";" + korvane::format_double(degrees(orders[0]));
      for (const auto& z : orders)
        out += ";" + korvane::format_double(std::abs(z)) + ";" + korvane::format_double(degrees(z));
    }
    out += "\n";
  }
  return out;
}

// The recording of a run-up: the data channels and the tachometer, integrator mode 1 (velocity).
std::string rucd_runup_wav(int channels) {
  Recording rec;
  for (int c = 0; c < channels; ++c) rec.channels.push_back(sine(256, 25600.0, 25.0 + 10.0 * c, 1.0));
  rec.tacho = tacho_pulses(256, regular_positions(256, 10.0, 100.0));
  KohChunk koh;
  koh.options = 1u << 8;
  rec.koh = koh;
  const std::vector<std::uint8_t> bytes = rec.bytes();
  return std::string(bytes.begin(), bytes.end());
}

// The RUCD run-ups of the page tests, written into `root`.
void write_rucd_runups(const std::filesystem::path& root) {
  std::filesystem::create_directories(root);
  const std::string runup = rucd_runup_csv(2, 121, 15.0);
  write_bytes(root / "Runup-01.csv", runup);
  write_bytes(root / "Runup-01.wav", rucd_runup_wav(2));
  write_bytes(root / "NoWav-01.csv", runup);
}

// The long run-up of the RUCD view benchmark, written into `root`.
void write_rucd_bench(const std::filesystem::path& root) {
  std::filesystem::create_directories(root);
  write_bytes(root / "Bench-01.csv", rucd_runup_csv(3, 6001, 1.0));
  write_bytes(root / "Bench-01.wav", rucd_runup_wav(3));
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

// The files of the comparison page tests, written into `root`.
void write_comparison_files(const std::filesystem::path& root) {
  std::filesystem::create_directories(root);
  Legacy795mFile legacy;
  legacy.measurementMode = 1;  // velocity
  legacy.upperFrequency = static_cast<float>(kCompareLines * kCompareDf);
  legacy.lines.clear();
  for (std::size_t i = 0; i < kCompareLines; ++i)
    legacy.lines.push_back(static_cast<float>(compare_amplitude(i, 30, 1.8)));
  legacy.storedRms = 1.6f;
  const std::vector<std::uint8_t> legacy_bytes = legacy_795m_bytes(legacy);
  write_bytes(root / "Old-795M.fft", std::string(legacy_bytes.begin(), legacy_bytes.end()));

  std::string csv = "Frequency;Amplitude\n";
  for (std::size_t i = 0; i < kCompareLines; ++i) {
    csv += korvane::format_double(static_cast<double>(i) * kCompareDf) + ";" +
           korvane::format_double(compare_amplitude(i, 40, 1.1)) + "\n";
  }
  write_bytes(root / "plain-spectrum.csv", csv);

  CiSignal aps{"APS(Ch1)",
               "Autopower Spectrum",
               "g^2",
               " acceleration^2 ",
               {{"amplitude scaling", "RMS"}, {"window type", "Hanning"}, {"spectrum format", "Power"}},
               {}};
  for (std::size_t i = 0; i < kCompareLines; ++i) aps.values.push_back(std::pow(compare_amplitude(i, 60, 0.4), 2));
  CiSubmatrix spectra;
  spectra.id = "a";
  spectra.x_step = kCompareDf;
  spectra.x_unit = "Hz";
  spectra.signals.push_back(aps);
  CiFixture ci;
  ci.submatrices.push_back(spectra);
  write_ci_fixture(root, "Run-CI", ci);

  write_bytes(root / "rucd-run.csv", rucd_csv_text({}));
  write_bytes(root / "broken.fft", std::string(300, 'x'));
}

// A text of `length` characters: `words` repeated and cut, ending in `end`.
std::string long_text(const std::string& words, std::size_t length, const std::string& end) {
  std::string out;
  while (out.size() + end.size() < length) out += words;
  out.resize(length - end.size());
  return out + end;
}

// A spectrum of the frequency analysis's harmonic series, as a Crystal Instruments autopower
// spectrum of linear amplitudes (Peak).
CiSignal hostile_spectrum(const std::string& name, const std::string& unit, double scale) {
  CiSignal s{
      name, "Autopower Spectrum", unit, std::nullopt, {{"amplitude scaling", "Peak"}, {"spectrum format", "Linear"}},
      {}};
  for (const float v : harmonic_series_values(801, static_cast<float>(scale))) s.values.push_back(v);
  return s;
}

// The files of the page tests of names that are hard to show, written into `root`.
void write_hostile_names(const std::filesystem::path& root) {
  std::filesystem::create_directories(root);
  const auto write = [&](const std::string& stem, std::vector<CiSignal> signals) {
    CiSubmatrix spectra;
    spectra.id = "s";
    spectra.x_step = 1.25;
    spectra.x_unit = "Hz";
    spectra.signals = std::move(signals);
    CiFixture ci;
    ci.submatrices.push_back(spectra);
    write_ci_fixture(root, stem, ci);
  };
  write("Long-names", {hostile_spectrum(long_text("A very long channel name ", 10000, " END"),
                                        long_text("mm/s per unit ", 3000, " END"), 1.0),
                       hostile_spectrum(long_text("Second channel ", 250, " END"), "mm/s", 0.6)});
  const std::string rlo = "\xE2\x80\xAE";  // U+202E, never closed
  const std::string alef = "\xD7\x90";     // U+05D0
  write("Turned", {hostile_spectrum(rlo + "Left 1500", alef + rlo + "mm/s", 1.0),
                   hostile_spectrum("Right " + rlo + "2500", "mm/s", 0.6)});
}

}  // namespace

int main(int argc, char** argv) {
  using namespace korvane::testing;
  const std::string kind = argc == 3 ? argv[1] : "";
  std::optional<bool> recording;
  if (kind == "avv711-wav") recording = write_file_bytes(argv[2], pump_run_recording().bytes());
  if (kind == "avv711-long") recording = write_run_up(argv[2]);
  if (kind == "avv711-10min") recording = write_run_up(argv[2], 10ull * 60 * 25600);
  if (kind == "avv711-60min") recording = write_run_up(argv[2], 60ull * 60 * 25600);
  if (kind == "avv711-harmonics") recording = write_file_bytes(argv[2], harmonic_recording().bytes());
  if (kind == "avv711-empty") recording = write_file_bytes(argv[2], empty_recording().bytes());
  if (kind == "generic-wav") recording = write_file_bytes(argv[2], plain_recording().bytes());
  if (kind == "avd-conversion-table") recording = write_file_bytes(argv[2], avd_conversion_table_json() + "\n");
  if (recording) {
    if (!*recording) {
      std::fprintf(stderr, "cannot write %s\n", argv[2]);
      return 1;
    }
    std::printf("%s\n", argv[2]);
    return 0;
  }
  TxvFileSpec desc;
  if (kind == "txv-spectrum") {
    desc = txv_spectrum_spec();
  } else if (kind == "txv-waveform") {
    desc = txv_waveform_spec();
  } else if (kind == "txv-nonfinite-spectrum") {
    desc = nonfinite_spectrum();
  } else if (kind == "page-measurements" || kind == "rucd-runup" || kind == "rucd-bench" ||
             kind == "comparison-files" || kind == "hostile-names") {
    const auto write_folder = kind == "rucd-runup"         ? write_rucd_runups
                              : kind == "rucd-bench"       ? write_rucd_bench
                              : kind == "comparison-files" ? write_comparison_files
                              : kind == "hostile-names"    ? write_hostile_names
                                                           : write_page_measurements;
    try {
      write_folder(argv[2]);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      return 1;
    }
    std::printf("%s\n", argv[2]);
    return 0;
  } else {
    std::fprintf(stderr,
                 "usage: korvane-fixture "
                 "txv-spectrum|txv-waveform|txv-nonfinite-spectrum|page-measurements|rucd-runup|rucd-bench|"
                 "comparison-files|hostile-names|avv711-wav|avv711-long|avv711-10min|avv711-60min|"
                 "avv711-harmonics|avv711-empty|generic-wav|avd-conversion-table PATH\n");
    return 2;
  }
  std::printf("%s\n", write_txv_file(argv[2], desc).c_str());
  return 0;
}
