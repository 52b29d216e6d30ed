#include "recorder/asa/spectra.h"

namespace korvane::asa {

void serialize_asa_channel_spectra(JsonWriter& w, const AsaChannelSpectra& s) {
  w.begin_object();
  w.field("channelIndex", s.channel_index);
  w.key("frequenciesHz").number_array(s.frequencies_hz);
  w.key("peakHold").number_array(s.peak_hold);
  w.key("linearAverage").number_array(s.linear_average);
  w.key("powerAverage").number_array(s.power_average);
  w.field("blockCount", s.block_count);
  w.field("frequencyResolutionHz", s.frequency_resolution_hz);
  w.field("bandRms", s.band_rms);
  w.field("bandLowHz", s.band_low_hz);
  w.field("bandHighHz", s.band_high_hz);
  w.field("integrationFloorHz", s.integration_floor_hz);
  w.field("unit", s.unit);
  w.end_object();
}

}  // namespace korvane::asa
