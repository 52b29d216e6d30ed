/*
 * Checks one channel's significant peaks against the spectral groups built on them and merges both
 * into a single consolidation, then answers which groups share peaks. consolidate_asa_groups
 * drives the work: it validates the channel, turns primary and then secondary groups into
 * allocations, and lets complete_consolidation settle the per-peak side and the energy balance.
 * The stages share peak_groups, one list of group ids per peak, filled while groups are built and
 * moved into the peak allocations at the end. The first inconsistency ends the run with a failure,
 * so no partial result is returned. AsaGroupOverlaps works afterwards on a finished consolidation.
 */
#include "recorder/asa/consolidation.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string_view>

#include "core/text.h"
#include "recorder/asa/asa_common.h"

namespace korvane::asa {

namespace {

bool blank(std::string_view s) { return trim_unicode(s).empty(); }

Failure invalid(std::string_view label) { return fail("ASA Stage 6.1 invalid " + std::string(label)); }

}  // namespace

// Besides returning the allocation, this appends the group's id to the list of each member peak.
// peak_groups must have one entry per peak, and a failure midway leaves the ids entered so far, so
// the lists are not usable after an error.
Result<AsaGroupAllocation> build_group_allocation(const AsaSpectralGroup& g,
                                                  const std::vector<AsaSignificantPeak>& peaks,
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
  double energy = 0.0;
  for (const AsaGroupMember& m : g.members) {
    if (m.peak_index >= peaks.size()) return fail("ASA Stage 6.1 invalid peak index in " + g.id);
    const AsaSignificantPeak& p = peaks[m.peak_index];
    // The group's id is the last one entered for a peak that an earlier member of it holds.
    std::vector<std::string>& holders = peak_groups[m.peak_index];
    // Looking at the last entry is enough because groups are built one after another under
    // distinct ids. A peak already held by A has back() == A while B is built, which is fine; a
    // second mention within B finds B there and is refused.
    const bool repeated = !holders.empty() && holders.back() == g.id;
    // The comparisons are written as !(difference <= limit) so that a NaN difference fails too.
    // The frequency limit is relative with a floor of 1 Hz: a peak at 1000 Hz may differ by 1e-6
    // Hz, one at 0.5 Hz by 1e-9 Hz.
    if (repeated || p.rank != m.peak_rank ||
        !(std::fabs(p.frequency_hz - m.frequency_hz) <= std::max(std::fabs(p.frequency_hz), 1.0) * 1e-9) ||
        !(std::fabs(p.energy_percent - m.energy_percent) <= 1e-8) ||
        !(std::fabs(p.significance_score - m.significance_score) <= 1e-8))
      return fail("ASA Stage 6.1 inconsistent member in " + g.id);
    a.member_ranks.push_back(p.rank);
    a.group_mean_square += p.band_mean_square;
    energy += p.energy_percent;
    holders.push_back(g.id);
  }
  // The stated percentage must match the sum over the members within 1e-7 of that sum, or of 1
  // when the sum is smaller: a sum of 40 allows a difference of 4e-6.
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

// Runs before any group is built, since the later steps rely on finite peak values and unique
// ranks. A channel without peaks passes, as does a band whose two edges are equal; a significance
// score may be negative but not infinite or NaN.
Result<void> check_consolidation_channel(const AsaSignificance& s, const AsaChannelGroups& c) {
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
  // Ranks are already known to be non-zero and distinct, so a largest rank equal to n proves they
  // are exactly 1 to n, in whatever order the peaks come. Three peaks ranked 1, 2 and 4 fail
  // because 4 is not 3.
  if (!ranks.empty() && *ranks.rbegin() != n) return fail("ASA Stage 6.1 non-contiguous Stage 4 peak ranks");
  return {};
}

Result<AsaConsolidation> complete_consolidation(const AsaSignificance& s, const AsaChannelGroups& c,
                                                AsaConsolidation out,
                                                std::vector<std::vector<std::string>> peak_groups) {
  const std::size_t n = s.peaks.size();
  std::set<std::uint64_t> ungrouped_ranks, listed;
  for (std::size_t i = 0; i < n; ++i)
    if (peak_groups[i].empty()) ungrouped_ranks.insert(s.peaks[i].rank);
  bool agree = true;
  // A rank listed twice makes insert report false and clears agree, which comparing the sets alone
  // would not notice.
  for (std::uint64_t r : c.unassigned_peak_ranks) agree = agree && listed.insert(r).second;
  if (!agree || listed != ungrouped_ranks)
    return fail("ASA Stage 6.1 unassigned peak ranks disagree with Stage 5.2 memberships");

  // Each peak is counted once here, however many groups hold it, so grouped can be less than the
  // sum of the groups' own group_mean_square values.
  double grouped = 0.0, ungrouped = 0.0;
  out.peaks.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const AsaSignificantPeak& p = s.peaks[i];
    AsaPeakAllocation a;
    // After this move the peak's membership must be read from a.group_ids, as the
    // grouped/ungrouped choice below does; peak_groups[i] no longer holds it.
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
  // One tolerance serves both balance checks, scaled by the total with a floor of 1: a total of
  // 200 allows 2e-6, a total of 0.5 allows 1e-8.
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
  // Signed: positive when the total exceeds residual plus peaks. Its size is at most tol by now.
  out.balance_error_mean_square = t - (r + (grouped + ungrouped));
  out.unassigned_peak_ranks = c.unassigned_peak_ranks;
  return out;
}

Result<AsaConsolidation> consolidate_asa_groups(const AsaSignificance& s, const AsaChannelGroups& c,
                                                const AsaProgressContext& ctx) {
  KORVANE_TRY_VOID(check_asa_cancelled(ctx));
  KORVANE_TRY_VOID(check_consolidation_channel(s, c));
  AsaConsolidation out;
  out.primary_groups.reserve(c.groups.size());
  out.secondary_groups.reserve(c.secondary_groups.size());
  // The ids met, each with whether it is a primary group's.
  AsaIdTable<bool> ids(c.groups.size() + c.secondary_groups.size());
  std::vector<std::vector<std::string>> peak_groups(s.peaks.size());
  {
    // Each peak's list sized once: on a crowded channel a peak is in thousands of groups.
    std::vector<std::size_t> holders(s.peaks.size(), 0);
    // An index out of range is skipped here just to keep the count in bounds;
    // build_group_allocation reports it as a failure later.
    for (const auto* list : {&c.groups, &c.secondary_groups})
      for (const AsaSpectralGroup& g : *list)
        for (const AsaGroupMember& m : g.members)
          if (m.peak_index < holders.size()) ++holders[static_cast<std::size_t>(m.peak_index)];
    for (std::size_t i = 0; i < holders.size(); ++i) peak_groups[i].reserve(holders[i]);
  }
  for (const AsaSpectralGroup& g : c.groups) {
    KORVANE_TRY_VOID(check_asa_cancelled(ctx));
    // Ids are entered in one table for both kinds of group, so a secondary group cannot reuse a
    // primary's id. The repeated-member test in build_group_allocation depends on this uniqueness.
    if (g.group_role != kPrimaryRole || g.parent_group_id || !ids.insert(g.id, true))
      return fail("ASA Stage 6.1 invalid/duplicate primary group " + g.id);
    KORVANE_TRY(AsaGroupAllocation a, build_group_allocation(g, s.peaks, peak_groups));
    out.primary_groups.push_back(std::move(a));
  }
  for (const AsaSpectralGroup& g : c.secondary_groups) {
    KORVANE_TRY_VOID(check_asa_cancelled(ctx));
    if (g.group_role == kPrimaryRole || !g.parent_group_id || !ids.insert(g.id, false))
      return fail("ASA Stage 6.1 invalid/duplicate secondary group " + g.id);
    KORVANE_TRY(AsaGroupAllocation a, build_group_allocation(g, s.peaks, peak_groups));
    out.secondary_groups.push_back(std::move(a));
  }
  for (const AsaGroupAllocation& a : out.secondary_groups) {
    // The dereference is sound because the loop above refused secondary groups without a parent
    // id. A parent must be a primary group: an id stored with false, the group's own included, is
    // refused like an unknown one.
    const bool* parent = ids.find(*a.parent_group_id);
    if (!parent || !*parent) return fail("ASA Stage 6.1 unknown parent of " + a.id);
  }
  return complete_consolidation(s, c, std::move(out), std::move(peak_groups));
}

// Builds two flat indexes: group to ranks (first_, ranks_) and rank to groups (holder_first_,
// holders_). For groups {1,3} and {3}, ranks_ is 1,3,3 with first_ 0,2,3; places_ is 0,1,1,
// holder_first_ 0,1,3 and holders_ 0,0,1. ids_ points into the consolidation, which must therefore
// outlive this object with its group lists unchanged.
AsaGroupOverlaps::AsaGroupOverlaps(const AsaConsolidation& c) {
  for (const auto* list : {&c.primary_groups, &c.secondary_groups}) {
    for (const AsaGroupAllocation& g : *list) {
      ids_.push_back(&g.id);
      first_.push_back(ranks_.size());
      const std::size_t start = ranks_.size();
      ranks_.insert(ranks_.end(), g.member_ranks.begin(), g.member_ranks.end());
      std::sort(ranks_.begin() + static_cast<std::ptrdiff_t>(start), ranks_.end());
      ranks_.erase(std::unique(ranks_.begin() + static_cast<std::ptrdiff_t>(start), ranks_.end()), ranks_.end());
    }
  }
  // The closing offset lets the last group's range be read like the others, and keeps first_
  // non-empty when there are no groups.
  first_.push_back(ranks_.size());
  std::vector<std::uint64_t> all = ranks_;
  std::sort(all.begin(), all.end());
  all.erase(std::unique(all.begin(), all.end()), all.end());
  places_.reserve(ranks_.size());
  holder_first_.assign(all.size() + 1, 0);
  for (std::uint64_t r : ranks_) {
    places_.push_back(static_cast<std::size_t>(std::lower_bound(all.begin(), all.end(), r) - all.begin()));
    // Counts go one slot further on, so that the running sum below turns them into start offsets.
    ++holder_first_[places_.back() + 1];
  }
  for (std::size_t p = 0; p < all.size(); ++p) holder_first_[p + 1] += holder_first_[p];
  holders_.resize(ranks_.size());
  // A separate copy of the starts serves as write cursors, leaving holder_first_ intact for
  // lookups.
  std::vector<std::size_t> fill(holder_first_.begin(), holder_first_.end() - 1);
  for (std::size_t g = 0; g + 1 < first_.size(); ++g)
    for (std::size_t k = first_[g]; k < first_[g + 1]; ++k) holders_[fill[places_[k]]++] = g;
}

// position counts primary groups first, then secondary ones, in list order, and must be below the
// number of groups. Overlaps come out in that same order; groups sharing no peak are absent.
std::vector<AsaGroupOverlap> AsaGroupOverlaps::of(std::size_t position) const {
  // (other group, rank) for each rank of the group and each other group that holds it; sorted,
  // each other group's ranks are ascending.
  std::vector<std::pair<std::size_t, std::uint64_t>> shared;
  for (std::size_t k = first_[position]; k < first_[position + 1]; ++k)
    for (std::size_t h = holder_first_[places_[k]]; h < holder_first_[places_[k] + 1]; ++h)
      if (holders_[h] != position) shared.emplace_back(holders_[h], ranks_[k]);
  std::sort(shared.begin(), shared.end());
  std::vector<AsaGroupOverlap> out;
  const std::size_t size = first_[position + 1] - first_[position];
  for (std::size_t i = 0; i < shared.size();) {
    const std::size_t other = shared[i].first;
    AsaGroupOverlap o;
    o.other_group_id = *ids_[other];
    for (; i < shared.size() && shared[i].first == other; ++i) o.shared_peak_ranks.push_back(shared[i].second);
    // Both sizes must match the shared count: {1,3} against {1,3,5} shares two ranks, the whole of
    // the first group, yet is not identical.
    o.identical_members = o.shared_peak_ranks.size() == size && first_[other + 1] - first_[other] == size;
    out.push_back(std::move(o));
  }
  return out;
}

}  // namespace korvane::asa
