// Stage 6.2A of the ASA: which groups of a channel explain energy of their own. The primary
// groups are walked in order and selected greedily while they add energy not yet covered
// ("independent", numbered in selection order); every other group gets a class, its related
// independent group and its uncovered energy, and the channel its coverage.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "recorder/asa/consolidation.h"
#include "recorder/asa/progress.h"

namespace korvane::asa {

struct RefinementSettings {
  double redundant_energy_overlap = 0.8;
  double max_new_energy_fraction = 0.2;
  double redundant_jaccard = 0.7;
  double uncovered_flag_percent = 1.0;
  double min_distinct_group_score = 60.0;
};

Result<void> validate_refinement_settings(const RefinementSettings& s);

enum class AsaGroupClass : std::uint8_t {
  Independent = 0,
  Nested = 1,
  Alternative = 2,
  DerivedSecondary = 3,
  AlternativeSecondary = 4,
};
std::string_view asa_group_class_text(AsaGroupClass c);

struct AsaPrioritizedGroup {
  std::optional<std::uint64_t> selection_order;
  std::string id;
  std::string group_type;
  std::string original_role;
  std::optional<std::string> original_parent_group_id;
  std::optional<std::string> related_independent_id;
  double group_energy_percent = 0.0;
  double allocated_increment_percent = 0.0;
  double energy_overlap = 0.0;
  double jaccard = 0.0;
  double uncovered_after_selection_percent = 0.0;
  bool significant_uncovered_energy = false;
  AsaGroupClass group_class = AsaGroupClass::Independent;
};

struct AsaPrioritization {
  std::vector<AsaPrioritizedGroup> groups;  // primary groups in order, then secondary groups
  std::uint64_t independent_count = 0;
  double independent_coverage_percent = 0.0;
  double uncovered_grouped_energy_percent = 0.0;
  std::uint16_t channel_index = 0;
};

// Peak rank → energy. A peak is referred to by its place in ascending rank, so that a set of
// peaks is a list of places and ascending places are ascending ranks.
class AsaPeakEnergyTable {
 public:
  // False when a rank is 0 or repeated, or an energy is not finite or below zero.
  bool build(std::span<const AsaPeakAllocation> peaks);
  // The place of `rank`, or none when the table does not hold it.
  std::optional<std::uint64_t> place(std::uint64_t rank) const;
  std::size_t size() const { return ranks_.size(); }
  // E(S): the energies of the places of S (ascending), added in that order from 0.
  double energy(std::span<const std::uint64_t> places) const;
  double energy_at(std::uint64_t place) const { return energies_[static_cast<std::size_t>(place)]; }

 private:
  std::vector<std::uint64_t> ranks_;  // ascending
  std::vector<double> energies_;      // of each rank
};

// An independent group chosen so far: its id, type and member places (ascending, distinct).
struct AsaSelectedGroup {
  std::string id;
  std::string group_type;
  std::vector<std::uint64_t> members;
};

struct AsaRelatedIndependent {
  std::optional<std::string> id;
  std::string group_type;
  std::uint64_t shared = 0;
  double overlap = 0.0;
  double jaccard = 0.0;
  bool contained = false;  // all of the member set belongs to the related group
};

// One selected group `s` sharing `shared` peaks of energy `shared_energy` with a member set of
// `size` peaks and energy `energy`, taken as `best` when it shares more energy, or as much and a
// larger Jaccard index, or both and has the smaller id (each within 1e-12).
void consider_related(AsaRelatedIndependent& best, const AsaSelectedGroup& s, std::size_t shared, double shared_energy,
                      std::size_t size, double energy);

// Whether a primary group is selected as independent, with its related independent group `r`, the
// energy of its peaks not yet covered and that energy's fraction of its own; `tiny` the least new
// energy that counts.
bool selected_as_independent(const AsaGroupAllocation& g, const AsaRelatedIndependent& r, double new_energy,
                             double new_fraction, double tiny, const RefinementSettings& settings);

// A group's record with its related independent group and class; no selection order, increment
// or uncovered energy yet.
AsaPrioritizedGroup prioritized_group_record(const AsaGroupAllocation& g, const AsaRelatedIndependent& r,
                                             AsaGroupClass group_class);

Result<AsaPrioritization> prioritize_asa_groups(const AsaConsolidation& consolidation,
                                                const RefinementSettings& settings, const AsaProgressContext& ctx);

}  // namespace korvane::asa
