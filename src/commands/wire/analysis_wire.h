// The wire form of the frequency analysis: the settings record's JSON keys and array order (its
// field table) and the result written as the JSON of the reply.
#pragma once

#include <string_view>

#include "analysis/frequency_analysis.h"
#include "core/json_writer.h"
#include "core/settings_fields.h"

namespace korvane::analysis {

inline constexpr std::string_view kFrequencyAnalysisSettingsName = "FrequencyAnalysisSettings";
// The fields in declared order: the JSON keys, the array positions and the writing order.
inline constexpr SettingsField<FrequencyAnalysisSettings> kFrequencyAnalysisSettingsFields[] = {
    {"globalThresholdRatio", &FrequencyAnalysisSettings::global_threshold_ratio},
    {"minProminenceRatio", &FrequencyAnalysisSettings::min_prominence_ratio},
    {"harmonicCandidateThresholdRatio", &FrequencyAnalysisSettings::harmonic_candidate_threshold_ratio},
    {"harmonicClassificationToleranceBins", &FrequencyAnalysisSettings::harmonic_classification_tolerance_bins},
    {"prominenceHalfWindowBins", &FrequencyAnalysisSettings::prominence_half_window_bins},
    {"prominenceGuardBins", &FrequencyAnalysisSettings::prominence_guard_bins},
    {"separationBins", &FrequencyAnalysisSettings::separation_bins},
};

void write_json(JsonWriter& w, const FrequencyAnalysisSettings& s);
void write_json(JsonWriter& w, const RotationEstimate& r);
void write_json(JsonWriter& w, const SignificantPeak& p);
void write_json(JsonWriter& w, const FrequencyAnalysisResult& r);

}  // namespace korvane::analysis
