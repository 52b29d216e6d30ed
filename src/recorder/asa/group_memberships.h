// The membership pass of Stage 5: families, taken in a fixed order of strength, become primary
// groups or secondary groups of an earlier primary group: a harmonic family on a multiple of a
// larger family's spacing that lies mostly in it ("derived_harmonic"), or a sideband family with
// the spacing and most peaks of an earlier one ("alternative_lattice_center").
#pragma once

#include <string>
#include <vector>

#include "core/result.h"
#include "recorder/asa/progress.h"
#include "recorder/asa/spectral_grouping.h"

namespace korvane::asa {

// "{groupType}:{16 hex digits of the reference frequency's bits}:{the same of the spacing}".
std::string asa_group_key(const AsaSpectralGroup& g);

// True when a comes before b in the pass's order.
bool compare_group_candidates(const AsaSpectralGroup& a, const AsaSpectralGroup& b);

struct AsaGroupMemberships {
  std::vector<AsaSpectralGroup> primary;
  std::vector<AsaSpectralGroup> secondary;  // parent reference: the parent's key
};

// With a context the cancel flag is checked before every family; without one it cannot fail.
Result<AsaGroupMemberships> assign_group_memberships(std::vector<AsaSpectralGroup> families, double df,
                                                     double tolerance_bins, double relative_tolerance,
                                                     const AsaProgressContext* ctx);

}  // namespace korvane::asa
