/*
 * Tests detect_asa_peaks, which picks candidate peaks from a channel's spectra by their prominence
 * over the local background and their level relative to the strongest, then merges close
 * neighbours. Most inputs come from levels, a flat background with a few raised bins, turned into
 * a spectra record by asa_spectra. Further tests cover the values of a candidate, the input
 * checks, cancellation and the decoding of settings from JSON.
 */
#include "recorder/asa/peak_detector.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "commands/wire/asa_wire.h"
#include "fixtures/asa_records.h"

namespace korvane::asa {
namespace {

using testing::asa_spectra;

// A flat background of 1 over `n` bins with the given (bin, level) peaks.
std::vector<double> levels(std::size_t n, std::vector<std::pair<std::size_t, double>> peaks, double background = 1.0) {
  // Later entries overwrite earlier ones for the same bin, and each bin must be below n, as
  // nothing checks it here.
  std::vector<double> v(n, background);
  for (auto [bin, level] : peaks) v[bin] = level;
  return v;
}

std::vector<std::uint64_t> bins_of(const AsaPeakDetection& d) {
  std::vector<std::uint64_t> out;
  for (const AsaPeakCandidate& c : d.candidates) out.push_back(c.bin_index);
  return out;
}

TEST(AsaPeakDetector, WhichPeaksAreCandidates) {
  // With these settings the peak at bin 2 has only bins 5 and 6 as background, since the guard
  // takes 3 and 4 and the left side is off the spectrum. Bin 30 has two on each side.
  PeakDetectorSettings four;  // radius 4, guard 2
  four.background_radius_bins = 4;
  struct Case {
    const char* what;
    std::vector<double> levels;
    PeakDetectorSettings settings;
    std::vector<std::uint64_t> bins;
  };
  // Settings are given by position: prominence, relative amplitude, radius, guard, merge distance;
  // {} means the defaults. A level of 0.9 beside 100 is a ratio of 0.009, below 0.01. With levels
  // 9, 8, 8 at bins 100, 102 and 104, bin 100 absorbs 102 within distance 2, but 104 is 4 away and
  // stays, although it is next to the absorbed 102.
  const Case cases[] = {
      {"three bins never", {0, 5, 0}, {}, {}},
      {"flat top: the left bin", levels(60, {{30, 10}, {31, 10}}), {}, {30}},
      {"background of two bins near the edge", levels(60, {{2, 10}, {30, 10}}), four, {30}},
      {"zero background passes 60 dB", levels(60, {{30, 10}}, 0.0), {60, 0.01, 24, 2, 2}, {30}},
      {"below the relative amplitude", levels(60, {{20, 100}, {40, 0.9}}, 0.01), {}, {20}},
      {"strongest in the middle of three", levels(200, {{100, 8}, {102, 9}, {104, 8}}), {}, {102}},
      {"strongest at the first of three", levels(200, {{100, 9}, {102, 8}, {104, 8}}), {}, {100, 104}},
      {"equal levels: the lower bin", levels(200, {{100, 9}, {102, 9}}), {}, {100}},
      {"no merging at distance 0", levels(200, {{100, 9}, {102, 9}}), {6, 0.01, 24, 2, 0}, {100, 102}},
      {"all zero", std::vector<double>(20, 0.0), {}, {}},
  };
  for (const Case& c : cases) {
    auto d = detect_asa_peaks(asa_spectra(c.levels), c.settings, nullptr);
    ASSERT_TRUE(d.ok()) << c.what << ": " << d.error();
    EXPECT_EQ(bins_of(*d), c.bins) << c.what;
  }
}

TEST(AsaPeakDetector, CandidateRecord) {
  std::vector<double> v = levels(80, {{40, 10}, {41, 5}, {60, 4}});
  auto s = asa_spectra(v, 0.5);
  // With a linear average of 0 there is nothing to divide by, so kpa has no value, which appears
  // as null in the JSON.
  s.linear_average[60] = 0.0;
  s.peak_hold[59] = 0.0;  // a neighbour of 0 disables the interpolation
  auto d = detect_asa_peaks(s, PeakDetectorSettings{}, nullptr);
  ASSERT_TRUE(d.ok());
  ASSERT_EQ(d->candidates.size(), 2u);
  const AsaPeakCandidate& a = d->candidates[0];
  EXPECT_EQ(a.bin_index, 40u);
  EXPECT_EQ(a.bin_frequency_hz, 20.0);
  // The logarithms of bins 39, 40 and 41, levels 1, 10 and 5. The vertex of the parabola through
  // them is about 0.269 bins above bin 40, towards the stronger neighbour, which at 0.5 Hz per bin
  // gives about 20.134 Hz.
  const double la = std::log(1.0), lb = std::log(10.0), lc = std::log(5.0);
  const double delta = 0.5 * (la - lc) / (la - 2 * lb + lc);
  EXPECT_DOUBLE_EQ(a.interpolated_frequency_hz, 20.0 + delta * 1.0 * 0.5);
  EXPECT_EQ(a.relative_amplitude, 1.0);
  EXPECT_EQ(a.local_background, 1.0);
  // 20 · log10(10 / 1), the level against the background.
  EXPECT_DOUBLE_EQ(a.prominence_db, 20.0);
  EXPECT_EQ(a.kpa, 1.0);
  EXPECT_EQ(a.power_average, 50.0);
  const AsaPeakCandidate& b = d->candidates[1];
  EXPECT_EQ(b.interpolated_frequency_hz, b.bin_frequency_hz);
  EXPECT_EQ(b.kpa, std::nullopt);
  // 4 / 10, the level against the strongest peak.
  EXPECT_EQ(b.relative_amplitude, 0.4);
  EXPECT_EQ(d->unit, "m/s²");

  // The fragments fix key names and their order as well as the values.
  JsonWriter w;
  write_json(w, *d);
  EXPECT_NE(w.str().find(R"("kpa":null,"localBackground":1,"prominenceDb":)"), std::string::npos) << w.str();
  EXPECT_NE(w.str().find(R"("settings":{"minProminenceDb":6,"minRelativeAmplitude":0.01,"backgroundRadiusBins":24,)"
                         R"("guardBins":2,"mergeDistanceBins":2})"),
            std::string::npos);
  EXPECT_NE(w.str().find(R"("candidateCount":2})"), std::string::npos);
}

TEST(AsaPeakDetector, SettingsAndInputChecks) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const char* kSettings = "Invalid ASA peak detector settings";
  // Each row breaks one rule, mostly just past a limit: a guard of 24 is not below the radius of
  // 24, and a merge distance of 25 is above it.
  const PeakDetectorSettings bad_settings[] = {
      {60.1, 0.01, 24, 2, 2}, {nan, 0.01, 24, 2, 2}, {6, 1.5, 24, 2, 2},   {6, -0.1, 24, 2, 2},
      {6, 0.01, 3, 2, 2},     {6, 0.01, 4097, 2, 2}, {6, 0.01, 24, 24, 2}, {6, 0.01, 24, 2, 25},
  };
  const auto good = asa_spectra(levels(40, {{20, 10}}));
  for (const auto& s : bad_settings) EXPECT_EQ(detect_asa_peaks(good, s, nullptr).error(), kSettings);
  // The limits themselves are accepted: radius 4 and 4096, a guard one below the radius, and a
  // merge distance equal to it.
  EXPECT_TRUE(detect_asa_peaks(good, {0, 0, 4, 3, 4}, nullptr).ok());
  EXPECT_TRUE(detect_asa_peaks(good, {60, 1, 4096, 0, 0}, nullptr).ok());

  const char* kDims = "Invalid ASA input spectrum dimensions or frequency band";
  const char* kSamples = "Invalid ASA spectrum samples";
  struct Case {
    void (*edit)(AsaChannelSpectra&);
    const char* error;
  };
  const Case cases[] = {
      {[](AsaChannelSpectra& s) {
         // Two bins are too few for a peak with a neighbour on each side; three bins are accepted,
         // though they yield no candidates.
         s = asa_spectra({1, 2});
       },
       kDims},
      {[](AsaChannelSpectra& s) { s.power_average.pop_back(); }, kDims},
      {[](AsaChannelSpectra& s) { s.frequency_resolution_hz = 0; }, kDims},
      {[](AsaChannelSpectra& s) { s.band_low_hz = 30, s.band_high_hz = 20; }, kDims},
      {[](AsaChannelSpectra& s) { s.band_high_hz = std::numeric_limits<double>::infinity(); }, kDims},
      {[](AsaChannelSpectra& s) { s.peak_hold[3] = -1e-9; }, kSamples},
      {[](AsaChannelSpectra& s) { s.linear_average[3] = std::numeric_limits<double>::quiet_NaN(); }, kSamples},
      {[](AsaChannelSpectra& s) { s.frequencies_hz[4] = s.frequencies_hz[3]; }, kSamples},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so that edits do not add up.
    AsaChannelSpectra s = good;
    c.edit(s);
    EXPECT_EQ(detect_asa_peaks(s, PeakDetectorSettings{}, nullptr).error(), c.error);
  }
  AsaChannelSpectra single = good;
  single.band_low_hz = single.band_high_hz = 20.0;  // a one-frequency band is valid
  EXPECT_TRUE(detect_asa_peaks(single, PeakDetectorSettings{}, nullptr).ok());
  AsaChannelSpectra negative_zero = good;
  // -0.0 compares equal to 0, unlike the -1e-9 rejected above.
  negative_zero.peak_hold[3] = -0.0;
  EXPECT_TRUE(detect_asa_peaks(negative_zero, PeakDetectorSettings{}, nullptr).ok());
}

TEST(AsaPeakDetector, CancellationOnlyWithAContext) {
  std::atomic<bool> flag{true};
  AsaProgressContext ctx;
  ctx.cancel = &flag;
  const auto s = asa_spectra(levels(40, {{20, 10}}));
  // The settings are invalid too, so the message shows that cancellation is tested before them.
  EXPECT_EQ(detect_asa_peaks(s, {99, 0, 0, 0, 0}, &ctx).error(), "ASA analysis cancelled");
  EXPECT_TRUE(detect_asa_peaks(s, PeakDetectorSettings{}, nullptr).ok());
}

TEST(AsaPeakDetector, SettingsDecodeByNameOrPosition) {
  simdjson::dom::parser parser;
  auto decode = [&](const char* json) { return deserialize_peak_detector_settings(parser.parse(std::string(json))); };
  // The unknown key is ignored, and fields not named keep their defaults.
  auto o = decode(R"({"guardBins":5,"other":1,"minProminenceDb":3})");
  ASSERT_TRUE(o.ok());
  EXPECT_EQ(o->guard_bins, 5u);
  EXPECT_EQ(o->min_prominence_db, 3.0);
  EXPECT_EQ(o->background_radius_bins, 24u);
  // Array elements fill the fields in order, and a short array leaves the rest at their defaults.
  // Six elements are one more than there are fields and are refused.
  auto a = decode("[1, 0.5, 30]");
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(a->min_relative_amplitude, 0.5);
  EXPECT_EQ(a->background_radius_bins, 30u);
  EXPECT_EQ(a->merge_distance_bins, 2u);
  EXPECT_EQ(decode("[1,1,1,1,1,1]").error(), "invalid length 6, expected fewer elements in array");
  // A whole number written with a decimal point is still a floating point value in JSON terms
  // here, and is not converted.
  EXPECT_EQ(decode(R"({"guardBins":2.0})").error(), "invalid type: floating point `2.0`, expected u64");
  EXPECT_EQ(decode("true").error(), "invalid type: boolean `true`, expected struct PeakDetectorSettings");
}

}  // namespace
}  // namespace korvane::asa
