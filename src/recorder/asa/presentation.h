// Stage 6.3A of the ASA: the versioned result document. Every channel's Stage 6.1 groups and
// peaks are joined with its two Stage 6.2B rankings, checked to agree group by group and peak by
// peak, and written in a fixed channel order (schema "1.0", algorithm "6.2B").
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/result.h"
#include "recorder/asa/asa_common.h"
#include "recorder/asa/asa_scoring.h"
#include "recorder/asa/consolidation.h"
#include "recorder/asa/prioritization.h"
#include "recorder/asa/progress.h"

namespace korvane::asa {

struct AsaPresentationPeak {
  std::uint64_t peak_rank = 0;
  double frequency_hz = 0.0;
  double energy_percent = 0.0;
  double significance_score = 0.0;
};

struct AsaPresentationGroup {
  std::string id;
  std::string group_type;
  std::string original_role;
  std::optional<std::string> original_parent_group_id;
  AsaGroupClass group_class = AsaGroupClass::Independent;
  std::optional<std::string> related_independent_id;
  std::optional<std::uint64_t> selection_order;
  std::uint64_t score_rank = 0;
  double reference_frequency_hz = 0.0;
  double spacing_hz = 0.0;
  double group_energy_percent = 0.0;
  double allocated_increment_percent = 0.0;
  double uncovered_after_selection_percent = 0.0;
  bool significant_uncovered_energy = false;
  std::optional<double> priority_score;
  std::optional<double> review_interest_score;
  double structural_score_raw = 0.0;
  double evidence_score_raw = 0.0;
  double quality_score = 0.0;
  double energy_score = 0.0;
  double incremental_score = 0.0;
  double separation_score = 0.0;
  double uncovered_score = 0.0;
  std::vector<AsaPresentationPeak> member_peaks;
};

struct AsaPresentationChannel {
  std::uint16_t channel_index = 0;
  std::string unit;
  double frequency_resolution_hz = 0.0;
  double band_low_hz = 0.0;
  double band_high_hz = 0.0;
  std::uint64_t independent_count = 0;
  std::uint64_t related_count = 0;
  double independent_coverage_percent = 0.0;
  double uncovered_grouped_energy_percent = 0.0;
  std::uint64_t flagged_group_count = 0;
  std::optional<std::string> top_independent_group_id;
  std::optional<std::string> top_review_group_id;
  std::vector<AsaPresentationGroup> independent;
  std::vector<AsaPresentationGroup> related;
};

struct AsaPresentation {
  std::string schema_version = "1.0";
  std::string algorithm_version = "6.2B";
  std::vector<AsaPresentationChannel> channels;  // ascending channel index
};

// The lookup tables of one channel.
struct AsaPresentationTables {
  explicit AsaPresentationTables(std::size_t group_count) : scored_ids(group_count), groups(group_count) {}
  // The place of `rank` in `peaks`, or none.
  std::optional<std::size_t> place(std::uint64_t rank) const;

  AsaIdTable<bool> scored_ids;
  AsaIdTable<const AsaGroupAllocation*> groups;
  std::vector<AsaPresentationPeak> peaks;  // ascending rank, distinct
  std::vector<std::uint64_t> listed;       // per peak: the last group (counted from 1) that listed it
  std::uint64_t listing = 0;               // the groups presented so far
};

// The checks of the scored group at place n of its ranking (of independent groups or not).
Result<void> check_scored_group_rank(const AsaScoredGroup& s, std::size_t n, bool independent);
// The checks of a scored group against its Stage 6.1 group.
Result<void> check_scored_group_source(const AsaScoredGroup& s, const AsaGroupAllocation& src);
// The presentation group of s at place n of its ranking, without its member peaks.
AsaPresentationGroup presentation_group_record(const AsaScoredGroup& s, const AsaGroupAllocation& src, std::size_t n);

// The first `count` groups of one ranking as presentation groups.
Result<std::vector<AsaPresentationGroup>> present_scored_groups(std::span<const AsaScoredGroup> ranking,
                                                                std::uint64_t count, bool independent,
                                                                AsaPresentationTables& tables);
std::uint64_t count_flagged_groups(std::span<const AsaPresentationGroup> independent,
                                   std::span<const AsaPresentationGroup> related);

// Makes the two lists of `ch` from a channel's groups and scores, with their checks.
using AsaChannelPresenter =
    std::function<Result<void>(const AsaConsolidation&, const AsaScoring&, AsaPresentationChannel&)>;
// The document with each channel's lists made by `present`; the channel checks and values are
// the document's own.
Result<AsaPresentation> build_asa_presentation_with(std::span<const AsaConsolidation> consolidations,
                                                    std::span<const AsaScoring> scorings, const AsaProgressContext& ctx,
                                                    const AsaChannelPresenter& present);

Result<AsaPresentation> build_asa_presentation(std::span<const AsaConsolidation> consolidations,
                                               std::span<const AsaScoring> scorings, const AsaProgressContext& ctx);

}  // namespace korvane::asa
