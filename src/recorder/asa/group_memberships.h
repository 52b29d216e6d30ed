// The membership pass of Stage 5: families, taken in a fixed order of strength, become primary
// groups or secondary groups of an earlier primary group: a harmonic family on a multiple of a
// larger family's spacing that lies mostly in it ("derived_harmonic"), or a sideband family with
// the spacing and most peaks of an earlier one ("alternative_lattice_center").
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "core/result.h"
#include "recorder/asa/progress.h"
#include "recorder/asa/spectral_grouping.h"

namespace korvane::asa {

// "{groupType}:{16 hex digits of the reference frequency's bits}:{the same of the spacing}".
std::string asa_group_key(const AsaSpectralGroup& g);

// Whether g belongs to the primary group p, as a derived harmonic family or an alternative
// lattice centre.
bool asa_group_belongs_to(const AsaSpectralGroup& p, const AsaSpectralGroup& g, double df, double tolerance_bins,
                          double relative_tolerance);

// True when a comes before b in the pass's order.
bool compare_group_candidates(const AsaSpectralGroup& a, const AsaSpectralGroup& b);

struct AsaGroupMemberships {
  std::vector<AsaSpectralGroup> primary;
  std::vector<AsaSpectralGroup> secondary;  // parent reference: the parent's key
};

// What the pass reads of a family (compare_group_candidates and the relation between families).
struct AsaMembershipFacts {
  int type_rank = 0;  // asa_group_type_rank of its type
  double carrier_energy_percent = 0.0;
  double reference_frequency_hz = 0.0;
  double spacing_hz = 0.0;
  double structural_score = 0.0;
  std::uint64_t matched_count = 0;
  std::span<const std::uint32_t> peaks;  // member peak ids, ascending and distinct
};

inline constexpr std::uint32_t kAsaNoParent = std::numeric_limits<std::uint32_t>::max();

// The pass over families given by their places in a list.
struct AsaMembershipPlan {
  std::vector<std::uint32_t> order;   // the families in the order of the pass
  std::vector<std::uint32_t> parent;  // per family: the place of its parent, or kAsaNoParent for a primary group
};

// The pass on facts. `pairs` lists at least every pair of non-harmonic families that
// find_overlapping_families lists for them (only those are compared). With a context the cancel
// flag is checked before every family; without one it cannot fail.
Result<AsaMembershipPlan> plan_group_memberships(std::span<const AsaMembershipFacts> families,
                                                 std::span<const AsaFamilyPair> pairs, double df, double tolerance_bins,
                                                 double relative_tolerance, const AsaProgressContext* ctx);

// With a context the cancel flag is checked before every family; without one it cannot fail.
Result<AsaGroupMemberships> assign_group_memberships(std::vector<AsaSpectralGroup> families, double df,
                                                     double tolerance_bins, double relative_tolerance,
                                                     const AsaProgressContext* ctx);

}  // namespace korvane::asa
