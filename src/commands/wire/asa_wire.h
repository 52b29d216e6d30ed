// The wire form of the ASA stages: the settings records decoded from a command's arguments
// (their JSON keys and array order in the field tables) and every stage's record written as the
// JSON of its reply.
#pragma once

#include <string>
#include <string_view>

#include "core/json_args.h"
#include "core/json_writer.h"
#include "core/result.h"
#include "core/settings_fields.h"
#include "recorder/asa/peak_detector.h"
#include "recorder/asa/peak_tracker.h"
#include "recorder/asa/presentation.h"
#include "recorder/asa/significance.h"
#include "recorder/asa/spectra.h"
#include "recorder/asa/spectral_grouping.h"

namespace korvane::asa {

// The fields in declared order: the JSON keys, the array positions and the writing order.
inline constexpr std::string_view kPeakDetectorSettingsName = "PeakDetectorSettings";
// Each row ties a JSON key to a pointer to member. A row's place is its array position: guardBins
// is the fourth element, index 3, so inserting a row before it shifts it and changes what existing
// arrays mean.
inline constexpr SettingsField<PeakDetectorSettings> kPeakDetectorSettingsFields[] = {
    {"minProminenceDb", &PeakDetectorSettings::min_prominence_db},
    {"minRelativeAmplitude", &PeakDetectorSettings::min_relative_amplitude},
    {"backgroundRadiusBins", &PeakDetectorSettings::background_radius_bins},
    {"guardBins", &PeakDetectorSettings::guard_bins},
    {"mergeDistanceBins", &PeakDetectorSettings::merge_distance_bins},
};

// Goes with the table that follows, in the way the peak detector's name and table are passed
// together to decode_settings.
inline constexpr std::string_view kPeakTrackerSettingsName = "PeakTrackerSettings";
inline constexpr SettingsField<PeakTrackerSettings> kPeakTrackerSettingsFields[] = {
    {"searchRadiusBins", &PeakTrackerSettings::search_radius_bins},
    {"minPeakHoldFraction", &PeakTrackerSettings::min_peak_hold_fraction},
    {"minBackgroundRatio", &PeakTrackerSettings::min_background_ratio},
};

inline constexpr std::string_view kSignificanceSettingsName = "SignificanceSettings";
// The radius comes first and the four weights follow at indexes 1 to 4; swapping two weight rows
// would still compile yet exchange their values in the array form.
inline constexpr SettingsField<SignificanceSettings> kSignificanceSettingsFields[] = {
    {"energyRadiusBins", &SignificanceSettings::energy_radius_bins},
    {"energyWeight", &SignificanceSettings::energy_weight},
    {"presenceWeight", &SignificanceSettings::presence_weight},
    {"prominenceWeight", &SignificanceSettings::prominence_weight},
    {"stabilityWeight", &SignificanceSettings::stability_weight},
};

inline constexpr std::string_view kGroupingSettingsName = "GroupingSettings";
// The key strings are independent of the member names: renaming a member stops the build until its
// pointer is updated, but a changed key compiles and alters the JSON.
inline constexpr SettingsField<GroupingSettings> kGroupingSettingsFields[] = {
    {"toleranceBins", &GroupingSettings::tolerance_bins},
    {"relativeTolerance", &GroupingSettings::relative_tolerance},
    {"maximumHarmonicOrder", &GroupingSettings::maximum_harmonic_order},
    {"minimumHarmonics", &GroupingSettings::minimum_harmonics},
    {"minimumSidebandPairs", &GroupingSettings::minimum_sideband_pairs},
    {"minimumSidebandOffsetBins", &GroupingSettings::minimum_sideband_offset_bins},
    {"minimumSidebandPresencePercent", &GroupingSettings::minimum_sideband_presence_percent},
};

Result<PeakDetectorSettings> deserialize_peak_detector_settings(const JsonValue& v);
// The overload is picked by the record type, so a caller writes any of these settings records with
// the same call. The keys come from the tables above.
void write_json(JsonWriter& w, const PeakDetectorSettings& s);
void write_json(JsonWriter& w, const PeakTrackerSettings& s);
void write_json(JsonWriter& w, const SignificanceSettings& s);
void write_json(JsonWriter& w, const GroupingSettings& s);

// Each of these appends a single JSON object and does not take the text out of the writer, so a
// caller nesting it in an object writes the key first.
void write_json(JsonWriter& w, const AsaChannelSpectra& s);
void write_json(JsonWriter& w, const AsaPeakCandidate& c);
void write_json(JsonWriter& w, const AsaPeakDetection& d);
void write_json(JsonWriter& w, const AsaPeakTracking& t);
void write_json(JsonWriter& w, const AsaSignificance& s);
void write_json(JsonWriter& w, const AsaChannelGroups& g);
// The document as compact JSON text; the document is taken over.
Result<std::string> asa_presentation_json(AsaPresentation&& presentation);

}  // namespace korvane::asa
