// Stage 6.1 of the ASA: a channel's Stage 4 peaks joined with its Stage 5 groups and checked
// against them: every group with the Stage 4 ranks and mean square of its members, the overlaps
// of groups that share peaks, the groups of every peak, and the channel's energy balance
// (grouped, ungrouped and residual mean square). A peak's energy is never split between groups.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "recorder/asa/progress.h"
#include "recorder/asa/significance.h"
#include "recorder/asa/spectral_grouping.h"

namespace korvane::asa {

struct AsaGroupOverlap {
  std::string other_group_id;
  std::vector<std::uint64_t> shared_peak_ranks;  // ascending
  bool identical_members = false;
};

struct AsaGroupAllocation {
  std::string id;
  std::string group_type;
  std::string group_role;
  std::optional<std::string> parent_group_id;
  std::vector<std::uint64_t> member_ranks;  // member order
  std::uint64_t member_count = 0;
  std::uint64_t symmetric_pairs = 0;
  double reference_frequency_hz = 0.0;
  double spacing_hz = 0.0;
  double group_energy_percent = 0.0;
  double group_mean_square = 0.0;
  double maximum_error_hz = 0.0;
  double evidence_score = 0.0;
  double structural_score = 0.0;
  double dominant_member_fraction_percent = 0.0;
};

struct AsaPeakAllocation {
  std::vector<std::string> group_ids;  // primary groups first, then secondary, in list order
  std::uint64_t rank = 0;
  double frequency_hz = 0.0;
  double energy_percent = 0.0;
  double band_mean_square = 0.0;
  double significance_score = 0.0;
};

struct AsaConsolidation {
  std::uint16_t channel_index = 0;
  std::string unit;
  double frequency_resolution_hz = 0.0;
  double band_low_hz = 0.0;
  double band_high_hz = 0.0;
  std::uint64_t peak_count = 0;
  std::uint64_t candidate_group_count = 0;
  double total_band_mean_square = 0.0;
  double assigned_mean_square = 0.0;
  double residual_mean_square = 0.0;
  double grouped_mean_square = 0.0;
  double ungrouped_mean_square = 0.0;
  double balance_error_mean_square = 0.0;
  std::vector<AsaGroupAllocation> primary_groups;
  std::vector<AsaGroupAllocation> secondary_groups;
  std::vector<AsaPeakAllocation> peaks;  // Stage 4 (rank) order
  std::vector<std::uint64_t> unassigned_peak_ranks;
};

// One group's allocation; adds the group's id to the entry of each member's
// peak position in `peak_groups`.
Result<AsaGroupAllocation> build_group_allocation(const AsaSpectralGroup& group,
                                                  const std::vector<AsaSignificantPeak>& peaks,
                                                  std::vector<std::vector<std::string>>& peak_groups);

// The checks before the groups: the channel, totals and peaks of the two records.
Result<void> check_consolidation_channel(const AsaSignificance& significance, const AsaChannelGroups& groups);
// The steps after the groups' allocations (`out`): the unassigned ranks checked against
// `peak_groups` (per peak position, the ids of the groups holding it), the peak allocations, the
// energy balance and the channel's values.
Result<AsaConsolidation> complete_consolidation(const AsaSignificance& significance, const AsaChannelGroups& groups,
                                                AsaConsolidation out,
                                                std::vector<std::vector<std::string>> peak_groups);

// Checks the Stage 4 and Stage 5 records of a channel against each other and joins them.
Result<AsaConsolidation> consolidate_asa_groups(const AsaSignificance& significance, const AsaChannelGroups& groups,
                                                const AsaProgressContext& ctx);

// The overlaps of a consolidation's groups, worked out when asked for: on a crowded channel the
// groups that share a peak make far more pairs than there are groups, so they are not kept.
// Groups are named by their position in the primary groups followed by the secondary groups.
class AsaGroupOverlaps {
 public:
  explicit AsaGroupOverlaps(const AsaConsolidation& c);
  std::size_t group_count() const { return ids_.size(); }
  // One per other group that holds a member rank of the group at `position`, in the order of
  // the other group's position, with the ranks both hold, ascending, and whether they hold the
  // same set of ranks.
  std::vector<AsaGroupOverlap> of(std::size_t position) const;

 private:
  std::vector<const std::string*> ids_;
  std::vector<std::size_t> first_;         // per group: where its ranks start in ranks_ and places_
  std::vector<std::uint64_t> ranks_;       // each group's distinct member ranks, ascending
  std::vector<std::size_t> places_;        // the place of each of those ranks among all ranks met
  std::vector<std::size_t> holder_first_;  // per place: where its groups start in holders_
  std::vector<std::size_t> holders_;       // the groups holding each place, ascending
};

}  // namespace korvane::asa
