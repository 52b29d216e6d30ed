// The rules of the spectral grouping that judge its families, apart from the search that finds
// them: a family's summary values, the two orders of families (by evidence, by type), and when a
// family is a near-copy of a stronger one. Written for whole records and, for the stage's own
// compact families, on the values they read.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "recorder/asa/spectral_grouping.h"

namespace korvane::asa {

// "harmonic" 0, "sideband_candidate" 1, any other type 2.
int asa_group_type_rank(std::string_view type);
// The `energyPercent` of the first member with sideband index 0, or 0 without one.
double asa_carrier_energy_percent(const AsaSpectralGroup& g);
// The member peak indices, ascending and distinct.
std::vector<std::uint64_t> asa_member_peak_set(const AsaSpectralGroup& g);
// |a ∩ b| of two ascending sets.
std::size_t count_shared_peaks(std::span<const std::uint64_t> a, std::span<const std::uint64_t> b);

// Fills the summary values of g from its members (matchedCount, memberEnergyPercent,
// maximumErrorHz, evidenceScore, dominantMemberFractionPercent, structuralScore) and makes it a
// primary group without id or parent.
void summarize_group(AsaSpectralGroup& g);
// True when a comes before b by evidence: type, then (two "sideband_candidate" families) the
// carrier's energy, evidence, member energy and matched count descending, reference frequency.
bool compare_group_evidence(const AsaSpectralGroup& a, const AsaSpectralGroup& b);
// True when a comes before b by type, then member energy and evidence descending.
bool compare_group_types(const AsaSpectralGroup& a, const AsaSpectralGroup& b);
// Whether c is a near-copy of the stronger family g.
bool is_redundant_group(const AsaSpectralGroup& g, const AsaSpectralGroup& c, double df, double tolerance_bins,
                        double relative_tolerance);

// The values that summarize_group fills.
struct AsaGroupSummary {
  std::uint64_t matched = 0;
  double energy = 0.0;
  double error = 0.0;
  double evidence = 0.0;
  double dominant = 0.0;
  double structural = 0.0;
};

// The summary of n members; `member(i)` gives the energyPercent, significanceScore and
// deviationHz of member i, in member order.
template <class Member>
AsaGroupSummary summarize_members(std::size_t n, Member member) {
  double energy = 0.0, score = 0.0, error = 0.0, strongest = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const auto [e, sc, deviation] = member(i);
    energy += e;
    score += sc;
    error = std::max(error, std::fabs(deviation));
    strongest = i == 0 ? e : std::max(strongest, e);
  }
  AsaGroupSummary s;
  s.matched = n;
  s.energy = energy;
  s.error = error;
  const double count = static_cast<double>(n);
  s.evidence = std::min(std::min(count / 6.0, 1.0) * (score / count), 100.0);
  s.dominant = energy > 0.0 ? strongest * 100.0 / energy : 0.0;
  s.structural = s.evidence * ((1.0 - s.dominant / 100.0) * 0.65 + 0.35);
  return s;
}

void write_group_summary(AsaSpectralGroup& g, const AsaGroupSummary& s);

// What the near-copy test reads of a family.
struct AsaRedundancyFacts {
  int rank;  // asa_group_type_rank
  double spacing_hz;
  double carrier_energy;  // asa_carrier_energy_percent
  std::size_t size;       // distinct member peaks
};

// is_redundant_group(g, c) on their facts, with `shared_count` = |P ∩ Q| of their peak sets.
bool is_redundant_family(const AsaRedundancyFacts& g, const AsaRedundancyFacts& c, std::size_t shared_count, double df,
                         double tolerance_bins, double relative_tolerance);

}  // namespace korvane::asa
