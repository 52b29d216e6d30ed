#include "recorder/asa/consolidation.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "core/text.h"
#include "recorder/asa/asa_common.h"

namespace korvane::asa {

namespace {

bool blank(std::string_view s) { return trim_unicode(s).empty(); }

Failure invalid(std::string_view label) { return fail("ASA Stage 6.1 invalid " + std::string(label)); }

std::vector<std::uint64_t> sorted_ranks(const std::vector<std::uint64_t>& ranks) {
  std::vector<std::uint64_t> out = ranks;
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace

Result<AsaGroupAllocation> build_group_allocation(const AsaSpectralGroup& g, const std::vector<AsaSignificantPeak>& peaks,
                                                  std::vector<std::vector<std::string>>& peak_groups) {
  if (blank(g.id) || blank(g.group_type) || blank(g.group_role) || !finite_non_negative(g.reference_frequency_hz) ||
      !finite_positive(g.spacing_hz) || g.members.empty() || g.members.size() != g.matched_count)
    return fail("ASA Stage 6.1 invalid group " + g.id);
  if (!finite_non_negative(g.member_energy_percent)) return invalid("group energy");
  if (!finite_non_negative(g.maximum_error_hz)) return invalid("group error");
  if (!finite_non_negative(g.evidence_score)) return invalid("group evidence");
  if (!finite_non_negative(g.structural_score)) return invalid("group structural score");
  if (!finite_non_negative(g.dominant_member_fraction_percent)) return invalid("group concentration");

  AsaGroupAllocation a;
  a.member_ranks.reserve(g.members.size());
  std::set<std::uint64_t> indices;
  double energy = 0.0;
  for (const AsaGroupMember& m : g.members) {
    if (m.peak_index >= peaks.size()) return fail("ASA Stage 6.1 invalid peak index in " + g.id);
    const AsaSignificantPeak& p = peaks[m.peak_index];
    if (!indices.insert(m.peak_index).second || p.rank != m.peak_rank ||
        !(std::fabs(p.frequency_hz - m.frequency_hz) <= std::max(std::fabs(p.frequency_hz), 1.0) * 1e-9) ||
        !(std::fabs(p.energy_percent - m.energy_percent) <= 1e-8) ||
        !(std::fabs(p.significance_score - m.significance_score) <= 1e-8))
      return fail("ASA Stage 6.1 inconsistent member in " + g.id);
    a.member_ranks.push_back(p.rank);
    a.group_mean_square += p.band_mean_square;
    energy += p.energy_percent;
    peak_groups[m.peak_index].push_back(g.id);
  }
  if (std::fabs(energy - g.member_energy_percent) > std::max(energy, 1.0) * 1e-7)
    return fail("ASA Stage 6.1 group energy mismatch in " + g.id);
  a.id = g.id;
  a.group_type = g.group_type;
  a.group_role = g.group_role;
  a.parent_group_id = g.parent_group_id;
  a.member_count = g.members.size();
  a.symmetric_pairs = g.symmetric_pairs;
  a.reference_frequency_hz = g.reference_frequency_hz;
  a.spacing_hz = g.spacing_hz;
  a.group_energy_percent = g.member_energy_percent;
  a.maximum_error_hz = g.maximum_error_hz;
  a.evidence_score = g.evidence_score;
  a.structural_score = g.structural_score;
  a.dominant_member_fraction_percent = g.dominant_member_fraction_percent;
  return a;
}

Result<AsaConsolidation> consolidate_asa_groups(const AsaSignificance& s, const AsaChannelGroups& c,
                                                const AsaProgressContext& ctx) {
  KORVANE_TRY_VOID(check_asa_cancelled(ctx));
  const std::size_t n = s.peaks.size();
  if (s.channel_index != c.channel_index || s.unit != c.unit || s.peak_count != n || c.peak_count != n ||
      !finite_positive(c.frequency_resolution_hz) || !std::isfinite(s.band_low_hz) || !std::isfinite(s.band_high_hz) ||
      s.band_low_hz > s.band_high_hz)
    return fail("ASA Stage 6.1 incompatible Stage 4/5.2 channel data");
  if (!finite_non_negative(s.total_band_mean_square)) return invalid("band mean square");
  if (!finite_non_negative(s.assigned_mean_square)) return invalid("assigned energy");
  if (!finite_non_negative(s.residual_mean_square)) return invalid("residual energy");

  std::set<std::uint64_t> ranks;
  for (const AsaSignificantPeak& p : s.peaks) {
    if (p.rank == 0 || ranks.count(p.rank) != 0 || !finite_non_negative(p.frequency_hz) ||
        !std::isfinite(p.significance_score))
      return fail("ASA Stage 6.1 invalid Stage 4 peak rank or frequency");
    if (!finite_non_negative(p.band_mean_square)) return invalid("peak mean square");
    if (!finite_non_negative(p.energy_percent)) return invalid("peak energy percent");
    ranks.insert(p.rank);
  }
  if (!ranks.empty() && *ranks.rbegin() != n) return fail("ASA Stage 6.1 non-contiguous Stage 4 peak ranks");

  AsaConsolidation out;
  std::set<std::string> ids;
  std::vector<std::vector<std::string>> peak_groups(n);
  for (const AsaSpectralGroup& g : c.groups) {
    KORVANE_TRY_VOID(check_asa_cancelled(ctx));
    if (ids.count(g.id) != 0 || g.group_role != kPrimaryRole || g.parent_group_id)
      return fail("ASA Stage 6.1 invalid/duplicate primary group " + g.id);
    ids.insert(g.id);
    KORVANE_TRY(AsaGroupAllocation a, build_group_allocation(g, s.peaks, peak_groups));
    out.primary_groups.push_back(std::move(a));
  }
  for (const AsaSpectralGroup& g : c.secondary_groups) {
    KORVANE_TRY_VOID(check_asa_cancelled(ctx));
    if (ids.count(g.id) != 0 || g.group_role == kPrimaryRole || !g.parent_group_id)
      return fail("ASA Stage 6.1 invalid/duplicate secondary group " + g.id);
    ids.insert(g.id);
    KORVANE_TRY(AsaGroupAllocation a, build_group_allocation(g, s.peaks, peak_groups));
    out.secondary_groups.push_back(std::move(a));
  }
  for (const AsaGroupAllocation& a : out.secondary_groups) {
    const bool known = std::any_of(out.primary_groups.begin(), out.primary_groups.end(),
                                   [&](const AsaGroupAllocation& p) { return p.id == *a.parent_group_id; });
    if (!known) return fail("ASA Stage 6.1 unknown parent of " + a.id);
  }

  // Overlaps of every pair of groups, primary groups first; pairs that share no rank have none,
  // so each group meets only the later groups that share one, in their order.
  std::vector<AsaGroupAllocation*> all;
  for (AsaGroupAllocation& a : out.primary_groups) all.push_back(&a);
  for (AsaGroupAllocation& a : out.secondary_groups) all.push_back(&a);
  std::vector<std::vector<std::uint64_t>> sets;
  sets.reserve(all.size());
  AsaPeakFamilyIndex by_rank;
  for (std::size_t i = 0; i < all.size(); ++i) {
    sets.push_back(sorted_ranks(all[i]->member_ranks));
    by_rank.add(i, sets.back());
  }
  std::vector<std::uint64_t> shared;
  for (std::size_t i = 0; i < all.size(); ++i) {
    KORVANE_TRY_VOID(check_asa_cancelled(ctx));
    std::size_t examined = 0;
    for (const AsaPeakFamilyIndex::Sharing& other : by_rank.sharing(sets[i])) {
      const std::size_t j = other.family;
      if (j <= i) continue;
      if (++examined % 64 == 0) KORVANE_TRY_VOID(check_asa_cancelled(ctx));
      shared.clear();
      std::set_intersection(sets[i].begin(), sets[i].end(), sets[j].begin(), sets[j].end(), std::back_inserter(shared));
      const bool identical = sets[i] == sets[j];
      all[i]->overlaps.push_back({all[j]->id, shared, identical});
      all[j]->overlaps.push_back({all[i]->id, shared, identical});
    }
  }

  std::set<std::uint64_t> ungrouped_ranks, listed;
  for (std::size_t i = 0; i < n; ++i)
    if (peak_groups[i].empty()) ungrouped_ranks.insert(s.peaks[i].rank);
  bool agree = true;
  for (std::uint64_t r : c.unassigned_peak_ranks) agree = agree && listed.insert(r).second;
  if (!agree || listed != ungrouped_ranks)
    return fail("ASA Stage 6.1 unassigned peak ranks disagree with Stage 5.2 memberships");

  double grouped = 0.0, ungrouped = 0.0;
  out.peaks.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const AsaSignificantPeak& p = s.peaks[i];
    AsaPeakAllocation a;
    a.group_ids = std::move(peak_groups[i]);
    a.rank = p.rank;
    a.frequency_hz = p.frequency_hz;
    a.energy_percent = p.energy_percent;
    a.band_mean_square = p.band_mean_square;
    a.significance_score = p.significance_score;
    (a.group_ids.empty() ? ungrouped : grouped) += p.band_mean_square;
    out.peaks.push_back(std::move(a));
  }
  const double t = s.total_band_mean_square, r = s.residual_mean_square, assigned = s.assigned_mean_square;
  const double tol = std::max(t, 1.0) * 1e-8;
  if (std::fabs(t - (r + (grouped + ungrouped))) > tol || std::fabs(assigned - (grouped + ungrouped)) > tol)
    return fail("ASA Stage 6.1 Stage 4 RMS² energy balance mismatch");

  out.channel_index = s.channel_index;
  out.unit = s.unit;
  out.frequency_resolution_hz = c.frequency_resolution_hz;
  out.band_low_hz = s.band_low_hz;
  out.band_high_hz = s.band_high_hz;
  out.peak_count = n;
  out.candidate_group_count = c.candidate_group_count;
  out.total_band_mean_square = t;
  out.assigned_mean_square = assigned;
  out.residual_mean_square = r;
  out.grouped_mean_square = grouped;
  out.ungrouped_mean_square = ungrouped;
  out.balance_error_mean_square = t - (r + (grouped + ungrouped));
  out.unassigned_peak_ranks = c.unassigned_peak_ranks;
  return out;
}

}  // namespace korvane::asa
