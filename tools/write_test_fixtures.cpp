// Writes the TXV measurements that the page tests and the page benchmarks open, into the folder
// given as the first argument:
//   pump/Pump-01_A.fft, pump/Pump-01_B.fft  one measurement of two files: spectra (dF 1.25 Hz) and
//                                           waveforms (4096 samples/s) of channels 1 and 2
//   single.fft                              one spectrum with peaks at 25, 50 and 75 Hz
//   markup/<img src=x onerror=…>.fft        a spectrum whose file name is markup
//   bench/Bench-01_{A,B,C,D}.fft            8 channels: 4 spectra of 12,800 lines and 4 waveforms
//                                           of 32,768 samples (drawn as 16,384 points)
//   rec/Pump-Run.wav                        AVV-711, 25,600 Hz, 4 s (102,400 frames): channel 1
//                                           acceleration 1 m/s² at 100 Hz + 0.5 m/s² at 250 Hz,
//                                           channel 2 velocity 2 mm/s at 50 Hz, channel 3 envelope
//                                           mode 0.3 at 75 Hz; tachometer at 1500 rpm (25 pulses/s)
//   rec/Run-Up.wav                          AVV-711, 25,600 Hz, 2,000,000 frames (78.125 s): channel
//                                           1 acceleration 100 Hz rising from 0.5 to 1.5 m/s², channel
//                                           2 velocity 2 mm/s at 50 Hz, channel 3 acceleration 0.8 m/s²
//                                           at 160 Hz; tachometer from 1200 to 2400 rpm
//   rec/Empty.wav                           AVV-711 with a data chunk of no frames
//   rec/plain.wav                           a float WAV without the "koh_" chunk (generic_wav)

#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <stdexcept>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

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

// Measure modes of the "koh_" chunk, channel i in bits 4i..4i+3: 0 acceleration, 1 velocity,
// 3 envelope.
KohChunk koh_with_modes(std::uint16_t modes) {
  KohChunk k;
  k.measure_modes = modes;
  return k;
}

constexpr std::uint32_t kRate = 25600;

Recording pump_run() {
  constexpr std::size_t n = 4 * kRate;
  Recording r;
  r.sample_rate = kRate;
  std::vector<float> a = sine(n, kRate, 100.0, 1.0);
  const std::vector<float> a2 = sine(n, kRate, 250.0, 0.5);
  for (std::size_t i = 0; i < n; ++i) a[i] += a2[i];
  r.channels = {a, sine(n, kRate, 50.0, 2.0), sine(n, kRate, 75.0, 0.3)};
  r.tacho = tacho_pulses(n, regular_positions(n, 512.0, kRate / 25.0));
  r.koh = koh_with_modes(0x0310);
  return r;
}

// Pulse positions of a tachometer whose speed rises linearly from rpm0 to rpm1 over n frames.
std::vector<double> ramp_positions(std::uint64_t n, double rpm0, double rpm1) {
  std::vector<double> out;
  double phase = 0.0;  // revolutions
  for (std::uint64_t i = 0; i < n; ++i) {
    const double rpm = rpm0 + (rpm1 - rpm0) * static_cast<double>(i) / static_cast<double>(n);
    const double next = phase + rpm / 60.0 / kRate;
    if (std::floor(next) > std::floor(phase)) out.push_back(static_cast<double>(i));
    phase = next;
  }
  return out;
}

bool write_run_up(const std::filesystem::path& path) {
  constexpr std::uint64_t n = 2'000'000;
  const std::vector<double> pulses = ramp_positions(n, 1200.0, 2400.0);
  std::size_t next_pulse = 0;
  return write_streamed_recording(path.string(), 3, true, kRate, koh_with_modes(0x0010), n,
                                  [&](std::uint64_t first, std::size_t count, float* out) {
    for (std::size_t j = 0; j < count; ++j) {
      const double i = static_cast<double>(first + j);
      const double t = i / kRate;
      const double amplitude = 0.5 + i / static_cast<double>(n);
      float* frame = out + 4 * j;
      frame[0] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * 100.0 * t));
      frame[1] = static_cast<float>(2.0 * std::sin(2.0 * std::numbers::pi * 50.0 * t));
      frame[2] = static_cast<float>(0.8 * std::sin(2.0 * std::numbers::pi * 160.0 * t));
      float tacho = 0.0f;
      while (next_pulse < pulses.size() && pulses[next_pulse] < i) ++next_pulse;
      if (next_pulse < pulses.size() && pulses[next_pulse] == i) tacho = 0.8f;
      frame[3] = tacho;
    }
  });
}

void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void write_recordings(const std::filesystem::path& dir) {
  write_bytes(dir / "Pump-Run.wav", pump_run().bytes());
  if (!write_run_up(dir / "Run-Up.wav")) throw std::runtime_error("cannot write Run-Up.wav");
  Recording empty;
  empty.channels = {{}};
  write_bytes(dir / "Empty.wav", empty.bytes());
  Recording plain;
  plain.channels = {sine(kRate, kRate, 100.0, 1.0)};
  plain.koh.reset();
  write_bytes(dir / "plain.wav", plain.bytes());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  try {
    const std::filesystem::path root = argv[1];
    for (const char* sub : {"pump", "markup", "bench", "rec"}) std::filesystem::create_directories(root / sub);
    const TxvPackedTime time = pack_txv_time({2024, 3, 5, 14, 7, 9});
    write_txv_set(root / "pump", 5150, time, {{"Pump-01_A.fft", spectra({1, 2}, 10)}, {"Pump-01_B.fft", waveforms({1, 2}, 10)}});
    write_txv_set(root, 5151, time, {{"single.fft", single_spectrum()}});
    write_txv_set(root / "markup", 5152, time, {{"<img src=x onerror=alert(1)>.fft", single_spectrum()}});
    write_txv_set(root / "bench", 5153, time,
                  {{"Bench-01_A.fft", large_spectrum_and_waveform(1)}, {"Bench-01_B.fft", large_spectrum_and_waveform(2)},
                   {"Bench-01_C.fft", large_spectrum_and_waveform(3)}, {"Bench-01_D.fft", large_spectrum_and_waveform(4)}});
    write_recordings(root / "rec");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
