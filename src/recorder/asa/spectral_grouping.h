// Stage 5 of the ASA: families of a channel's significant peaks that belong together, harmonic
// (a fundamental and peaks near its multiples) and sideband (a carrier with symmetric pairs,
// labelled a frequency lattice when a first sideband outweighs its carrier), scored, ordered,
// thinned of near-copies, split into primary and secondary groups and named. The rules that judge
// the families are in group_rules.h.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "recorder/asa/peak_indexes.h"
#include "recorder/asa/progress.h"
#include "recorder/asa/significance.h"

namespace korvane::asa {

struct GroupingSettings {
  double tolerance_bins = 0.65;
  double relative_tolerance = 0.001;
  std::uint64_t maximum_harmonic_order = 16;
  std::uint64_t minimum_harmonics = 3;
  std::uint64_t minimum_sideband_pairs = 2;
  double minimum_sideband_offset_bins = 3.0;
  double minimum_sideband_presence_percent = 20.0;
};

// "Invalid ASA spectral-grouping settings" for a value outside its range.
Result<void> validate_grouping_settings(const GroupingSettings& s);

inline constexpr std::string_view kHarmonic = "harmonic";
inline constexpr std::string_view kSidebandCandidate = "sideband_candidate";
inline constexpr std::string_view kFrequencyLattice = "frequency_lattice";
inline constexpr std::string_view kPrimaryRole = "primary";
inline constexpr std::string_view kDerivedHarmonicRole = "derived_harmonic";
inline constexpr std::string_view kAlternativeLatticeCenterRole = "alternative_lattice_center";

struct AsaGroupMember {
  std::uint64_t peak_index = 0;
  std::uint64_t peak_rank = 0;
  double frequency_hz = 0.0;
  std::optional<std::uint64_t> order;          // harmonic families
  std::optional<std::int32_t> sideband_index;  // sideband families
  double deviation_hz = 0.0;
  double energy_percent = 0.0;
  double significance_score = 0.0;
};

struct AsaSpectralGroup {
  std::string id;
  std::string group_type;
  double reference_frequency_hz = 0.0;
  double spacing_hz = 0.0;
  std::vector<AsaGroupMember> members;
  std::uint64_t matched_count = 0;
  std::uint64_t symmetric_pairs = 0;
  double member_energy_percent = 0.0;
  double maximum_error_hz = 0.0;
  double evidence_score = 0.0;
  std::string group_role;
  std::optional<std::string> parent_group_id;
  double dominant_member_fraction_percent = 0.0;
  double structural_score = 0.0;
};

struct AsaChannelGroups {
  std::uint16_t channel_index = 0;
  std::string unit;
  double frequency_resolution_hz = 0.0;
  std::uint64_t peak_count = 0;
  std::vector<AsaSpectralGroup> groups;            // primary, in output order
  std::vector<AsaSpectralGroup> secondary_groups;  // in the order of the membership pass
  std::uint64_t candidate_group_count = 0;
  std::vector<std::uint64_t> unassigned_peak_ranks;
  GroupingSettings settings;
};

// The pairs of the sideband search, which the stage builds on: every carrier (present at least
// minimumSidebandPresencePercent) with every peak qualifying as its first lower sideband, in
// peak-list order, and the upper sideband of the pair, the peak above the carrier nearest to the
// lower one's mirror; `visit(carrier, lower, upper)` for each pair that has one. With a context
// the cancel flag is polled before every carrier and every 64th lower peak.
Result<void> for_each_sideband_pair(std::span<const AsaSignificantPeak> peaks, const AsaNearestPeakIndex& index,
                                    double df, const GroupingSettings& settings, const AsaProgressContext* ctx,
                                    const std::function<void(std::size_t, std::size_t, std::size_t)>& visit);

// Stage 5 for one channel. With a context (the staged analysis) the cancel flag is polled at the
// stage's check points; without one (the grouping command) it never is, with the same result.
Result<AsaChannelGroups> group_asa_peaks(const AsaSignificance& significance, double df,
                                         const GroupingSettings& settings, const AsaProgressContext* ctx);

}  // namespace korvane::asa
