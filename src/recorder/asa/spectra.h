// Stage 1 of the ASA: the averaged block spectra of one data channel (peak hold, linear average
// and power average of the target quantity over every block of the plan) and their JSON form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json_writer.h"

namespace korvane::asa {

struct AsaChannelSpectra {
  std::uint16_t channel_index = 0;
  std::vector<double> frequencies_hz;  // all N / 2 + 1 bins from 0 Hz
  std::vector<double> peak_hold;       // 0 outside the band
  std::vector<double> linear_average;
  std::vector<double> power_average;
  std::uint64_t block_count = 0;
  double frequency_resolution_hz = 0.0;
  double band_rms = 0.0;
  double band_low_hz = 0.0;
  double band_high_hz = 0.0;
  std::optional<double> integration_floor_hz;  // only for an integrated channel
  std::string unit;
};

void serialize_asa_channel_spectra(JsonWriter& w, const AsaChannelSpectra& s);

}  // namespace korvane::asa
