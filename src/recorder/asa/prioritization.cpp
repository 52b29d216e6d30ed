/*
 * Decides which primary groups count as independent by the peak energy they add, and relates every
 * group to those already chosen. prioritize_asa_groups turns each group's ranks into places in an
 * AsaPeakEnergyTable, walks the primary groups in the given order, then the secondary ones, and
 * last measures what the selection leaves uncovered. A selected group marks its peaks as covered
 * and enters SelectedByPlace, so each decision depends on the groups before it. SelectedByPlace
 * finds the selected groups that share peaks with a group, related_among picks the closest, and
 * selected_as_independent applies the limits.
 */
#include "recorder/asa/prioritization.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string_view>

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

// Rank 0, a repeated rank or a refused energy rejects the whole table. At a repeat the arrays
// already hold the lower ranks, so after false the table must not be used.
bool AsaPeakEnergyTable::build(std::span<const AsaPeakAllocation> peaks) {
  std::vector<std::pair<std::uint64_t, double>> entries;
  entries.reserve(peaks.size());
  for (const AsaPeakAllocation& p : peaks) {
    if (p.rank == 0 || !finite_non_negative(p.band_mean_square)) return false;
    entries.emplace_back(p.rank, p.band_mean_square);
  }
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  ranks_.clear();
  energies_.clear();
  for (const auto& [rank, energy] : entries) {
    if (!ranks_.empty() && ranks_.back() == rank) return false;
    ranks_.push_back(rank);
    energies_.push_back(energy);
  }
  return true;
}

std::optional<std::uint64_t> AsaPeakEnergyTable::place(std::uint64_t rank) const {
  // Ranks are mostly 1, 2, 3, …: the place of such a rank is its own less one.
  if (rank >= 1 && rank <= ranks_.size() && ranks_[static_cast<std::size_t>(rank - 1)] == rank) return rank - 1;
  // Reached when the ranks have gaps: of ranks 1, 2, 5, rank 5 is beyond the size of 3 and the
  // search gives place 2.
  const auto it = std::lower_bound(ranks_.begin(), ranks_.end(), rank);
  if (it == ranks_.end() || *it != rank) return std::nullopt;
  return static_cast<std::uint64_t>(it - ranks_.begin());
}

double AsaPeakEnergyTable::energy(std::span<const std::uint64_t> places) const {
  double sum = 0.0;
  for (std::uint64_t p : places) sum += energies_[static_cast<std::size_t>(p)];
  return sum;
}

namespace {

// A total of 0 gives 0 percent instead of a division by zero.
double percent_of(double value, double q) { return q > 0.0 ? 100.0 * value / q : 0.0; }

struct GroupView {
  const AsaGroupAllocation* group;
  std::vector<std::uint64_t> members;  // places, ascending and distinct
};

// The places of a group's member ranks, ascending and distinct; none when a rank is not in the
// table.
std::optional<std::vector<std::uint64_t>> member_places(const AsaGroupAllocation& g, const AsaPeakEnergyTable& table) {
  std::vector<std::uint64_t> out;
  out.reserve(g.member_ranks.size());
  for (std::uint64_t r : g.member_ranks) {
    const std::optional<std::uint64_t> place = table.place(r);
    if (!place) return std::nullopt;
    out.push_back(*place);
  }
  std::sort(out.begin(), out.end());
  // A repeated rank makes the list shorter than member_ranks, which is how prioritize_asa_groups
  // notices it.
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// A selected group that shares peaks with a member set: its place in the selected list, the
// number of shared peaks and their energy E(K), added in ascending places.
struct Shared {
  std::size_t selected;
  std::size_t count;
  double energy;
};

// The rule of consider_related: whether a selected group of overlap h, Jaccard index j and id
// `id` replaces the best so far (`best_overlap` as kept, clamped to 1).
bool replaces_related(double h, double j, const std::string& id, double best_overlap, double best_jaccard,
                      const std::string& best_id) {
  // Overlaps within 1e-12 count as equal, so rounding does not decide between them. Then the
  // larger Jaccard index wins, and last the smaller id in text order, where G10 comes before G2.
  const bool same_h = std::fabs(h - best_overlap) <= 1e-12;
  return h > best_overlap + 1e-12 || (same_h && j > best_jaccard + 1e-12) ||
         (same_h && std::fabs(j - best_jaccard) <= 1e-12 && id < best_id);
}

// The related independent group among the selected groups that share a peak with P, in
// selection order; the texts are copied once, for the group chosen.
AsaRelatedIndependent related_among(std::span<const std::uint64_t> p, double energy,
                                    std::span<const AsaSelectedGroup> selected, std::span<const Shared> sharing) {
  const Shared* best = nullptr;
  double best_overlap = 0.0, best_jaccard = 0.0;
  const double size = static_cast<double>(p.size());
  for (const Shared& k : sharing) {
    const AsaSelectedGroup& s = selected[k.selected];
    const double nk = static_cast<double>(k.count);
    // If P has 4 peaks of energy 10 and shares 2 of energy 6 with a selected group of 5, h = 6 /
    // 10 = 0.6 and j = 2 / (4 + 5 - 2), about 0.29. Without energy h falls back to the peak
    // counts, 2 / 4 = 0.5.
    const double h = energy > 0.0 ? k.energy / energy : nk / std::max(size, 1.0);
    const double j = nk / std::max(static_cast<double>(p.size() + s.members.size()) - nk, 1.0);
    if (best && !replaces_related(h, j, s.id, best_overlap, best_jaccard, selected[best->selected].id)) continue;
    best = &k;
    best_overlap = std::min(h, 1.0);
    best_jaccard = j;
  }
  AsaRelatedIndependent out;
  if (!best) return out;
  const AsaSelectedGroup& s = selected[best->selected];
  out.id = s.id;
  out.group_type = s.group_type;
  out.overlap = best_overlap;
  out.jaccard = best_jaccard;
  out.shared = best->count;
  out.contained = best->count == p.size();
  return out;
}

// The selected groups that hold each peak place, and the sharing of a member set with them.
// The shares are gathered per selected group; they are listed in selection order by sorting
// the few met, or by a pass over the bit set of those met when they are many.
class SelectedByPlace {
 public:
  explicit SelectedByPlace(std::size_t places) : holders_(places) {}
  // Calls must come with selected = 0, 1, 2, … in turn: the arrays are resized to selected + 1,
  // and a smaller number would cut off later groups. The number is kept in 32 bits.
  void add(std::size_t selected, std::span<const std::uint64_t> members) {
    for (std::uint64_t m : members)
      holders_[static_cast<std::size_t>(m)].push_back(static_cast<std::uint32_t>(selected));
    count_.resize(selected + 1, 0);
    energy_.resize(selected + 1, 0.0);
    met_bits_.resize(selected / 64 + 1, 0);
  }
  // The selected groups sharing a peak with `members` (ascending places), in selection order.
  std::span<const Shared> sharing(std::span<const std::uint64_t> members, const AsaPeakEnergyTable& table) {
    met_.clear();
    for (std::uint64_t m : members) {
      const double e = table.energy_at(m);
      for (std::uint32_t f : holders_[static_cast<std::size_t>(m)]) {
        // The first meeting of a group in a query resets its count and energy, so those arrays
        // need no clearing between queries. This needs met_bits_ to be all 0 on entry, which both
        // branches below restore.
        std::uint64_t& word = met_bits_[f / 64];
        const std::uint64_t bit = std::uint64_t{1} << (f % 64);
        if (!(word & bit)) {
          word |= bit;
          met_.push_back(f);
          count_[f] = 0;
          energy_[f] = 0.0;
        }
        ++count_[f];
        energy_[f] += e;
      }
    }
    found_.clear();
    auto take = [&](std::uint32_t f) { found_.push_back({f, count_[f], energy_[f]}); };
    // Sorting is taken when the groups met are few beside the words of the bit set. With 6400
    // selected groups there are 100 words: 12 met groups (96) are sorted, 13 (104) bring the pass
    // over the words.
    if (met_.size() * 8 < met_bits_.size()) {
      std::sort(met_.begin(), met_.end());
      // Clearing the whole word loses nothing: its other set bits belong to groups that are in
      // met_ too.
      for (std::uint32_t f : met_) take(f), met_bits_[f / 64] = 0;
    } else {
      for (std::size_t w = 0; w < met_bits_.size(); ++w) {
        // Dropping the lowest set bit each time yields the groups in ascending order; bit 3 of
        // word 1 is group 67.
        for (std::uint64_t bits = met_bits_[w]; bits != 0; bits &= bits - 1)
          take(static_cast<std::uint32_t>(w * 64 + static_cast<std::size_t>(std::countr_zero(bits))));
        met_bits_[w] = 0;
      }
    }
    // The span views found_, so it holds only until the next call.
    return found_;
  }

 private:
  std::vector<std::vector<std::uint32_t>> holders_;
  std::vector<std::uint32_t> count_;     // per selected group: shared peaks in the present query
  std::vector<double> energy_;           // and their energy
  std::vector<std::uint64_t> met_bits_;  // the selected groups met by the present query
  std::vector<std::uint32_t> met_;
  std::vector<Shared> found_;
};

}  // namespace

// Applies the choice of related_among to one selected group at a time, keeping the best in place.
// An unset best.id takes s at once, even with shared 0, so s must share a peak to be a true
// relation.
void consider_related(AsaRelatedIndependent& best, const AsaSelectedGroup& s, std::size_t shared, double shared_energy,
                      std::size_t size, double energy) {
  const double nk = static_cast<double>(shared);
  const double h = energy > 0.0 ? shared_energy / energy : nk / std::max(static_cast<double>(size), 1.0);
  const double j = nk / std::max(static_cast<double>(size + s.members.size()) - nk, 1.0);
  if (best.id && !replaces_related(h, j, s.id, best.overlap, best.jaccard, *best.id)) return;
  best.id = s.id;
  best.group_type = s.group_type;
  best.overlap = std::min(h, 1.0);
  best.jaccard = j;
  best.shared = shared;
  best.contained = shared == size;
}

bool selected_as_independent(const AsaGroupAllocation& g, const AsaRelatedIndependent& r, double new_energy,
                             double new_fraction, double tiny, const RefinementSettings& settings) {
  // A group with no related one needs only energy above tiny. With new energy, overlap and Jaccard
  // index must both be below their limits, or the new share must be large: with an overlap limit
  // of 0.8 and a share limit of 0.2, overlap 0.9 and share 0.25 still select it. Without new
  // energy it must differ in type from the related group, have a low index and reach the minimum
  // in both scores.
  if (!r.id) return new_energy > tiny;
  if (new_energy > tiny)
    return (r.overlap < settings.redundant_energy_overlap && r.jaccard < settings.redundant_jaccard) ||
           new_fraction > settings.max_new_energy_fraction;
  return r.group_type != g.group_type && r.jaccard < settings.redundant_jaccard &&
         g.evidence_score >= settings.min_distinct_group_score &&
         g.structural_score >= settings.min_distinct_group_score;
}

AsaPrioritizedGroup prioritized_group_record(const AsaGroupAllocation& g, const AsaRelatedIndependent& r,
                                             AsaGroupClass group_class) {
  AsaPrioritizedGroup p;
  p.id = g.id;
  p.group_type = g.group_type;
  p.original_role = g.group_role;
  p.original_parent_group_id = g.parent_group_id;
  p.related_independent_id = r.id;
  p.group_energy_percent = g.group_energy_percent;
  p.energy_overlap = r.id ? r.overlap : 0.0;
  p.jaccard = r.id ? r.jaccard : 0.0;
  p.group_class = group_class;
  return p;
}

Result<AsaPrioritization> prioritize_asa_groups(const AsaConsolidation& c, const RefinementSettings& settings,
                                                const AsaProgressContext& ctx) {
  KORVANE_TRY_VOID(check_asa_cancelled(ctx));
  KORVANE_TRY_VOID(validate_refinement_settings(settings));
  const double q = c.total_band_mean_square;
  if (!finite_non_negative(q)) return fail("ASA Stage 6.2 invalid channel total RMS²");
  AsaPeakEnergyTable table;
  if (!table.build(c.peaks)) return fail("ASA Stage 6.2 invalid/duplicate peak");

  std::vector<GroupView> primary, secondary;
  primary.reserve(c.primary_groups.size());
  secondary.reserve(c.secondary_groups.size());
  AsaIdTable<bool> seen(c.primary_groups.size() + c.secondary_groups.size());
  for (int list = 0; list < 2; ++list) {
    for (const AsaGroupAllocation& g : list == 0 ? c.primary_groups : c.secondary_groups) {
      KORVANE_TRY_VOID(check_asa_cancelled(ctx));
      std::optional<std::vector<std::uint64_t>> members;
      // An empty or repeated id leaves members unset, so the next test refuses the group.
      if (!g.id.empty() && seen.insert(g.id, true)) members = member_places(g, table);
      if (!members || members->empty() || members->size() < g.member_ranks.size() ||
          !finite_non_negative(g.group_mean_square))
        return fail("ASA Stage 6.2 invalid group " + g.id);
      const double e = table.energy(*members);
      // The stored energy must agree with the sum over the peaks. The tolerance is relative with a
      // floor: at 200 it is 2e-6, and below 1 it stays 1e-8.
      if (std::fabs(e - g.group_mean_square) > std::max({e, g.group_mean_square, 1.0}) * 1e-8)
        return fail("ASA Stage 6.2 energy mismatch in " + g.id);
      (list == 0 ? primary : secondary).push_back({&g, std::move(*members)});
    }
  }

  AsaPrioritization out;
  out.channel_index = c.channel_index;
  out.groups.reserve(primary.size() + secondary.size());
  std::vector<char> covered(table.size(), 0);
  // E(P without C), in ascending places, and the number of those places.
  auto uncovered = [&](const std::vector<std::uint64_t>& members, std::size_t* count) {
    double sum = 0.0;
    std::size_t n = 0;
    for (std::uint64_t m : members)
      if (!covered[static_cast<std::size_t>(m)]) sum += table.energy_at(m), ++n;
    if (count) *count = n;
    return sum;
  };
  std::vector<AsaSelectedGroup> selected;
  SelectedByPlace selected_by_place(table.size());
  auto related_to = [&](const std::vector<std::uint64_t>& members, double energy) {
    return related_among(members, energy, selected, selected_by_place.sharing(members, table));
  };
  // New energy up to this counts as none. It grows with the channel total, as rounding errors do.
  const double tiny = 1e-12 * std::max(q, 1.0);
  for (const GroupView& v : primary) {
    KORVANE_TRY_VOID(check_asa_cancelled(ctx));
    const AsaGroupAllocation& g = *v.group;
    const double eg = table.energy(v.members);
    std::size_t fresh = 0;
    const double en = uncovered(v.members, &fresh);
    // Peaks of energy 3, 1 and 4 with the 4 covered give 4 / 8 = 0.5. Without energy the share is
    // counted in peaks; members cannot be empty here, as the checks above refuse such a group.
    const double f =
        eg > 0.0 ? std::min(en / eg, 1.0) : static_cast<double>(fresh) / static_cast<double>(v.members.size());
    const AsaRelatedIndependent r = related_to(v.members, eg);
    if (selected_as_independent(g, r, en, f, tiny, settings)) {
      AsaPrioritizedGroup p = prioritized_group_record(g, r, AsaGroupClass::Independent);
      p.selection_order = ++out.independent_count;
      p.allocated_increment_percent = percent_of(en, q);
      // The peaks are marked only after en is taken, else the group would cover itself.
      // selected.size() is read before the push, so the number given to selected_by_place is the
      // group's index in selected.
      for (std::uint64_t m : v.members) covered[static_cast<std::size_t>(m)] = 1;
      selected_by_place.add(selected.size(), v.members);
      selected.push_back({g.id, g.group_type, v.members});
      out.groups.push_back(std::move(p));
    } else {
      // Nested needs all the group's peaks in the one related group; a group covered only by
      // several together is an alternative.
      const AsaGroupClass cls = r.id && r.contained ? AsaGroupClass::Nested : AsaGroupClass::Alternative;
      out.groups.push_back(prioritized_group_record(g, r, cls));
    }
  }
  // Secondary groups are compared with the complete selection but never join it, so they change no
  // coverage.
  for (const GroupView& v : secondary) {
    KORVANE_TRY_VOID(check_asa_cancelled(ctx));
    const AsaGroupAllocation& g = *v.group;
    const AsaRelatedIndependent r = related_to(v.members, table.energy(v.members));
    const AsaGroupClass cls =
        g.group_role == kDerivedHarmonicRole ? AsaGroupClass::DerivedSecondary : AsaGroupClass::AlternativeSecondary;
    out.groups.push_back(prioritized_group_record(g, r, cls));
  }
  // This needs a second pass because covered is final only now: a later primary group may have
  // covered peaks of an earlier one. out.groups holds the primary groups first, then the
  // secondary, which is how i is split.
  for (std::size_t i = 0; i < out.groups.size(); ++i) {
    KORVANE_TRY_VOID(check_asa_cancelled(ctx));
    const GroupView& v = i < primary.size() ? primary[i] : secondary[i - primary.size()];
    AsaPrioritizedGroup& p = out.groups[i];
    const double u = percent_of(uncovered(v.members, nullptr), q);
    p.uncovered_after_selection_percent = u;
    // The test u > 0 keeps fully covered groups unflagged when the limit is 0.
    p.significant_uncovered_energy =
        p.group_class != AsaGroupClass::Independent && u > 0.0 && u >= settings.uncovered_flag_percent;
  }
  // Summing by peak counts a peak once however many selected groups hold it. Groups of places 0, 1
  // and 1, 2 over energies 5, 3, 2 with q = 20 get increments of 40 and 10 percent and a coverage
  // of 50.
  double covered_energy = 0.0;
  for (std::size_t m = 0; m < covered.size(); ++m)
    if (covered[m]) covered_energy += table.energy_at(m);
  const double grouped = c.grouped_mean_square;
  if (covered_energy > grouped + 1e-8 * std::max(q, 1.0))
    return fail("ASA Stage 6.2 selected coverage exceeds unique grouped energy");
  out.independent_coverage_percent = percent_of(covered_energy, q);
  // Covered energy may exceed grouped within the tolerance just allowed; the negative rest is then
  // cut to 0.
  out.uncovered_grouped_energy_percent = percent_of(std::max(grouped - covered_energy, 0.0), q);
  return out;
}

}  // namespace korvane::asa
