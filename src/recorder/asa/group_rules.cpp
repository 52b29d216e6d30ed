/*
 * Judges spectral families by their member peaks and summary values: how strong one is, which of
 * two comes first, and whether one nearly repeats another. The functions on whole records reduce
 * them to distinct peak sets and a few facts, and is_redundant_family decides on those facts
 * alone, so compact families can use the same rule. The orderings compare type first and pass to a
 * later key only when the earlier ones are level.
 */
#include "recorder/asa/group_rules.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>

#include "recorder/asa/asa_common.h"

namespace korvane::asa {

int asa_group_type_rank(std::string_view type) {
  if (type == kHarmonic) return 0;
  if (type == kSidebandCandidate) return 1;
  return 2;
}

// A family without a carrier member and one whose carrier has no energy both give 0, so callers
// cannot tell them apart.
double asa_carrier_energy_percent(const AsaSpectralGroup& g) {
  for (const AsaGroupMember& m : g.members)
    if (m.sideband_index && *m.sideband_index == 0) return m.energy_percent;
  return 0.0;
}

// Duplicates are dropped, so the size of this set can be smaller than matched_count, which counts
// members.
std::vector<std::uint64_t> asa_member_peak_set(const AsaSpectralGroup& g) {
  std::vector<std::uint64_t> set;
  set.reserve(g.members.size());
  for (const AsaGroupMember& m : g.members) set.push_back(m.peak_index);
  std::sort(set.begin(), set.end());
  set.erase(std::unique(set.begin(), set.end()), set.end());
  return set;
}

namespace {

// Walks both lists once, advancing the side with the smaller id. Both must be ascending and
// distinct: an id repeated in both would be counted more than once.
template <class Id>
std::size_t shared_count(std::span<const Id> a, std::span<const Id> b) {
  std::size_t shared = 0;
  for (std::size_t i = 0, j = 0; i < a.size() && j < b.size();) {
    if (a[i] < b[j]) {
      ++i;
    } else if (b[j] < a[i]) {
      ++j;
    } else {
      ++shared, ++i, ++j;
    }
  }
  return shared;
}

}  // namespace

std::size_t count_shared_peaks(std::span<const std::uint64_t> a, std::span<const std::uint64_t> b) {
  return shared_count(a, b);
}

namespace {

// The wider of the two tolerances applies. With df 0.1, 1.5 bins and a relative 0.005, spacings 50
// and 50.2 differ by more than the absolute 0.15 but match within the relative 0.251.
bool spacings_match(double a, double b, double df, double tolerance_bins, double relative_tolerance) {
  const double larger = b > a ? b : a;
  const double relative = relative_tolerance * std::fabs(larger);
  const double absolute = tolerance_bins * df;
  return std::fabs(a - b) <= (relative > absolute ? relative : absolute);
}

AsaRedundancyFacts redundancy_facts(const AsaSpectralGroup& g, std::size_t size) {
  return {asa_group_type_rank(g.group_type), g.spacing_hz, asa_carrier_energy_percent(g), size};
}

}  // namespace

bool is_redundant_family(const AsaRedundancyFacts& g, const AsaRedundancyFacts& c, std::size_t shared_count, double df,
                         double tolerance_bins, double relative_tolerance) {
  // Identical sets are redundant whatever their type or spacing. Two empty sets end here as well;
  // with just one empty, the overlap below is 0/0 and fails its test.
  if (shared_count == g.size && g.size == c.size) return true;  // the same set
  const double shared = static_cast<double>(shared_count);
  const std::size_t m = std::min(g.size, c.size);
  const double overlap = shared / static_cast<double>(m);
  // Every rule below needs an overlap of at least 0.8.
  if (!(overlap >= 0.8)) return false;
  const double jaccard = shared / (static_cast<double>(g.size + c.size) - shared);
  const bool match = spacings_match(g.spacing_hz, c.spacing_hz, df, tolerance_bins, relative_tolerance);
  // With a carrier energy of 10 in g, c is kept from 2 upwards. A g without carrier energy gives
  // no such exemption, and the rules below decide.
  if (g.rank == 1 && c.rank == 1 && match && m >= 5 && overlap >= 0.8 && jaccard >= 0.6) {
    // The same lattice around a carrier of its own (a carrier of g that carries energy; none
    // counts as 0).
    if (g.carrier_energy > 0.0 && c.carrier_energy >= 0.2 * g.carrier_energy) return false;
  }
  // Sets of 10 and 8 peaks sharing 8 have overlap 1 and jaccard 0.8: redundant when the spacings
  // match, kept when they do not. The middle rule catches a small family inside a large one, such
  // as 5 peaks within 20, where jaccard is only 0.25.
  if (match)
    return (overlap >= 0.8 && jaccard >= 0.7) || (m >= 5 && overlap >= 0.9) || (overlap >= 0.95 && jaccard >= 0.9);
  return overlap >= 0.95 && jaccard >= 0.9;
}

void write_group_summary(AsaSpectralGroup& g, const AsaGroupSummary& s) {
  g.matched_count = s.matched;
  g.member_energy_percent = s.energy;
  g.maximum_error_hz = s.error;
  g.evidence_score = s.evidence;
  g.dominant_member_fraction_percent = s.dominant;
  g.structural_score = s.structural;
}

void summarize_group(AsaSpectralGroup& g) {
  // Scores 80, 60, 70 average 70, and three of six members halve that to an evidence of 35.
  // Energies 5, 3, 2 make the dominant share 50 percent, so the structural score is 35 * (0.5 *
  // 0.65 + 0.35) = 23.625.
  write_group_summary(g, summarize_members(g.members.size(), [&](std::size_t i) {
                        const AsaGroupMember& m = g.members[i];
                        return std::tuple{m.energy_percent, m.significance_score, m.deviation_hz};
                      }));
  g.group_role = std::string(kPrimaryRole);
  g.parent_group_id.reset();
  g.id.clear();
}

bool compare_group_evidence(const AsaSpectralGroup& a, const AsaSpectralGroup& b) {
  const int ra = asa_group_type_rank(a.group_type), rb = asa_group_type_rank(b.group_type);
  if (ra != rb) return ra < rb;
  int c = 0;
  if (a.group_type == kSidebandCandidate && b.group_type == kSidebandCandidate) {
    c = total_order_compare(asa_carrier_energy_percent(a), asa_carrier_energy_percent(b));
    if (c != 0) return c > 0;
  }
  if ((c = total_order_compare(a.evidence_score, b.evidence_score)) != 0) return c > 0;
  if ((c = total_order_compare(a.member_energy_percent, b.member_energy_percent)) != 0) return c > 0;
  if (a.matched_count != b.matched_count) return a.matched_count > b.matched_count;
  return total_order_compare(a.reference_frequency_hz, b.reference_frequency_hz) < 0;
}

// Families level on type, energy and evidence are equivalent here, so their relative order depends
// on the sort that uses this.
bool compare_group_types(const AsaSpectralGroup& a, const AsaSpectralGroup& b) {
  const int ra = asa_group_type_rank(a.group_type), rb = asa_group_type_rank(b.group_type);
  if (ra != rb) return ra < rb;
  int c = total_order_compare(a.member_energy_percent, b.member_energy_percent);
  if (c != 0) return c > 0;
  c = total_order_compare(a.evidence_score, b.evidence_score);
  return c > 0;
}

// The argument order matters for the carrier exemption alone, which measures c's carrier against
// g's; the other tests are symmetric.
bool is_redundant_group(const AsaSpectralGroup& g, const AsaSpectralGroup& c, double df, double tolerance_bins,
                        double relative_tolerance) {
  const std::vector<std::uint64_t> p = asa_member_peak_set(g), q = asa_member_peak_set(c);
  return is_redundant_family(redundancy_facts(g, p.size()), redundancy_facts(c, q.size()), count_shared_peaks(p, q), df,
                             tolerance_bins, relative_tolerance);
}

}  // namespace korvane::asa
