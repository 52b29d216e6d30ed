/*
 * Serialises the records of the ASA stages to JSON and decodes the peak detector's settings from
 * it. Each write_json overload appends one complete value to the caller's JsonWriter, so larger
 * records are built by writing a key and then calling the overload of the part. The settings
 * overloads go through the field tables of the header, while the other records spell out their
 * keys here. The presentation document differs: its function owns the writer and returns the
 * finished text. Keys appear in the order of the calls, and each begin needs its end on the same
 * level.
 */
#include "commands/wire/asa_wire.h"

#include <cstdint>
#include <span>

#include "recorder/asa/prioritization.h"

namespace korvane::asa {
namespace {

// Writes the whole array including its brackets, so the caller only writes the key; an empty span
// gives [].
void write_u64_array(JsonWriter& w, std::span<const std::uint64_t> values) {
  w.begin_array();
  for (std::uint64_t v : values) w.u64(v);
  w.end_array();
}

void write_json(JsonWriter& w, const AsaTrackPoint& p) {
  w.begin_object();
  w.field("blockIndex", p.block_index);
  w.field("timeSeconds", p.time_seconds);
  w.field("amplitude", p.amplitude);
  w.field("frequencyHz", p.frequency_hz);
  w.field("present", p.present);
  w.end_object();
}

void write_json(JsonWriter& w, const AsaPeakTrack& t) {
  w.begin_object();
  w.key("candidate");
  // This overload is found through the argument's namespace: the write_json functions of the
  // unnamed namespace hide the outer ones from ordinary lookup here.
  write_json(w, t.candidate);
  w.key("points").begin_array();
  for (const AsaTrackPoint& p : t.points) write_json(w, p);
  w.end_array();
  // The count and the statistics are copied from the track as stored; nothing is recomputed from
  // the points written above.
  w.field("presentCount", t.present_count);
  w.field("presencePercent", t.presence_percent);
  w.field("meanAmplitude", t.mean_amplitude);
  w.field("minAmplitude", t.min_amplitude);
  w.field("maxAmplitude", t.max_amplitude);
  w.field("amplitudeRange", t.amplitude_range);
  w.field("amplitudeCv", t.amplitude_cv);
  w.field("meanFrequencyHz", t.mean_frequency_hz);
  w.field("minFrequencyHz", t.min_frequency_hz);
  w.field("maxFrequencyHz", t.max_frequency_hz);
  w.field("frequencyDriftHz", t.frequency_drift_hz);
  w.field("timeOfMaxSeconds", t.time_of_max_seconds);
  w.end_object();
}

void write_json(JsonWriter& w, const AsaSpectralGroup& g) {
  w.begin_object();
  w.field("id", g.id);
  w.field("groupType", g.group_type);
  w.field("referenceFrequencyHz", g.reference_frequency_hz);
  w.field("spacingHz", g.spacing_hz);
  w.key("members").begin_array();
  // The members have no overload of their own, so a new member field is added in this loop.
  for (const AsaGroupMember& m : g.members) {
    w.begin_object();
    w.field("peakIndex", m.peak_index);
    w.field("peakRank", m.peak_rank);
    w.field("frequencyHz", m.frequency_hz);
    w.field("order", m.order);
    w.field("sidebandIndex", m.sideband_index);
    w.field("deviationHz", m.deviation_hz);
    w.field("energyPercent", m.energy_percent);
    w.field("significanceScore", m.significance_score);
    w.end_object();
  }
  w.end_array();
  // matchedCount is the group's own stored field, not the length of the members array.
  w.field("matchedCount", g.matched_count);
  w.field("symmetricPairs", g.symmetric_pairs);
  w.field("memberEnergyPercent", g.member_energy_percent);
  w.field("maximumErrorHz", g.maximum_error_hz);
  w.field("evidenceScore", g.evidence_score);
  w.field("groupRole", g.group_role);
  w.field("parentGroupId", g.parent_group_id);
  w.field("dominantMemberFractionPercent", g.dominant_member_fraction_percent);
  w.field("structuralScore", g.structural_score);
  w.end_object();
}

// The caller supplies the array or key around the object. Independent and related groups share
// this form, so a key added here appears in both lists.
void write_group(JsonWriter& w, const AsaPresentationGroup& g) {
  w.begin_object();
  w.field("id", g.id);
  w.field("groupType", g.group_type);
  w.field("originalRole", g.original_role);
  w.field("originalParentGroupId", g.original_parent_group_id);
  // The member cannot be called class, a C++ keyword, but the JSON key can; the value goes out as
  // the text of asa_group_class_text.
  w.field("class", asa_group_class_text(g.group_class));
  w.field("relatedIndependentId", g.related_independent_id);
  w.field("selectionOrder", g.selection_order);
  w.field("scoreRank", g.score_rank);
  w.field("referenceFrequencyHz", g.reference_frequency_hz);
  w.field("spacingHz", g.spacing_hz);
  // Derived from the vector, so it equals the length of memberPeaks below: four member peaks give
  // memberCount 4.
  w.field("memberCount", static_cast<std::uint64_t>(g.member_peaks.size()));
  w.field("groupEnergyPercent", g.group_energy_percent);
  w.field("allocatedIncrementPercent", g.allocated_increment_percent);
  w.field("uncoveredAfterSelectionPercent", g.uncovered_after_selection_percent);
  w.field("significantUncoveredEnergy", g.significant_uncovered_energy);
  w.field("priorityScore", g.priority_score);
  w.field("reviewInterestScore", g.review_interest_score);
  w.field("structuralScoreRaw", g.structural_score_raw);
  w.field("evidenceScoreRaw", g.evidence_score_raw);
  w.field("qualityScore", g.quality_score);
  w.field("energyScore", g.energy_score);
  w.field("incrementalScore", g.incremental_score);
  w.field("separationScore", g.separation_score);
  w.field("uncoveredScore", g.uncovered_score);
  w.key("memberPeaks").begin_array();
  for (const AsaPresentationPeak& p : g.member_peaks) {
    w.begin_object();
    w.field("peakRank", p.peak_rank);
    w.field("frequencyHz", p.frequency_hz);
    w.field("energyPercent", p.energy_percent);
    w.field("significanceScore", p.significance_score);
    w.end_object();
  }
  w.end_array();
  w.end_object();
}

}  // namespace

// Decoding uses the same table as the writer below, so a key means the same member in both
// directions. The last argument is a default-constructed record, whose values come from the struct
// itself.
Result<PeakDetectorSettings> deserialize_peak_detector_settings(const JsonValue& v) {
  return decode_settings(v, kPeakDetectorSettingsName, kPeakDetectorSettingsFields, PeakDetectorSettings{});
}

// The four settings writers differ only in their table; to change a key or the order, edit the
// table, not these functions.
void write_json(JsonWriter& w, const PeakDetectorSettings& s) { write_settings(w, s, kPeakDetectorSettingsFields); }

void write_json(JsonWriter& w, const PeakTrackerSettings& s) { write_settings(w, s, kPeakTrackerSettingsFields); }

void write_json(JsonWriter& w, const SignificanceSettings& s) { write_settings(w, s, kSignificanceSettingsFields); }

void write_json(JsonWriter& w, const GroupingSettings& s) { write_settings(w, s, kGroupingSettingsFields); }

// Used both for a detection's candidates and inside each track, so a change of keys here shows in
// both replies.
void write_json(JsonWriter& w, const AsaPeakCandidate& c) {
  w.begin_object();
  w.field("binIndex", c.bin_index);
  w.field("binFrequencyHz", c.bin_frequency_hz);
  w.field("interpolatedFrequencyHz", c.interpolated_frequency_hz);
  w.field("peakHold", c.peak_hold);
  w.field("linearAverage", c.linear_average);
  w.field("powerAverage", c.power_average);
  w.field("kpa", c.kpa);
  w.field("localBackground", c.local_background);
  w.field("prominenceDb", c.prominence_db);
  w.field("relativeAmplitude", c.relative_amplitude);
  w.end_object();
}

void write_json(JsonWriter& w, const AsaPeakDetection& d) {
  w.begin_object();
  w.field("channelIndex", d.channel_index);
  w.field("unit", d.unit);
  w.key("settings");
  write_json(w, d.settings);
  w.key("candidates").begin_array();
  for (const AsaPeakCandidate& c : d.candidates) write_json(w, c);
  w.end_array();
  // Derived from the vector, so it is 0 when candidates is an empty array.
  w.field("candidateCount", static_cast<std::uint64_t>(d.candidates.size()));
  w.end_object();
}

void write_json(JsonWriter& w, const AsaPeakTracking& t) {
  w.begin_object();
  w.field("channelIndex", t.channel_index);
  w.field("unit", t.unit);
  w.field("blockCount", t.block_count);
  w.field("frequencyResolutionHz", t.frequency_resolution_hz);
  w.key("settings");
  write_json(w, t.settings);
  // Counts the tracks, each of which carries one candidate, and is written before the array it
  // describes.
  w.field("candidateCount", static_cast<std::uint64_t>(t.tracks.size()));
  w.key("tracks").begin_array();
  for (const AsaPeakTrack& track : t.tracks) write_json(w, track);
  w.end_array();
  w.end_object();
}

void write_json(JsonWriter& w, const AsaSignificance& s) {
  w.begin_object();
  w.field("channelIndex", s.channel_index);
  w.field("unit", s.unit);
  w.field("bandLowHz", s.band_low_hz);
  w.field("bandHighHz", s.band_high_hz);
  w.field("bandRms", s.band_rms);
  w.field("totalBandMeanSquare", s.total_band_mean_square);
  w.field("assignedMeanSquare", s.assigned_mean_square);
  w.field("residualMeanSquare", s.residual_mean_square);
  w.field("assignedEnergyPercent", s.assigned_energy_percent);
  w.field("residualEnergyPercent", s.residual_energy_percent);
  // peakCount comes from the stored record, unlike the counts taken from a vector's size elsewhere
  // here; this function does not compare it with the peaks array.
  w.field("peakCount", s.peak_count);
  w.key("settings");
  write_json(w, s.settings);
  w.key("peaks").begin_array();
  // Peaks keep the order of the vector; rank is written as stored and not derived from the
  // position.
  for (const AsaSignificantPeak& p : s.peaks) {
    w.begin_object();
    w.field("rank", p.rank);
    w.field("binIndex", p.bin_index);
    w.field("frequencyHz", p.frequency_hz);
    w.field("peakHold", p.peak_hold);
    w.field("kpa", p.kpa);
    w.field("prominenceDb", p.prominence_db);
    w.field("presencePercent", p.presence_percent);
    w.field("amplitudeCv", p.amplitude_cv);
    w.field("energyFirstBin", p.energy_first_bin);
    w.field("energyLastBin", p.energy_last_bin);
    w.field("bandMeanSquare", p.band_mean_square);
    w.field("bandRms", p.band_rms);
    w.field("energyPercent", p.energy_percent);
    w.field("significanceScore", p.significance_score);
    w.field("suspiciousFrequencyJump", p.suspicious_frequency_jump);
    w.end_object();
  }
  w.end_array();
  w.end_object();
}

void write_json(JsonWriter& w, const AsaChannelSpectra& s) {
  w.begin_object();
  w.field("channelIndex", s.channel_index);
  // The frequencies and the three spectra go out as four plain number arrays rather than as one
  // object per bin.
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

void write_json(JsonWriter& w, const AsaChannelGroups& g) {
  w.begin_object();
  w.field("channelIndex", g.channel_index);
  w.field("unit", g.unit);
  w.field("frequencyResolutionHz", g.frequency_resolution_hz);
  w.field("peakCount", g.peak_count);
  // Both lists use the same overload, so the entries of groups and secondaryGroups have identical
  // keys and differ only in the array that holds them.
  w.key("groups").begin_array();
  for (const AsaSpectralGroup& group : g.groups) write_json(w, group);
  w.end_array();
  w.key("secondaryGroups").begin_array();
  for (const AsaSpectralGroup& group : g.secondary_groups) write_json(w, group);
  w.end_array();
  w.field("candidateGroupCount", g.candidate_group_count);
  w.key("unassignedPeakRanks");
  write_u64_array(w, g.unassigned_peak_ranks);
  w.key("settings");
  write_json(w, g.settings);
  w.end_object();
}

// Builds the whole text in memory and returns it in one piece; no branch in the body returns a
// failure.
Result<std::string> asa_presentation_json(AsaPresentation&& presentation) {
  // Moving into a local ends the document's life with this call, and const keeps the writing loop
  // from changing it.
  const AsaPresentation doc = std::move(presentation);
  JsonWriter w;
  w.begin_object();
  w.field("schemaVersion", doc.schema_version);
  w.field("algorithmVersion", doc.algorithm_version);
  w.key("channels").begin_array();
  for (const AsaPresentationChannel& c : doc.channels) {
    w.begin_object();
    w.field("channelIndex", c.channel_index);
    w.field("unit", c.unit);
    w.field("frequencyResolutionHz", c.frequency_resolution_hz);
    w.field("bandLowHz", c.band_low_hz);
    w.field("bandHighHz", c.band_high_hz);
    w.field("independentCount", c.independent_count);
    w.field("relatedCount", c.related_count);
    w.field("independentCoveragePercent", c.independent_coverage_percent);
    w.field("uncoveredGroupedEnergyPercent", c.uncovered_grouped_energy_percent);
    w.field("flaggedGroupCount", c.flagged_group_count);
    w.field("topIndependentGroupId", c.top_independent_group_id);
    w.field("topReviewGroupId", c.top_review_group_id);
    w.key("independent").begin_array();
    // Independent and related groups stay in two arrays; the counts above are stored fields, not
    // the sizes of these vectors.
    for (const AsaPresentationGroup& g : c.independent) write_group(w, g);
    w.end_array();
    w.key("related").begin_array();
    for (const AsaPresentationGroup& g : c.related) write_group(w, g);
    w.end_array();
    w.end_object();
  }
  w.end_array();
  w.end_object();
  return w.take();
}

}  // namespace korvane::asa
