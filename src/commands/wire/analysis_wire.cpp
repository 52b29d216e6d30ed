/*
 * Writes the settings and the result of a frequency analysis into a JsonWriter as JSON. Each
 * overload emits one complete value, so the result's overload can place the rotation, the peaks
 * and the settings under its own keys by calling the others. A nested value needs its key written
 * first, and each begin needs its matching end.
 */
#include "commands/wire/analysis_wire.h"

#include <cstdint>

namespace korvane::analysis {

void write_json(JsonWriter& w, const FrequencyAnalysisSettings& s) {
  // Keys and order come from the field table in the header, so a new setting is added there.
  write_settings(w, s, kFrequencyAnalysisSettingsFields);
}

void write_json(JsonWriter& w, const RotationEstimate& r) {
  w.begin_object();
  w.field("inputFrequencyHz", r.input_frequency_hz);
  w.field("inputRpm", r.input_rpm);
  w.field("resolvedFrequencyHz", r.resolved_frequency_hz);
  w.field("resolvedRpm", r.resolved_rpm);
  w.field("method", r.method);
  w.field("confidence", r.confidence);
  w.key("harmonicOrders").begin_array();
  for (std::uint64_t k : r.harmonic_orders) w.value(k);
  w.end_array();
  // Counted from the array just written, so the two always agree; orders 1, 2 and 3 give 3.
  w.field("harmonicCount", static_cast<std::uint64_t>(r.harmonic_orders.size()));
  w.field("fitErrorPercent", r.fit_error_percent);
  w.field("interpolationPeakIndex", r.interpolation_peak_index);
  w.end_object();
}

void write_json(JsonWriter& w, const SignificantPeak& p) {
  w.begin_object();
  w.field("id", p.id);
  w.field("index", p.index);
  w.field("frequencyHz", p.frequency_hz);
  w.field("amplitude", p.amplitude);
  w.field("background", p.background);
  w.field("prominence", p.prominence);
  w.field("order", p.order);
  w.field("classification", p.classification);
  w.field("relation", p.relation);
  w.field("deviationPercent", p.deviation_percent);
  w.end_object();
}

void write_json(JsonWriter& w, const FrequencyAnalysisResult& r) {
  w.begin_object();
  w.field("frequencyStepHz", r.frequency_step_hz);
  w.field("maxAmplitude", r.max_amplitude);
  w.field("localCandidateCount", r.local_candidate_count);
  w.field("significantPeakCount", static_cast<std::uint64_t>(r.significant_peaks.size()));
  w.key("rotation");
  write_json(w, r.rotation);
  w.key("significantPeaks").begin_array();
  for (const SignificantPeak& p : r.significant_peaks) write_json(w, p);
  w.end_array();
  w.key("config");
  write_json(w, r.config);
  w.end_object();
}

}  // namespace korvane::analysis
