#include "recorder/asa/asa_pipeline.h"

#include <cmath>
#include <numbers>
#include <random>

#include <gtest/gtest.h>

#include "fixtures/temp_dir.h"
#include "fixtures/wav_writer.h"

namespace korvane::asa {
namespace {

using testing::Recording;
using testing::TempDir;

// A machine-like signal: harmonics of 48 Hz, a 304 Hz carrier with ±20 Hz sidebands, and noise.
std::vector<float> machine_signal(std::size_t n, double rate, double scale, unsigned seed) {
  std::mt19937 gen(seed);
  std::normal_distribution<double> noise(0.0, 0.01);
  std::vector<float> out(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    double v = 0.0;
    for (int k = 1; k <= 4; ++k) v += (1.0 / k) * std::sin(2 * std::numbers::pi * 48.0 * k * t);
    v += 0.8 * std::sin(2 * std::numbers::pi * 304.0 * t);
    for (int k = 1; k <= 2; ++k) {
      v += 0.3 / k * std::sin(2 * std::numbers::pi * (304.0 - 20.0 * k) * t);
      v += 0.3 / k * std::sin(2 * std::numbers::pi * (304.0 + 20.0 * k) * t);
    }
    out[i] = static_cast<float>(scale * v + noise(gen));
  }
  return out;
}

TEST(AsaPipeline, Scratch) {
  TempDir dir;
  Recording rec;
  rec.sample_rate = 1024;
  rec.koh = testing::KohChunk{};
  rec.koh->exact_rate_hz = 1024.0f;
  rec.koh->low_pass_hz = 0;
  rec.koh->high_pass_hz = 0;
  rec.channels = {machine_signal(8192, 1024, 1.0, 1), machine_signal(8192, 1024, 2.0, 2)};
  const std::string path = dir.write("m.wav", rec.bytes());
  AsaRequest req{path, 256, 128, "A", 0.0, 0.0, 0.0};
  auto doc = run_asa_presentation(req, AsaProgressContext{});
  ASSERT_TRUE(doc.ok()) << doc.error();
  auto json = write_asa_presentation_json(std::move(doc).value());
  std::printf("%s\n", json->c_str());
}

}  // namespace
}  // namespace korvane::asa
