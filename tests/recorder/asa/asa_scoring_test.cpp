/*
 * Checks how classified ASA groups are scored and ranked. Component scores are compared with fixed
 * numbers, weights are validated, and score_asa_groups then receives a consolidation and a
 * prioritization that must describe the same groups, with cases that break that agreement.
 * Independent groups carry a priority score and the others a review interest score, so they are
 * ranked in separate lists. The last test chains consolidation, prioritization and scoring on
 * random input and checks properties instead of values.
 */
#include "recorder/asa/asa_scoring.h"

#include <cmath>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "fixtures/asa_records.h"

namespace korvane::asa {
namespace {

// Fills only the numbers and the class; id, type, role and selection order are left for the
// caller, as inputs does.
AsaPrioritizedGroup prioritized(double e, double i, double u, double o, double j, AsaGroupClass cls) {
  AsaPrioritizedGroup g;
  g.group_energy_percent = e;
  g.allocated_increment_percent = i;
  g.uncovered_after_selection_percent = u;
  g.energy_overlap = o;
  g.jaccard = j;
  g.group_class = cls;
  return g;
}

TEST(AsaScoring, ComponentScores) {
  const ScoringWeights w;
  const auto I = AsaGroupClass::Independent;
  auto scores = [&](double e, double i, double u, double o, double j, double s = 0, double v = 0,
                    AsaGroupClass c = AsaGroupClass::Independent) {
    return compute_asa_group_scores(prioritized(e, i, u, o, j, c), s, v, w);
  };
  EXPECT_EQ(scores(0, 0, 0, 0, 0).energy_score, 0.0);
  // The expected energy scores fit 100 × ln(1 + e / 0.2) / ln(101): 0.2 gives ln 2 / ln 101 =
  // 15.019 and 2 gives ln 11 / ln 101 = 51.957. From 20 on the score stays at 100.
  EXPECT_NEAR(scores(0.2, 0, 0, 0, 0).energy_score, 15.019, 5e-4);
  EXPECT_NEAR(scores(2, 0, 0, 0, 0).energy_score, 51.957, 5e-4);
  EXPECT_EQ(scores(20, 0, 0, 0, 0).energy_score, 100.0);
  EXPECT_EQ(scores(35, 0, 0, 0, 0).energy_score, 100.0);
  EXPECT_EQ(scores(0, 0, 0, 0, 0, 40, 55).quality_score, 100.0);
  // A structural score of 20 is half of the 40 that counts as full, and 0.65 × 50 = 32.5; the
  // missing evidence adds nothing.
  EXPECT_DOUBLE_EQ(scores(0, 0, 0, 0, 0, 20, 0).quality_score, 32.5);
  EXPECT_EQ(scores(20, 20, 0, 0, 0).incremental_score, 100.0);
  // Fits 0.65 of the log score of the increment plus 0.35 of its share in the group energy: 0.65 ×
  // 38.823 + 0.35 × 50 = 42.735.
  EXPECT_NEAR(scores(2, 1, 0, 0, 0).incremental_score, 42.735, 5e-4);
  EXPECT_EQ(scores(0, 0, 0, 0, 0).incremental_score, 0.0);
  EXPECT_EQ(scores(0, 0, 0, 0, 0).separation_score, 100.0);
  // Overlap and Jaccard reduce the score with weights 0.6 and 0.4: 100 × (1 - 0.3 - 0.1) = 60.
  EXPECT_DOUBLE_EQ(scores(0, 0, 0, 0.5, 0.25).separation_score, 60.0);
  EXPECT_DOUBLE_EQ(scores(0, 0, 1.0, 0, 0).uncovered_score, 50.0);
  EXPECT_EQ(scores(0, 0, 3.0, 0, 0).uncovered_score, 100.0);
  const AsaScoredGroup top = scores(20, 20, 0, 0, 0, 40, 55, I);
  // With every component at 100 the weighted sum is 100 as well, because the weights add up to
  // one.
  EXPECT_EQ(top.priority_score, 100.0);
  EXPECT_EQ(top.review_interest_score, std::nullopt);
  const AsaScoredGroup related = scores(2, 0, 1.0, 0.5, 0.25, 20, 0, AsaGroupClass::Nested);
  EXPECT_EQ(related.priority_score, std::nullopt);
  EXPECT_DOUBLE_EQ(*related.review_interest_score,
                   (0.35 * related.quality_score + 0.25 * related.energy_score) + 0.4 * related.uncovered_score);
  // Zero is stored as positive zero.
  const AsaScoredGroup zero = scores(-0.0, -0.0, -0.0, 1, 1, 0, 0, AsaGroupClass::Alternative);
  // Read through signbit because -0.0 == 0.0 holds, so an equality check would miss a negative
  // zero.
  EXPECT_FALSE(std::signbit(zero.group_energy_percent));
  EXPECT_FALSE(std::signbit(zero.separation_score));
  EXPECT_FALSE(std::signbit(*zero.review_interest_score));
}

TEST(AsaScoring, Weights) {
  EXPECT_TRUE(validate_scoring_weights(ScoringWeights{}).ok());
  ScoringWeights w;
  // The sum may miss one by a rounding error: 5e-10 passes and 2e-9 does not.
  w.energy_weight = 0.25 + 5e-10;
  EXPECT_TRUE(validate_scoring_weights(w).ok());
  w.energy_weight = 0.25 + 2e-9;
  EXPECT_EQ(validate_scoring_weights(w).error(), "ASA 6.2B weights must sum to one in each ranking");
  w = ScoringWeights{};
  w.energy_reference_percent = 0;
  EXPECT_EQ(validate_scoring_weights(w).error(), "ASA 6.2B invalid energy_reference_percent");
  w = ScoringWeights{};
  w.review_uncovered_weight = -0.1;
  // The negative weight spoils the sum too, but the message names the field, so single values are
  // checked before the sums.
  EXPECT_EQ(validate_scoring_weights(w).error(), "ASA 6.2B invalid review_uncovered_weight");
  w = ScoringWeights{};
  w.energy_weight = -0.0;
  // Takes over the 0.25 given up by the energy weight, which keeps the sum at one. Negative zero
  // counts as zero, not as a negative weight.
  w.structural_weight = 0.55;
  EXPECT_TRUE(validate_scoring_weights(w).ok());
}

struct Source {
  std::string id;
  AsaGroupClass cls;
  // Empty for groups that are not independent; independent ones need 1, 2, 3 and so on without
  // gaps or repeats.
  std::optional<std::uint64_t> order;
  double energy = 5, increment = 0;
};

// Consolidation and prioritization that agree group by group.
std::pair<AsaConsolidation, AsaPrioritization> inputs(const std::vector<Source>& groups) {
  AsaConsolidation c;
  AsaPrioritization p;
  for (const Source& s : groups) {
    AsaGroupAllocation a;
    // Id, type, role and energy are written identically to both sides, since the scorer compares
    // them.
    a.id = s.id;
    a.group_type = "harmonic";
    a.group_role = "primary";
    a.group_energy_percent = s.energy;
    a.structural_score = 30;
    a.evidence_score = 40;
    c.primary_groups.push_back(a);
    AsaPrioritizedGroup g = prioritized(s.energy, s.increment, 0, 0, 0, s.cls);
    g.id = s.id;
    g.group_type = "harmonic";
    g.original_role = "primary";
    g.selection_order = s.order;
    // Count and coverage are summed from the same sources, so totals agree even when a single
    // group is wrong. An increment of 6 on an energy of 5 is therefore caught by the check on the
    // group and not by the one on the sum.
    if (s.cls == AsaGroupClass::Independent) {
      ++p.independent_count;
      p.independent_coverage_percent += s.increment;
    }
    p.groups.push_back(g);
  }
  return {c, p};
}

TEST(AsaScoring, RankingsAndChecks) {
  const auto I = AsaGroupClass::Independent, N = AsaGroupClass::Nested;
  const auto [source, classified] =
      inputs({{"0-H-2", I, 1, 5, 5}, {"0-H-10", I, 2, 5, 5}, {"0-H-3", N, {}, 5}, {"0-H-4", N, {}, 1}});
  auto s = score_asa_groups(source, classified, ScoringWeights{}, AsaProgressContext{});
  ASSERT_TRUE(s.ok()) << s.error();
  ASSERT_EQ(s->independent.size(), 2u);
  // Equal priorities: the smaller id in bytewise order first.
  EXPECT_EQ(s->independent[0].id, "0-H-10");
  EXPECT_EQ(s->independent[0].score_rank, 1u);
  EXPECT_EQ(s->related[0].id, "0-H-3");
  // Ranks start again at 1 in the related list, where the group with energy 5 stands above the one
  // with 1.
  EXPECT_EQ(s->related[0].score_rank, 1u);
  EXPECT_EQ(s->related[1].score_rank, 2u);
  EXPECT_EQ(s->independent_count, 2u);
  EXPECT_EQ(s->related_count, 2u);
  EXPECT_EQ(s->independent_coverage_percent, 10.0);

  struct Case {
    std::vector<Source> groups;
    void (*edit)(AsaConsolidation&, AsaPrioritization&);
    const char* error;
  };
  // For cases whose fault already lies in the listed groups.
  auto nothing = [](AsaConsolidation&, AsaPrioritization&) {};
  const Case cases[] = {
      {{{"a", I, 1, 5, 5}},
       [](AsaConsolidation&, AsaPrioritization& p) { p.independent_coverage_percent = 100.0000001; },
       "ASA 6.2B invalid independent coverage"},
      {{{"a", N, {}}},
       [](AsaConsolidation&, AsaPrioritization& p) { p.groups[0].allocated_increment_percent = 2e-8; },
       "ASA 6.2B non-independent has allocated energy/order"},
      {{{"a", I, 1, 5, 1}, {"b", I, 2, 5, 1}, {"c", I, 4, 5, 1}},
       nothing,
       "ASA 6.2B independent selection orders are not contiguous"},
      {{{"a", I, 1, 5, 1}, {"b", I, 1, 5, 1}}, nothing, "ASA 6.2B repeated selection order"},
      {{{"a", I, {}, 5, 1}}, nothing, "ASA 6.2B independent missing selection order"},
      {{{"a", I, 1}},
       [](AsaConsolidation&, AsaPrioritization& p) { p.groups[0].group_type = "sideband_candidate"; },
       "ASA 6.2B altered Stage 5 metadata in a"},
      {{{"a", I, 1}},
       [](AsaConsolidation& c, AsaPrioritization&) { c.channel_index = 1; },
       "ASA 6.2B channel mismatch"},
      {{{"a", I, 1}},
       [](AsaConsolidation& c, AsaPrioritization&) { c.secondary_groups.push_back(c.primary_groups[0]); },
       "ASA 6.2B duplicate source group"},
      {{{"a", I, 1}},
       [](AsaConsolidation& c, AsaPrioritization&) { c.primary_groups[0].evidence_score = -1; },
       "ASA 6.2B invalid quality in a"},
      {{{"a", I, 1}, {"b", N, {}}},
       [](AsaConsolidation&, AsaPrioritization& p) { p.groups.pop_back(); },
       "ASA 6.2B missing/extra classified groups"},
      {{{"a", I, 1}},
       [](AsaConsolidation&, AsaPrioritization& p) { p.groups[0].id = "z"; },
       "ASA 6.2B missing source z"},
      {{{"a", I, 1}},
       [](AsaConsolidation&, AsaPrioritization& p) { p.groups[0].jaccard = 1.01; },
       "ASA 6.2B invalid Jaccard in a"},
      {{{"a", I, 1}},
       [](AsaConsolidation&, AsaPrioritization& p) { p.groups[0].group_energy_percent = 6; },
       "ASA 6.2B group energy mismatch in a"},
      {{{"a", I, 1, 5, 6}}, nothing, "ASA 6.2B overallocated group a"},
      {{{"a", I, 1, 5, 1}},
       [](AsaConsolidation&, AsaPrioritization& p) { p.independent_coverage_percent = 2; },
       "ASA 6.2B selection/energy conservation mismatch"},
  };
  for (const Case& k : cases) {
    // Copies built anew for this case, so an edit cannot leak into the next one.
    auto [cc, pp] = inputs(k.groups);
    k.edit(cc, pp);
    auto r = score_asa_groups(cc, pp, ScoringWeights{}, AsaProgressContext{});
    EXPECT_EQ(r.ok() ? "" : r.error(), k.error);
  }
  auto [cc, pp] = inputs({{"a", I, 1, 5, 5}, {"b", N, {}}});
  // The accepting side of the tolerances: coverage 1e-8 above 100 passes here, while 1e-7 is
  // refused above. Likewise a related group may hold 5e-9 of allocated energy, but not 2e-8.
  pp.independent_coverage_percent = 100.00000001;
  pp.groups[0].allocated_increment_percent = 100.00000001;
  // Raised on both sides at once, because a difference between them would be reported as an energy
  // mismatch.
  pp.groups[0].group_energy_percent = cc.primary_groups[0].group_energy_percent = 100;
  pp.groups[1].allocated_increment_percent = 5e-9;
  EXPECT_TRUE(score_asa_groups(cc, pp, ScoringWeights{}, AsaProgressContext{}).ok());
}

TEST(AsaScoring, RankingsOfCrowdedChannels) {
  // Random channels, their groups and classes: every group once, in the ranking of its class,
  // each ranking in the order of compare_scored_groups, which is total (ids are distinct).
  std::size_t ranked = 0;
  for (std::size_t n : {0, 6, 25, 70, 140, 240}) {
    for (std::uint64_t seed = 1; seed <= 6; ++seed) {
      // The factor 6007 exceeds the largest n, so no two combinations share a seed, and a failure
      // can be repeated from the printed values.
      std::mt19937_64 gen(seed * 6007 + n);
      const testing::AsaStageInputs in = testing::random_asa_stage_inputs(gen, n);
      const AsaProgressContext none;
      const AsaConsolidation c = consolidate_asa_groups(in.significance, in.groups, none).value();
      RefinementSettings settings;
      // Drawn from the same generator after the inputs, so the choice is repeatable too.
      if (gen() % 2) settings.min_distinct_group_score = 0.0;
      const AsaPrioritization p = prioritize_asa_groups(c, settings, none).value();
      auto s = score_asa_groups(c, p, ScoringWeights{}, none);
      ASSERT_TRUE(s.ok()) << s.error();
      std::set<std::string> ids;
      for (const auto* list : {&s->independent, &s->related}) {
        for (std::size_t i = 0; i < list->size(); ++i) {
          const AsaScoredGroup& g = (*list)[i];
          EXPECT_EQ(g.score_rank, i + 1);
          EXPECT_EQ(g.group_class == AsaGroupClass::Independent, list == &s->independent);
          // One set serves both lists, so a group that is ranked twice or appears in both fails
          // here.
          EXPECT_TRUE(ids.insert(g.id).second);
          if (i > 0) {
            // Neighbours are enough, as the order is transitive. The comparison must hold
            // strictly, so a tie would fail.
            ASSERT_TRUE(compare_scored_groups((*list)[i - 1], g)) << "peaks " << n << ", seed " << seed;
          }
        }
      }
      // Together with the uniqueness check this shows that no group was lost on the way.
      EXPECT_EQ(ids.size(), p.groups.size());
      ranked += ids.size();
    }
  }
  // Guards against an empty success: if the generator yielded hardly any groups, the loops above
  // would pass without checking much.
  EXPECT_GT(ranked, 1000u);
}

}  // namespace
}  // namespace korvane::asa
