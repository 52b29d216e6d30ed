/*
 * Checks that a channel's classified groups agree with the consolidation passed beside them, turns
 * each into scores and ranks the results in two lists. score_asa_groups drives the work: it
 * validates the weights, indexes the consolidation's groups by id, then takes each classified
 * group through its checks and compute_asa_group_scores. The scoring function checks nothing
 * itself, so it relies on the weight and value checks having run first. Ranking waits until the
 * counts, the energy sum and the selection orders agree, and a failed check returns no partial
 * result.
 */
#include "recorder/asa/asa_scoring.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string_view>

#include "recorder/asa/asa_common.h"

namespace korvane::asa {

Result<void> validate_scoring_weights(const ScoringWeights& w) {
  const std::pair<const char*, double> weights[] = {
      {"energy_weight", w.energy_weight},
      {"structural_weight", w.structural_weight},
      {"incremental_weight", w.incremental_weight},
      {"separation_weight", w.separation_weight},
      {"review_structural_weight", w.review_structural_weight},
      {"review_energy_weight", w.review_energy_weight},
      {"review_uncovered_weight", w.review_uncovered_weight},
  };
  for (const auto& [name, v] : weights)
    if (!finite_non_negative(v)) return fail(std::string("ASA 6.2B invalid ") + name);
  const std::pair<const char*, double> scales[] = {
      {"energy_reference_percent", w.energy_reference_percent},
      {"energy_saturation_percent", w.energy_saturation_percent},
      {"structural_scale", w.structural_scale},
      {"evidence_scale", w.evidence_scale},
      {"uncovered_energy_scale_percent", w.uncovered_energy_scale_percent},
  };
  // These must be above zero because the scoring divides by them; a zero saturation would make the
  // logarithm in the divisor zero.
  for (const auto& [name, v] : scales)
    if (!finite_positive(v)) return fail(std::string("ASA 6.2B invalid ") + name);
  // Each ranking's weights sum to one, so a weighted sum of 0-to-100 components stays on the same
  // scale. The 1e-9 tolerance absorbs the rounding of decimal fractions such as 0.3 and 0.15.
  const double priority = w.energy_weight + w.structural_weight + w.incremental_weight + w.separation_weight;
  const double review = w.review_structural_weight + w.review_energy_weight + w.review_uncovered_weight;
  if (std::fabs(priority - 1.0) > 1e-9 || std::fabs(review - 1.0) > 1e-9)
    return fail("ASA 6.2B weights must sum to one in each ranking");
  return {};
}

namespace {

// The argument order matters for NaN: std::max(0.0, x) returns its first argument when the
// comparison is false, so NaN becomes 0.
double clamp01(double x) { return std::min(1.0, std::max(0.0, x)); }
// Zero is kept as positive zero.
double positive_zero(double x) { return x == 0.0 ? 0.0 : x; }

}  // namespace

AsaScoredGroup compute_asa_group_scores(const AsaPrioritizedGroup& g, double structural_score, double evidence_score,
                                        const ScoringWeights& w) {
  const double e = g.group_energy_percent, i = g.allocated_increment_percent, u = g.uncovered_after_selection_percent;
  // Logarithmic scale that gives 0 at no energy and 1 at the saturation percentage, unclamped
  // above that. With the default reference 0.2 and saturation 20, 2 percent gives log1p(10) /
  // log1p(100) ≈ 0.52, an energy score of about 52.
  auto r = [&](double x) {
    return std::log1p(x / w.energy_reference_percent) /
           std::log1p(w.energy_saturation_percent / w.energy_reference_percent);
  };
  AsaScoredGroup s;
  s.energy_score = positive_zero(100.0 * clamp01(r(e)));
  s.quality_score = positive_zero(100.0 * (0.65 * clamp01(structural_score / w.structural_scale) +
                                           0.35 * clamp01(evidence_score / w.evidence_scale)));
  const double ri = r(i);
  // The increment earns up to 65 points for its size and up to 35 for its share of the group's own
  // energy. With default weights, energy 10 and increment 5 give about 45.9 + 17.5 = 63.4.
  const double a = ri > 1.0 ? 65.0 : (100.0 * std::max(0.0, ri)) * 0.65;
  // A group without energy gets no share points, which also avoids dividing by zero.
  const double b = e > 0.0 ? (100.0 * clamp01(i / e)) * 0.35 : 0.0;
  s.incremental_score = positive_zero(a + b);
  // Less overlap scores higher: an energy overlap of 0.25 and a Jaccard of 0.5 give 45 + 20 = 65.
  s.separation_score =
      positive_zero(100.0 * (0.6 * (1.0 - clamp01(g.energy_overlap)) + 0.4 * (1.0 - clamp01(g.jaccard))));
  s.uncovered_score = positive_zero(100.0 * clamp01(u / w.uncovered_energy_scale_percent));
  // Exactly one of the two final scores is set, and the ranking takes whichever is present as its
  // key. The outer clamp holds the result to 100 even when the weights sum to slightly over one.
  if (g.group_class == AsaGroupClass::Independent) {
    s.priority_score = positive_zero(
        std::min(100.0, std::max(0.0, ((w.energy_weight * s.energy_score + w.structural_weight * s.quality_score) +
                                       w.incremental_weight * s.incremental_score) +
                                          w.separation_weight * s.separation_score)));
  } else {
    s.review_interest_score = positive_zero(std::min(
        100.0, std::max(0.0, (w.review_structural_weight * s.quality_score + w.review_energy_weight * s.energy_score) +
                                 w.review_uncovered_weight * s.uncovered_score)));
  }
  s.selection_order = g.selection_order;
  s.id = g.id;
  s.group_type = g.group_type;
  s.original_role = g.original_role;
  s.original_parent_group_id = g.original_parent_group_id;
  s.related_independent_id = g.related_independent_id;
  s.group_energy_percent = positive_zero(e);
  s.allocated_increment_percent = positive_zero(i);
  s.uncovered_after_selection_percent = positive_zero(u);
  s.structural_score_raw = structural_score;
  s.evidence_score_raw = evidence_score;
  s.significant_uncovered_energy = g.significant_uncovered_energy;
  s.group_class = g.group_class;
  return s;
}

bool compare_scored_groups(const AsaScoredGroup& a, const AsaScoredGroup& b) {
  // rank_scored_groups picks its key by the same rule, so a change to either has to be made in
  // both.
  const double ka = a.priority_score ? *a.priority_score : a.review_interest_score.value_or(0.0);
  const double kb = b.priority_score ? *b.priority_score : b.review_interest_score.value_or(0.0);
  const int c = total_order_compare(ka, kb);
  if (c != 0) return c > 0;
  return a.id < b.id;
}

namespace {

// Sorts a ranking as compare_scored_groups orders it, by the keys alone: the ids are distinct, so
// the order is total and the records are moved once.
void rank_scored_groups(std::vector<AsaScoredGroup>& ranking) {
  // The id is a view into the record's own string, so the records must stay in place until the
  // sort has finished.
  struct Key {
    std::int64_t score;
    std::string_view id;
    std::size_t place;
  };
  std::vector<Key> keys;
  keys.reserve(ranking.size());
  for (std::size_t i = 0; i < ranking.size(); ++i) {
    const AsaScoredGroup& g = ranking[i];
    const double score = g.priority_score ? *g.priority_score : g.review_interest_score.value_or(0.0);
    keys.push_back({total_order_key(score), g.id, i});
  }
  std::sort(keys.begin(), keys.end(),
            [](const Key& a, const Key& b) { return a.score != b.score ? a.score > b.score : a.id < b.id; });
  std::vector<AsaScoredGroup> sorted;
  sorted.reserve(ranking.size());
  // Moving a record may invalidate its key's id view; from here on only the place is read.
  for (const Key& k : keys) sorted.push_back(std::move(ranking[k.place]));
  ranking = std::move(sorted);
}

}  // namespace

Result<AsaScoring> score_asa_groups(const AsaConsolidation& c, const AsaPrioritization& p, const ScoringWeights& w,
                                    const AsaProgressContext& ctx) {
  KORVANE_TRY_VOID(check_asa_cancelled(ctx));
  KORVANE_TRY_VOID(validate_scoring_weights(w));
  if (c.channel_index != p.channel_index) return fail("ASA 6.2B channel mismatch");
  // The margin above 100 allows for rounding in summed percentages.
  if (!finite_in(p.independent_coverage_percent, 0.0, 100.00000001))
    return fail("ASA 6.2B invalid independent coverage");
  if (!finite_in(p.uncovered_grouped_energy_percent, 0.0, 100.00000001))
    return fail("ASA 6.2B invalid uncovered grouped");

  // Maps ids to pointers into the consolidation's own lists, which must not change while the table
  // is in use. An id repeated within or across the two lists fails.
  AsaIdTable<const AsaGroupAllocation*> sources(c.primary_groups.size() + c.secondary_groups.size());
  for (int list = 0; list < 2; ++list) {
    for (const AsaGroupAllocation& g : list == 0 ? c.primary_groups : c.secondary_groups) {
      if (!sources.insert(g.id, &g)) return fail("ASA 6.2B duplicate source group");
      if (!finite_non_negative(g.structural_score) || !finite_non_negative(g.evidence_score))
        return fail("ASA 6.2B invalid quality in " + g.id);
    }
  }
  // Equal counts, together with the lookup and the duplicate test in the loop below, make the
  // match between source and classified groups one to one.
  if (sources.size() != p.groups.size()) return fail("ASA 6.2B missing/extra classified groups");

  AsaScoring out;
  AsaIdTable<bool> ids(p.groups.size());
  std::set<std::uint64_t> orders;
  double increments = 0.0;
  for (const AsaPrioritizedGroup& g : p.groups) {
    KORVANE_TRY_VOID(check_asa_cancelled(ctx));
    const AsaGroupAllocation* const* found = sources.find(g.id);
    if (!found) return fail("ASA 6.2B missing source " + g.id);
    if (!ids.insert(g.id, true)) return fail("ASA 6.2B duplicate classified group");
    const AsaGroupAllocation& src = **found;
    if (g.group_type != src.group_type || g.original_role != src.group_role ||
        g.original_parent_group_id != src.parent_group_id)
      return fail("ASA 6.2B altered Stage 5 metadata in " + g.id);
    const std::pair<const char*, double> values[] = {
        {"energy", g.group_energy_percent},
        {"increment", g.allocated_increment_percent},
        {"uncovered", g.uncovered_after_selection_percent},
        {"energy overlap", g.energy_overlap},
        {"Jaccard", g.jaccard},
    };
    // Small negatives down to -1e-9 pass as rounding. The last two values, from index 3 on, are
    // ratios and must also not exceed 1; the percentages get no upper limit here.
    for (std::size_t k = 0; k < 5; ++k) {
      const double v = values[k].second;
      if (!std::isfinite(v) || v < -1e-9 || (k >= 3 && v > 1.000000001))
        return fail(std::string("ASA 6.2B invalid ") + values[k].first + " in " + g.id);
    }
    if (std::fabs(g.group_energy_percent - src.group_energy_percent) > 1e-6)
      return fail("ASA 6.2B group energy mismatch in " + g.id);
    // A group cannot be credited with more energy than it holds, apart from rounding.
    if (g.allocated_increment_percent > g.group_energy_percent + 1e-6)
      return fail("ASA 6.2B overallocated group " + g.id);
    AsaScoredGroup scored = compute_asa_group_scores(g, src.structural_score, src.evidence_score, w);
    // A group that is not independent must carry no order and practically no increment, so leaving
    // it out of the running sum loses no energy.
    if (g.group_class != AsaGroupClass::Independent) {
      if (g.selection_order || std::fabs(g.allocated_increment_percent) > 1e-8)
        return fail("ASA 6.2B non-independent has allocated energy/order");
      out.related.push_back(std::move(scored));
      continue;
    }
    if (!g.selection_order) return fail("ASA 6.2B independent missing selection order");
    // The set rejects repeats now and, being sorted, gives the smallest and largest order for the
    // contiguity test after the loop.
    if (!orders.insert(*g.selection_order).second) return fail("ASA 6.2B repeated selection order");
    increments += g.allocated_increment_percent;
    out.independent.push_back(std::move(scored));
  }
  // The summed increments must reproduce the reported coverage. The tolerance of 1e-5 is wider
  // than the per-group 1e-6, as rounding adds up over the groups.
  if (out.independent.size() != p.independent_count || out.independent.size() + out.related.size() != p.groups.size() ||
      std::fabs(increments - p.independent_coverage_percent) > 1e-5)
    return fail("ASA 6.2B selection/energy conservation mismatch");
  // Distinct orders that are exactly 1 … n.
  if (!orders.empty() && (*orders.begin() != 1 || *orders.rbegin() != orders.size()))
    return fail("ASA 6.2B independent selection orders are not contiguous");

  rank_scored_groups(out.independent);
  rank_scored_groups(out.related);
  // Ranks start at 1 separately in each list, so a rank identifies a group only together with its
  // list. It follows the score and can differ from selection_order.
  for (std::size_t i = 0; i < out.independent.size(); ++i) out.independent[i].score_rank = i + 1;
  for (std::size_t i = 0; i < out.related.size(); ++i) out.related[i].score_rank = i + 1;
  out.independent_count = out.independent.size();
  out.related_count = out.related.size();
  out.independent_coverage_percent = p.independent_coverage_percent;
  out.uncovered_grouped_energy_percent = p.uncovered_grouped_energy_percent;
  out.channel_index = p.channel_index;
  return out;
}

}  // namespace korvane::asa
