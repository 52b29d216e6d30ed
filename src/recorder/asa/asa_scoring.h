// Stage 6.2B of the ASA: the classified groups of a channel scored on five 0-to-100 components
// (energy, quality, incremental, separation, uncovered) and ranked twice: the independent groups
// by priority, every other group by review interest; checked first against Stage 6.1 and for
// conservation of the selected energy.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "recorder/asa/consolidation.h"
#include "recorder/asa/prioritization.h"
#include "recorder/asa/progress.h"

namespace korvane::asa {

struct ScoringWeights {
  double energy_weight = 0.25;
  double structural_weight = 0.3;
  double incremental_weight = 0.3;
  double separation_weight = 0.15;
  double energy_reference_percent = 0.2;
  double energy_saturation_percent = 20.0;
  double structural_scale = 40.0;
  double evidence_scale = 55.0;
  double uncovered_energy_scale_percent = 2.0;
  double review_structural_weight = 0.35;
  double review_energy_weight = 0.25;
  double review_uncovered_weight = 0.4;
};

Result<void> validate_scoring_weights(const ScoringWeights& w);

struct AsaScoredGroup {
  std::optional<std::uint64_t> selection_order;
  std::optional<double> priority_score;         // independent groups
  std::optional<double> review_interest_score;  // every other group
  std::string id;
  std::string group_type;
  std::string original_role;
  std::optional<std::string> original_parent_group_id;
  std::optional<std::string> related_independent_id;
  std::uint64_t score_rank = 0;
  double group_energy_percent = 0.0;
  double allocated_increment_percent = 0.0;
  double uncovered_after_selection_percent = 0.0;
  double structural_score_raw = 0.0;
  double evidence_score_raw = 0.0;
  double energy_score = 0.0;
  double quality_score = 0.0;
  double incremental_score = 0.0;
  double separation_score = 0.0;
  double uncovered_score = 0.0;
  bool significant_uncovered_energy = false;
  AsaGroupClass group_class = AsaGroupClass::Independent;
};

struct AsaScoring {
  std::vector<AsaScoredGroup> independent;  // best first
  std::vector<AsaScoredGroup> related;      // best first
  std::uint64_t independent_count = 0;
  std::uint64_t related_count = 0;
  double independent_coverage_percent = 0.0;
  double uncovered_grouped_energy_percent = 0.0;
  std::uint16_t channel_index = 0;
};

// The scores of one group (`score_rank` 0 until ranked).
AsaScoredGroup compute_asa_group_scores(const AsaPrioritizedGroup& group, double structural_score,
                                        double evidence_score, const ScoringWeights& w);
// True when a comes first: greater key (priority or review interest) in the total order, then the
// smaller id.
bool compare_scored_groups(const AsaScoredGroup& a, const AsaScoredGroup& b);

Result<AsaScoring> score_asa_groups(const AsaConsolidation& consolidation, const AsaPrioritization& prioritization,
                                    const ScoringWeights& weights, const AsaProgressContext& ctx);

}  // namespace korvane::asa
