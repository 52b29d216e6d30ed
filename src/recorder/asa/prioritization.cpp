#include "recorder/asa/prioritization.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <set>

#include "recorder/asa/asa_common.h"

namespace korvane::asa {

Result<void> validate_refinement_settings(const RefinementSettings& s) {
  if (!finite_in(s.redundant_energy_overlap, 0.0, 1.0)) return fail("ASA Stage 6.2 invalid redundant_energy_overlap");
  if (!finite_in(s.max_new_energy_fraction, 0.0, 1.0)) return fail("ASA Stage 6.2 invalid max_new_energy_fraction");
  if (!finite_in(s.redundant_jaccard, 0.0, 1.0)) return fail("ASA Stage 6.2 invalid redundant_jaccard");
  if (!finite_in(s.uncovered_flag_percent, 0.0, 100.0) || !finite_in(s.min_distinct_group_score, 0.0, 100.0))
    return fail("ASA Stage 6.2 invalid refinement settings");
  return {};
}

std::string_view asa_group_class_text(AsaGroupClass c) {
  switch (c) {
    case AsaGroupClass::Independent: return "independent";
    case AsaGroupClass::Nested: return "nested";
    case AsaGroupClass::Alternative: return "alternative";
    case AsaGroupClass::DerivedSecondary: return "derived_secondary";
    case AsaGroupClass::AlternativeSecondary: return "alternative_secondary";
  }
  return "independent";
}

double AsaPeakEnergyTable::energy(std::span<const std::uint64_t> ranks) const {
  double sum = 0.0;
  for (std::uint64_t r : ranks) {
    const auto it = entries_.find(r);
    if (it != entries_.end()) sum += it->second;
  }
  return sum;
}

namespace {

std::vector<std::uint64_t> intersect(std::span<const std::uint64_t> a, std::span<const std::uint64_t> b) {
  std::vector<std::uint64_t> out;
  std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  return out;
}

std::vector<std::uint64_t> difference(std::span<const std::uint64_t> a, std::span<const std::uint64_t> b) {
  std::vector<std::uint64_t> out;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  return out;
}

double percent_of(double value, double q) { return q > 0.0 ? 100.0 * value / q : 0.0; }

struct GroupView {
  const AsaGroupAllocation* group;
  std::vector<std::uint64_t> members;  // ascending, distinct
};

}  // namespace

namespace {

// The related independent group among the selected entries at `positions` (ascending): the others
// share no rank with P.
AsaRelatedIndependent related_among(std::span<const std::uint64_t> p, double energy,
                                    std::span<const AsaSelectedGroup> selected,
                                    std::span<const AsaPeakFamilyIndex::Sharing> positions,
                                    const AsaPeakEnergyTable& table) {
  AsaRelatedIndependent best;
  for (const AsaPeakFamilyIndex::Sharing& position : positions) {
    const AsaSelectedGroup& s = selected[position.family];
    const std::vector<std::uint64_t> k = intersect(p, s.members);
    if (k.empty()) continue;
    const double nk = static_cast<double>(k.size());
    const double h = energy > 0.0 ? table.energy(k) / energy : nk / std::max(static_cast<double>(p.size()), 1.0);
    const double j = nk / std::max(static_cast<double>(p.size() + s.members.size()) - nk, 1.0);
    bool take = !best.id;
    if (!take) {
      const bool same_h = std::fabs(h - best.overlap) <= 1e-12;
      take = h > best.overlap + 1e-12 || (same_h && j > best.jaccard + 1e-12) ||
             (same_h && std::fabs(j - best.jaccard) <= 1e-12 && s.id < *best.id);
    }
    if (!take) continue;
    best.id = s.id;
    best.group_type = s.group_type;
    best.overlap = std::min(h, 1.0);
    best.jaccard = j;
    best.shared = k.size();
    best.contained = k.size() == p.size();
  }
  return best;
}

}  // namespace

AsaRelatedIndependent find_related_independent(std::span<const std::uint64_t> p, double energy,
                                               std::span<const AsaSelectedGroup> selected,
                                               const AsaPeakEnergyTable& table) {
  std::vector<AsaPeakFamilyIndex::Sharing> all(selected.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = {i, 0};
  return related_among(p, energy, selected, all, table);
}

Result<AsaPrioritization> prioritize_asa_groups(const AsaConsolidation& c, const RefinementSettings& settings,
                                                const AsaProgressContext& ctx) {
  KORVANE_TRY_VOID(check_asa_cancelled(ctx));
  KORVANE_TRY_VOID(validate_refinement_settings(settings));
  const double q = c.total_band_mean_square;
  if (!finite_non_negative(q)) return fail("ASA Stage 6.2 invalid channel total RMS²");
  AsaPeakEnergyTable table;
  for (const AsaPeakAllocation& p : c.peaks)
    if (p.rank == 0 || !finite_non_negative(p.band_mean_square) || !table.insert(p.rank, p.band_mean_square))
      return fail("ASA Stage 6.2 invalid/duplicate peak");

  std::vector<GroupView> primary, secondary;
  std::set<std::string> seen;
  for (int list = 0; list < 2; ++list) {
    for (const AsaGroupAllocation& g : list == 0 ? c.primary_groups : c.secondary_groups) {
      KORVANE_TRY_VOID(check_asa_cancelled(ctx));
      GroupView v{&g, g.member_ranks};
      std::sort(v.members.begin(), v.members.end());
      v.members.erase(std::unique(v.members.begin(), v.members.end()), v.members.end());
      const bool known = std::all_of(v.members.begin(), v.members.end(), [&](std::uint64_t r) { return table.contains(r); });
      if (g.id.empty() || !seen.insert(g.id).second || v.members.empty() || v.members.size() < g.member_ranks.size() ||
          !known || !finite_non_negative(g.group_mean_square))
        return fail("ASA Stage 6.2 invalid group " + g.id);
      const double e = table.energy(v.members);
      if (std::fabs(e - g.group_mean_square) > std::max({e, g.group_mean_square, 1.0}) * 1e-8)
        return fail("ASA Stage 6.2 energy mismatch in " + g.id);
      (list == 0 ? primary : secondary).push_back(std::move(v));
    }
  }

  AsaPrioritization out;
  out.channel_index = c.channel_index;
  std::vector<std::uint64_t> covered;
  std::vector<AsaSelectedGroup> selected;
  AsaPeakFamilyIndex selected_by_rank;
  auto related_to = [&](const std::vector<std::uint64_t>& members, double energy) {
    return related_among(members, energy, selected, selected_by_rank.sharing(members), table);
  };
  auto record = [](const AsaGroupAllocation& g, const AsaRelatedIndependent& r, AsaGroupClass cls) {
    AsaPrioritizedGroup p;
    p.id = g.id;
    p.group_type = g.group_type;
    p.original_role = g.group_role;
    p.original_parent_group_id = g.parent_group_id;
    p.related_independent_id = r.id;
    p.group_energy_percent = g.group_energy_percent;
    p.energy_overlap = r.id ? r.overlap : 0.0;
    p.jaccard = r.id ? r.jaccard : 0.0;
    p.group_class = cls;
    return p;
  };
  const double tiny = 1e-12 * std::max(q, 1.0);
  for (const GroupView& v : primary) {
    KORVANE_TRY_VOID(check_asa_cancelled(ctx));
    const AsaGroupAllocation& g = *v.group;
    const double eg = table.energy(v.members);
    const std::vector<std::uint64_t> fresh = difference(v.members, covered);
    const double en = table.energy(fresh);
    const double f = eg > 0.0 ? std::min(en / eg, 1.0)
                              : static_cast<double>(fresh.size()) / static_cast<double>(v.members.size());
    const AsaRelatedIndependent r = related_to(v.members, eg);
    bool select = false;
    if (!r.id) {
      select = en > tiny;
    } else if (en > tiny) {
      select = (r.overlap < settings.redundant_energy_overlap && r.jaccard < settings.redundant_jaccard) ||
               f > settings.max_new_energy_fraction;
    } else {
      select = r.group_type != g.group_type && r.jaccard < settings.redundant_jaccard &&
               g.evidence_score >= settings.min_distinct_group_score &&
               g.structural_score >= settings.min_distinct_group_score;
    }
    if (select) {
      AsaPrioritizedGroup p = record(g, r, AsaGroupClass::Independent);
      p.selection_order = ++out.independent_count;
      p.allocated_increment_percent = percent_of(en, q);
      std::vector<std::uint64_t> merged;
      std::set_union(covered.begin(), covered.end(), v.members.begin(), v.members.end(), std::back_inserter(merged));
      covered = std::move(merged);
      selected_by_rank.add(selected.size(), v.members);
      selected.push_back({g.id, g.group_type, v.members});
      out.groups.push_back(std::move(p));
    } else {
      out.groups.push_back(record(g, r, r.id && r.contained ? AsaGroupClass::Nested : AsaGroupClass::Alternative));
    }
  }
  for (const GroupView& v : secondary) {
    KORVANE_TRY_VOID(check_asa_cancelled(ctx));
    const AsaGroupAllocation& g = *v.group;
    const AsaRelatedIndependent r = related_to(v.members, table.energy(v.members));
    out.groups.push_back(record(g, r, g.group_role == kDerivedHarmonicRole ? AsaGroupClass::DerivedSecondary
                                                                           : AsaGroupClass::AlternativeSecondary));
  }
  for (std::size_t i = 0; i < out.groups.size(); ++i) {
    KORVANE_TRY_VOID(check_asa_cancelled(ctx));
    const GroupView& v = i < primary.size() ? primary[i] : secondary[i - primary.size()];
    AsaPrioritizedGroup& p = out.groups[i];
    const double u = percent_of(table.energy(difference(v.members, covered)), q);
    p.uncovered_after_selection_percent = u;
    p.significant_uncovered_energy =
        p.group_class != AsaGroupClass::Independent && u > 0.0 && u >= settings.uncovered_flag_percent;
  }
  const double covered_energy = table.energy(covered);
  const double grouped = c.grouped_mean_square;
  if (covered_energy > grouped + 1e-8 * std::max(q, 1.0))
    return fail("ASA Stage 6.2 selected coverage exceeds unique grouped energy");
  out.independent_coverage_percent = percent_of(covered_energy, q);
  out.uncovered_grouped_energy_percent = percent_of(std::max(grouped - covered_energy, 0.0), q);
  return out;
}

}  // namespace korvane::asa
