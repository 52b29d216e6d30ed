/*
 * Decides in one pass over the families, strongest first, which stand alone and which hang under
 * one that already does. assign_group_memberships renumbers the member peaks densely, lists the
 * overlapping non-harmonic pairs and hands both to plan_group_memberships, which works on places
 * in the list and leaves the records alone; the records are then moved out in the order of the
 * pass. The functions on whole records apply the same relation and the same sort keys, so
 * pass_before and compare_group_candidates have to change together.
 */
#include "recorder/asa/group_memberships.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <tuple>

#include "recorder/asa/asa_common.h"
#include "recorder/asa/group_rules.h"

namespace korvane::asa {

namespace {

// Writes the exact bit pattern, so values that differ in their last bit still give different keys:
// 1.0 becomes 3ff0000000000000. The buffer's 17th byte holds the terminator, which is not
// appended.
void append_bits(std::string& out, double v) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(v)));
  out.append(buf, 16);
}

// max(a, b), the first term when the comparison fails on a value that is not a number.
double max_first(double a, double b) { return a < b ? b : a; }

// Whether g belongs to the primary group p: sets of `p_size` and `g_size` peaks, `shared_count`
// = |P ∩ G|.
bool related(const AsaMembershipFacts& p, std::size_t p_size, const AsaMembershipFacts& g, std::size_t g_size,
             std::size_t shared_count, double df, double tolerance_bins, double relative_tolerance) {
  const bool ph = p.type_rank == 0, gh = g.type_rank == 0;
  if (ph != gh) return false;
  const double shared = static_cast<double>(shared_count);
  // Overlap is measured against the smaller set. The floor of 1 turns an empty set into an overlap
  // of 0 instead of a division by zero.
  const double m = static_cast<double>(std::max<std::size_t>(std::min(p_size, g_size), 1));
  if (ph) {
    if (p.matched_count <= g.matched_count) return false;
    // The nearest whole multiple. With spacings 10 and 30.02 and df 0.05, n is 3, the limit is
    // max(0.0375, 0.04503) and the difference of 0.02 passes.
    const double n = std::round(g.spacing_hz / p.spacing_hz);
    // Written as a negation so that a quotient that is not a number is rejected too.
    if (!(n >= 2.0)) return false;
    const double limit = max_first(0.75 * df, 0.0015 * g.spacing_hz);
    return std::fabs(p.spacing_hz * n - g.spacing_hz) <= limit && shared / m >= 0.85;
  }
  const double limit =
      max_first(tolerance_bins * df, relative_tolerance * std::fabs(max_first(p.spacing_hz, g.spacing_hz)));
  // Sets of 10 and 8 peaks sharing 7 pass with 7/8 = 0.875 and 7/11 = 0.64. With 12 and 8 peaks
  // the union is 13 and 7/13 = 0.54 fails, although the overlap is the same.
  const double union_size = std::max(static_cast<double>(p_size + g_size) - shared, 1.0);
  return std::fabs(p.spacing_hz - g.spacing_hz) <= limit && shared / m >= 0.8 && shared / union_size >= 0.6;
}

// The sort keys of compare_group_candidates (the carrier's energy only for non-harmonic
// families), the place in the input last.
struct PassKey {
  int rank;
  std::int64_t carrier;
  std::uint64_t matched;
  std::int64_t structural;
  std::int64_t reference;
  std::uint32_t place;
};

// Descending keys compare the other way round.
bool pass_before(const PassKey& a, const PassKey& b) {
  return std::tie(a.rank, b.carrier, b.matched, b.structural, a.reference, a.place) <
         std::tie(b.rank, a.carrier, a.matched, a.structural, b.reference, b.place);
}

// The facts hold a view of `peaks`, not a copy, so the caller's ids must outlive them.
AsaMembershipFacts facts_of(const AsaSpectralGroup& g, std::span<const std::uint32_t> peaks) {
  return {asa_group_type_rank(g.group_type),
          asa_carrier_energy_percent(g),
          g.reference_frequency_hz,
          g.spacing_hz,
          g.structural_score,
          g.matched_count,
          peaks};
}

}  // namespace

std::string asa_group_key(const AsaSpectralGroup& g) {
  std::string key = g.group_type;
  key += ':';
  append_bits(key, g.reference_frequency_hz);
  key += ':';
  append_bits(key, g.spacing_hz);
  return key;
}

bool asa_group_belongs_to(const AsaSpectralGroup& p, const AsaSpectralGroup& g, double df, double tolerance_bins,
                          double relative_tolerance) {
  // The facts get no peaks here because the relation reads the set sizes and the shared count from
  // its own arguments.
  const std::vector<std::uint64_t> pset = asa_member_peak_set(p), gset = asa_member_peak_set(g);
  return related(facts_of(p, {}), pset.size(), facts_of(g, {}), gset.size(), count_shared_peaks(pset, gset), df,
                 tolerance_bins, relative_tolerance);
}

// Has no tie-break on the input place, so two families level on these keys are equivalent here,
// while the pass still orders them by place.
bool compare_group_candidates(const AsaSpectralGroup& a, const AsaSpectralGroup& b) {
  const bool ah = a.group_type == kHarmonic, bh = b.group_type == kHarmonic;
  if (ah != bh) return ah;
  int c = 0;
  if (!ah) {
    const bool as = a.group_type == kSidebandCandidate, bs = b.group_type == kSidebandCandidate;
    if (as != bs) return as;
    if ((c = total_order_compare(asa_carrier_energy_percent(a), asa_carrier_energy_percent(b))) != 0) return c > 0;
  }
  if (a.matched_count != b.matched_count) return a.matched_count > b.matched_count;
  if ((c = total_order_compare(a.structural_score, b.structural_score)) != 0) return c > 0;
  return total_order_compare(a.reference_frequency_hz, b.reference_frequency_hz) < 0;
}

Result<AsaMembershipPlan> plan_group_memberships(std::span<const AsaMembershipFacts> families,
                                                 std::span<const AsaFamilyPair> pairs, double df, double tolerance_bins,
                                                 double relative_tolerance, const AsaProgressContext* ctx) {
  const auto n = static_cast<std::uint32_t>(families.size());
  AsaMembershipPlan plan;
  {
    std::vector<PassKey> keys(n);
    for (std::uint32_t i = 0; i < n; ++i) {
      const AsaMembershipFacts& f = families[i];
      // Harmonic families get a constant carrier key, so the carrier's energy cannot separate
      // them.
      keys[i] = {f.type_rank,
                 f.type_rank != 0 ? total_order_key(f.carrier_energy_percent) : 0,
                 f.matched_count,
                 total_order_key(f.structural_score),
                 total_order_key(f.reference_frequency_hz),
                 i};
    }
    asa_parallel_sort(keys, pass_before);  // the place breaks ties: a stable order
    plan.order.reserve(n);
    for (const PassKey& k : keys) plan.order.push_back(k.place);
  }
  std::vector<std::uint32_t> position(n);
  // The inverse of the order: position[g] says when the pass reaches family g.
  for (std::uint32_t k = 0; k < n; ++k) position[plan.order[k]] = k;

  // The listed pairs of each family.
  std::vector<std::uint32_t> first(static_cast<std::size_t>(n) + 1, 0);
  // Counts go one slot up so that the running sum turns them into start offsets. Pairs (0,1) and
  // (0,2) of three families give 0,2,1,1 and then 0,2,3,4: family 0 owns entries 0 and 1.
  for (const AsaFamilyPair& p : pairs) ++first[p.first + 1], ++first[p.second + 1];
  for (std::uint32_t i = 0; i < n; ++i) first[i + 1] += first[i];
  std::vector<std::pair<std::uint32_t, std::uint32_t>> others(first[n]);  // (family, shared)
  {
    // Write cursors, kept apart because `first` is still needed as the start offsets.
    std::vector<std::uint32_t> fill(first.begin(), first.end() - 1);
    for (const AsaFamilyPair& p : pairs) {
      others[fill[p.first]++] = {p.second, p.shared};
      others[fill[p.second]++] = {p.first, p.shared};
    }
  }

  // Harmonic families are few: the primary ones are found through any shared peak.
  AsaPeakFamilyIndex harmonic_primaries;
  // Translates the index's own family numbers back to places in `families`.
  std::vector<std::uint32_t> harmonic_ids;
  std::vector<std::uint64_t> peaks;
  std::vector<bool> primary(n, false);
  plan.parent.assign(n, kAsaNoParent);
  for (std::uint32_t g : plan.order) {
    if (ctx) KORVANE_TRY_VOID(check_asa_cancelled(*ctx));
    const AsaMembershipFacts& fg = families[g];
    // The first primary group in the pass's order that g belongs to.
    std::uint32_t parent = kAsaNoParent;
    // Candidates may come in any order, so the one earliest in the pass wins. The cheap position
    // test goes first and spares the relation for candidates that could not win.
    auto consider = [&](std::uint32_t p, std::size_t shared) {
      if ((parent == kAsaNoParent || position[p] < position[parent]) &&
          related(families[p], families[p].peaks.size(), fg, fg.peaks.size(), shared, df, tolerance_bins,
                  relative_tolerance))
        parent = p;
    };
    if (fg.type_rank == 0) {
      peaks.assign(fg.peaks.begin(), fg.peaks.end());
      for (const AsaPeakFamilyIndex::Sharing& s : harmonic_primaries.sharing(peaks, false))
        consider(harmonic_ids[s.family], s.shared);
    } else {
      // The list also names families that come later or have become secondary. `primary` is set
      // only once a family has been passed and found no parent, so this test drops both kinds.
      for (std::uint32_t i = first[g]; i < first[g + 1]; ++i)
        if (primary[others[i].first]) consider(others[i].first, others[i].second);
    }
    // A secondary group is not marked primary or added to the index, so it cannot become a parent
    // and the hierarchy stays one level deep.
    if (parent != kAsaNoParent) {
      plan.parent[g] = parent;
      continue;
    }
    primary[g] = true;
    if (fg.type_rank == 0) {
      // The number given to the index must equal the slot that the push_back below fills, so the
      // add comes first. `peaks` still holds this family's ids from the search above.
      harmonic_primaries.add(harmonic_ids.size(), peaks);
      harmonic_ids.push_back(g);
    }
  }
  return plan;
}

Result<AsaGroupMemberships> assign_group_memberships(std::vector<AsaSpectralGroup> families, double df,
                                                     double tolerance_bins, double relative_tolerance,
                                                     const AsaProgressContext* ctx) {
  // Member peaks as dense ids.
  const std::size_t n = families.size();
  std::vector<std::vector<std::uint64_t>> sets(n);
  std::vector<std::uint64_t> ids;
  for (std::size_t i = 0; i < n; ++i) {
    sets[i] = asa_member_peak_set(families[i]);
    ids.insert(ids.end(), sets[i].begin(), sets[i].end());
  }
  // Peak sets {7, 40} and {7, 95} give ids 7, 40, 95 and the dense sets {0, 1} and {0, 2}. The
  // sets are ascending, so their dense ids are as well, which the facts require.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  std::vector<std::vector<std::uint32_t>> dense(n);
  for (std::size_t i = 0; i < n; ++i)
    for (std::uint64_t p : sets[i])
      dense[i].push_back(static_cast<std::uint32_t>(std::lower_bound(ids.begin(), ids.end(), p) - ids.begin()));

  std::vector<AsaMembershipFacts> facts;
  std::vector<std::uint32_t> others;  // the non-harmonic families
  std::vector<std::span<const std::uint32_t>> other_sets;
  std::vector<double> other_spacings;
  for (std::size_t i = 0; i < n; ++i) {
    facts.push_back(facts_of(families[i], dense[i]));
    if (facts.back().type_rank == 0) continue;
    others.push_back(static_cast<std::uint32_t>(i));
    other_sets.push_back(dense[i]);
    other_spacings.push_back(families[i].spacing_hz);
  }
  std::vector<AsaFamilyPair> pairs = find_overlapping_families(
      other_sets, other_spacings, static_cast<std::uint32_t>(ids.size()), df, tolerance_bins, relative_tolerance);
  // The pairs come back as positions among the non-harmonic families; the plan expects places in
  // the full list.
  for (AsaFamilyPair& p : pairs) p = {others[p.first], others[p.second], p.shared};
  KORVANE_TRY(AsaMembershipPlan plan,
              plan_group_memberships(facts, pairs, df, tolerance_bins, relative_tolerance, ctx));

  // The keys are built before any record is moved. A parent precedes its secondary groups in the
  // order, so by the time they are written out its strings have already been moved from.
  std::vector<std::string> parent_keys(n);
  for (std::size_t i = 0; i < n; ++i)
    if (plan.parent[i] != kAsaNoParent) parent_keys[i] = asa_group_key(families[plan.parent[i]]);
  AsaGroupMemberships out;
  for (std::uint32_t i : plan.order) {
    AsaSpectralGroup& g = families[i];
    if (plan.parent[i] == kAsaNoParent) {
      g.group_role = std::string(kPrimaryRole);
      out.primary.push_back(std::move(g));
    } else {
      g.group_role = std::string(g.group_type == kHarmonic ? kDerivedHarmonicRole : kAlternativeLatticeCenterRole);
      g.parent_group_id = std::move(parent_keys[i]);
      out.secondary.push_back(std::move(g));
    }
  }
  return out;
}

}  // namespace korvane::asa
