/*
 * Checks the stage that selects independent groups by the energy they add and classes the
 * remaining groups in relation to the selected ones. A helper builds small consolidations from
 * peak energies and short group descriptions, mostly with a total of 1, so that an energy of 0.3
 * reads as 30 percent. The tests with few groups pin each class, the flag for uncovered energy and
 * the messages for bad input. The last test compares random channels with a plain reference form
 * by exact values, with a fault put into some of them first.
 */
#include "recorder/asa/prioritization.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "fixtures/asa_records.h"
#include "fixtures/asa_stages_reference.h"

namespace korvane::asa {
namespace {

// Short description of a group for the tests. They fill it by position, so the order of the fields
// matters: energies are not given here but follow from the ranks.
struct G {
  std::string id;
  std::string type = "harmonic";
  std::vector<std::uint64_t> ranks;
  double evidence = 50.0;
  double structural = 50.0;
  std::string role = "primary";
  std::optional<std::string> parent = {};
};

// Peak rank i + 1 carries energies[i]; Q = `total`.
AsaConsolidation consolidation(const std::vector<double>& energies, const std::vector<G>& primary,
                               const std::vector<G>& secondary = {}, double total = 1.0) {
  AsaConsolidation c;
  // The total is set apart from the sum of the peaks, so the peaks may make up less than the whole
  // band.
  c.total_band_mean_square = total;
  for (std::size_t i = 0; i < energies.size(); ++i) {
    AsaPeakAllocation p;
    p.rank = i + 1;
    p.band_mean_square = energies[i];
    c.peaks.push_back(p);
  }
  // A set, so that a peak shared by several groups counts once in the grouped energy.
  std::set<std::uint64_t> grouped;
  // Besides building the group this records its ranks in the set, so all groups must be made
  // before the grouped energy is summed.
  auto make = [&](const G& g) {
    AsaGroupAllocation a;
    a.id = g.id;
    a.group_type = g.type;
    a.group_role = g.role;
    a.parent_group_id = g.parent;
    a.member_ranks = g.ranks;
    // Summed by rising rank while the group keeps its own order. Groups {1, 2, 3} and {3, 2, 1}
    // thus get the same energy to the last bit.
    std::vector<std::uint64_t> sorted = g.ranks;
    std::sort(sorted.begin(), sorted.end());
    // Ranks start at 1, so each must lie between 1 and the number of energies.
    for (std::uint64_t r : sorted) a.group_mean_square += energies[r - 1];
    a.group_energy_percent = 100.0 * a.group_mean_square / total;
    a.evidence_score = g.evidence;
    a.structural_score = g.structural;
    grouped.insert(g.ranks.begin(), g.ranks.end());
    return a;
  };
  for (const G& g : primary) c.primary_groups.push_back(make(g));
  for (const G& g : secondary) c.secondary_groups.push_back(make(g));
  for (std::uint64_t r : grouped) c.grouped_mean_square += energies[r - 1];
  return c;
}

AsaPrioritization run(const AsaConsolidation& c, RefinementSettings s = {}) {
  auto r = prioritize_asa_groups(c, s, AsaProgressContext{});
  EXPECT_TRUE(r.ok()) << r.error();
  // On an error the failure is recorded above and an empty result returned, so a test that goes on
  // to index groups should check their number first.
  return r.ok() ? std::move(r).value() : AsaPrioritization{};
}

TEST(AsaPrioritization, GreedySelection) {
  // Peaks 1-3 form the first group; a second group of the same members adds nothing.
  const auto p =
      run(consolidation({0.2, 0.2, 0.1, 0.05}, {{"a", "harmonic", {1, 2, 3}}, {"b", "harmonic", {3, 2, 1}}}));
  ASSERT_EQ(p.groups.size(), 2u);
  EXPECT_EQ(p.groups[0].group_class, AsaGroupClass::Independent);
  EXPECT_EQ(p.groups[0].selection_order, 1u);
  EXPECT_EQ(p.groups[0].related_independent_id, std::nullopt);
  // Peaks 1 to 3 carry 0.2 + 0.2 + 0.1 = 0.5 of a total of 1.
  EXPECT_DOUBLE_EQ(p.groups[0].allocated_increment_percent, 50.0);
  EXPECT_EQ(p.groups[1].group_class, AsaGroupClass::Nested);
  EXPECT_EQ(p.groups[1].related_independent_id, "a");
  EXPECT_EQ(p.groups[1].energy_overlap, 1.0);
  EXPECT_EQ(p.groups[1].jaccard, 1.0);
  EXPECT_EQ(p.groups[1].allocated_increment_percent, 0.0);
  EXPECT_FALSE(p.groups[1].significant_uncovered_energy);  // a nested group is all covered
  EXPECT_EQ(p.independent_count, 1u);
  EXPECT_DOUBLE_EQ(p.independent_coverage_percent, 50.0);
  // Peak 4 with its 0.05 belongs to no group, so it doesn't count as grouped energy left
  // uncovered.
  EXPECT_DOUBLE_EQ(p.uncovered_grouped_energy_percent, 0.0);

  // Four peaks, three of them covered (Jaccard 0.75): selected when the fourth carries 30 % of
  // the group's energy (overlap 0.7), not when it carries 15 % (overlap 0.85).
  const auto more =
      run(consolidation({0.3, 0.2, 0.2, 0.3}, {{"a", "harmonic", {1, 2, 3}}, {"b", "harmonic", {1, 2, 3, 4}}}));
  EXPECT_EQ(more.groups[1].group_class, AsaGroupClass::Independent);
  EXPECT_EQ(more.groups[1].selection_order, 2u);
  // Only peak 4 is new; the other three already count for the first group.
  EXPECT_DOUBLE_EQ(more.groups[1].allocated_increment_percent, 30.0);
  const auto less =
      run(consolidation({0.34, 0.34, 0.17, 0.15}, {{"a", "harmonic", {1, 2, 3}}, {"b", "harmonic", {1, 2, 3, 4}}}));
  EXPECT_EQ(less.groups[1].group_class, AsaGroupClass::Alternative);
  EXPECT_NEAR(less.groups[1].energy_overlap, 0.85, 1e-12);
  // Three shared peaks out of four in the union.
  EXPECT_DOUBLE_EQ(less.groups[1].jaccard, 0.75);
  // The uncovered part is peak 4 with 0.15 of the total. That is enough to raise the flag although
  // the group is not selected.
  EXPECT_NEAR(less.groups[1].uncovered_after_selection_percent, 15.0, 1e-12);
  EXPECT_TRUE(less.groups[1].significant_uncovered_energy);
}

TEST(AsaPrioritization, DistinctTypeWithoutNewEnergy) {
  // Peaks 1 and 2 of an independent group of four, as a sideband family: Jaccard 0.5.
  auto with_scores = [](double evidence) {
    // Both members of b are already covered by a, so b can only be selected for its different
    // type, and that depends on its two scores.
    return consolidation({0.25, 0.25, 0.25, 0.25},
                         {{"a", "harmonic", {1, 2, 3, 4}}, {"b", "sideband_candidate", {1, 2}, evidence, 60.0}});
  };
  // An evidence score of 60 is just enough, with 0.1 less the group is nested. The selected group
  // adds no energy and counts as independent all the same.
  const auto selected = run(with_scores(60.0));
  EXPECT_EQ(selected.groups[1].group_class, AsaGroupClass::Independent);
  EXPECT_EQ(selected.groups[1].allocated_increment_percent, 0.0);
  EXPECT_EQ(run(with_scores(59.9)).groups[1].group_class, AsaGroupClass::Nested);

  // Zero energy sharing nothing: an alternative without a related group.
  const auto zero = run(consolidation({0.5, 0.0}, {{"a", "harmonic", {1}}, {"b", "harmonic", {2}}}));
  EXPECT_EQ(zero.groups[1].group_class, AsaGroupClass::Alternative);
  EXPECT_EQ(zero.groups[1].related_independent_id, std::nullopt);
  EXPECT_FALSE(zero.groups[1].significant_uncovered_energy);
}

TEST(AsaPrioritization, SecondaryClassesFlagsAndTies) {
  // Peaks 1 and 2 are covered by a and b. What the secondary groups leave uncovered is peak 3 with
  // 1.0 percent, peak 4 with 0.99 percent and peak 5 with 20 percent.
  const auto p = run(consolidation({0.2, 0.2, 0.01, 0.0099, 0.2}, {{"a", "harmonic", {1}}, {"b", "harmonic", {2}}},
                                   {{"c", "harmonic", {1, 2, 3}, 50, 50, "derived_harmonic", "a"},
                                    {"d", "harmonic", {2, 1, 4}, 50, 50, "derived_harmonic ", "a"},
                                    {"e", "sideband_candidate", {5}, 50, 50, "alternative_lattice_center", "b"}}));
  ASSERT_EQ(p.groups.size(), 5u);
  EXPECT_EQ(p.groups[2].group_class, AsaGroupClass::DerivedSecondary);
  // The role is compared exactly: the trailing space in the role of d is enough to make it an
  // alternative instead of a derived group.
  EXPECT_EQ(p.groups[3].group_class, AsaGroupClass::AlternativeSecondary);
  EXPECT_EQ(p.groups[2].selection_order, std::nullopt);
  // a and b overlap c equally: the smaller id is related.
  EXPECT_EQ(p.groups[2].related_independent_id, "a");
  EXPECT_DOUBLE_EQ(p.groups[2].uncovered_after_selection_percent, 1.0);
  // The limit itself counts as significant: 1.0 percent is flagged, 0.99 percent is not.
  EXPECT_TRUE(p.groups[2].significant_uncovered_energy);
  EXPECT_DOUBLE_EQ(p.groups[3].uncovered_after_selection_percent, 0.99);
  EXPECT_FALSE(p.groups[3].significant_uncovered_energy);
  // The relation comes from shared energy and not from the parent: e names b as its parent but
  // shares no peak with a or b.
  EXPECT_EQ(p.groups[4].related_independent_id, std::nullopt);
  // Peaks 3, 4 and 5 are in groups that were not selected, and each counts once.
  EXPECT_DOUBLE_EQ(p.uncovered_grouped_energy_percent, 100 * (0.01 + 0.0099 + 0.2));

  // Q = 0 makes every percentage 0.
  const auto zero = run(consolidation({0.0}, {{"a", "harmonic", {1}}}, {}, 0.0));
  EXPECT_EQ(zero.independent_coverage_percent, 0.0);
  EXPECT_EQ(zero.groups[0].group_class, AsaGroupClass::Alternative);
  // No peaks and no groups is valid input.
  const auto empty = run(consolidation({}, {}));
  EXPECT_TRUE(empty.groups.empty());
  EXPECT_EQ(empty.independent_count, 0u);
}

TEST(AsaPrioritization, Checks) {
  // The valid starting point; the altered copies below each differ from it in one value, so the
  // message can have only one cause.
  const auto ok = consolidation({0.5, 0.5}, {{"a", "harmonic", {1, 2}}});
  struct Case {
    AsaConsolidation c;
    RefinementSettings s;
    const char* error;
  };
  RefinementSettings jaccard;
  jaccard.redundant_jaccard = 1.5;
  RefinementSettings flag;
  flag.uncovered_flag_percent = 101;
  RefinementSettings overlap;
  // NaN fails no plain test for too small or too large, so it needs its own case.
  overlap.redundant_energy_overlap = std::numeric_limits<double>::quiet_NaN();
  AsaConsolidation negative_q = ok;
  negative_q.total_band_mean_square = -1;
  AsaConsolidation duplicate_peak = ok;
  duplicate_peak.peaks[1].rank = 1;
  AsaConsolidation mismatch = ok;
  // The two members add up to 1.0, so the stated 0.9 contradicts the peaks.
  mismatch.primary_groups[0].group_mean_square = 0.9;
  AsaConsolidation over = ok;
  // Group a covers 1.0, more than the 0.5 stated for all grouped peaks together, which no
  // selection can do.
  over.grouped_mean_square = 0.5;
  // An id must be unique across primary and secondary groups together, so reusing a in the second
  // list makes the group invalid just as a repeated rank does.
  const Case cases[] = {
      {ok, jaccard, "ASA Stage 6.2 invalid redundant_jaccard"},
      {ok, overlap, "ASA Stage 6.2 invalid redundant_energy_overlap"},
      {ok, flag, "ASA Stage 6.2 invalid refinement settings"},
      {negative_q, {}, "ASA Stage 6.2 invalid channel total RMS²"},
      {duplicate_peak, {}, "ASA Stage 6.2 invalid/duplicate peak"},
      {consolidation({0.5, 0.5}, {{"a", "harmonic", {1}}}, {{"a", "harmonic", {2}, 1, 1, "derived_harmonic", "a"}}),
       {},
       "ASA Stage 6.2 invalid group a"},
      {consolidation({0.5, 0.5}, {{"a", "harmonic", {1, 1}}}), {}, "ASA Stage 6.2 invalid group a"},
      {mismatch, {}, "ASA Stage 6.2 energy mismatch in a"},
      {over, {}, "ASA Stage 6.2 selected coverage exceeds unique grouped energy"},
  };
  for (const Case& c : cases) {
    auto r = prioritize_asa_groups(c.c, c.s, AsaProgressContext{});
    EXPECT_EQ(r.ok() ? "" : r.error(), c.error);
  }
  // The ends of the ranges are allowed.
  RefinementSettings bounds{0, 1, 1, 100, 0};
  EXPECT_TRUE(validate_refinement_settings(bounds).ok());
  std::atomic<bool> cancel{true};
  AsaProgressContext cancelled;
  cancelled.cancel = &cancel;
  // Input and settings are valid here, so only the cancellation can stop the run.
  EXPECT_EQ(prioritize_asa_groups(ok, {}, cancelled).error(), "ASA analysis cancelled");
}

// Hexadecimal form writes a double without rounding, so two finite values give the same text only
// when they are the same, and 0.0 and -0.0 stay apart. The buffer has room for the longest double
// in this form.
std::string exact(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%a", v);
  return buf;
}

// Every value of a prioritization, floating-point values by their exact bits.
std::vector<std::string> exact_lines(const AsaPrioritization& p) {
  const auto f = exact;
  std::vector<std::string> out;
  out.push_back(std::to_string(p.channel_index) + " " + std::to_string(p.independent_count) + " " +
                f(p.independent_coverage_percent) + " " + f(p.uncovered_grouped_energy_percent));
  // One line for each group in the order of the result, so a different order fails too. A dash
  // stands for a value that is not set.
  for (const AsaPrioritizedGroup& g : p.groups)
    out.push_back((g.selection_order ? std::to_string(*g.selection_order) : "-") + " " + g.id + " " + g.group_type +
                  " " + g.original_role + " " + g.original_parent_group_id.value_or("-") + " " +
                  g.related_independent_id.value_or("-") + " " + f(g.group_energy_percent) + " " +
                  f(g.allocated_increment_percent) + " " + f(g.energy_overlap) + " " + f(g.jaccard) + " " +
                  f(g.uncovered_after_selection_percent) + " " + (g.significant_uncovered_energy ? "flagged" : "-") +
                  " " + std::string(asa_group_class_text(g.group_class)));
  return out;
}

// A fault of one kind in a consolidation, or none (kind 0).
void spoil(AsaConsolidation& c, std::mt19937_64& gen, std::size_t kind) {
  // Numbers are drawn here for kind 0 as well, so a change to these draws also changes the
  // settings that the caller draws afterwards.
  std::vector<AsaGroupAllocation>& list =
      gen() % 2 && !c.secondary_groups.empty() ? c.secondary_groups : c.primary_groups;
  if (list.empty() || c.peaks.empty()) return;
  AsaGroupAllocation& g = list[gen() % list.size()];
  switch (kind) {
    // Repeats the first member at the end of the list.
    case 1: g.member_ranks.push_back(g.member_ranks[0]); break;
    // One to three above the number of peaks.
    case 2: g.member_ranks.back() = c.peaks.size() + 1 + gen() % 3; break;
    // The added constant makes a difference even for a group whose energy is 0, where one percent
    // more would change nothing.
    case 3: g.group_mean_square = g.group_mean_square * 1.01 + 1e-7; break;
    // May pick the group itself and leave it unchanged, so this kind is not always a fault; the
    // same goes for the peak rank in the next one.
    case 4: g.id = c.primary_groups[gen() % c.primary_groups.size()].id; break;
    case 5: c.peaks[gen() % c.peaks.size()].rank = c.peaks[0].rank; break;
    case 6: c.peaks[gen() % c.peaks.size()].band_mean_square = -1e-9; break;
    case 7: g.id.clear(); break;
    // Half the grouped energy can fall below what the selected groups cover.
    case 8: c.grouped_mean_square *= 0.5; break;
    default: break;
  }
}

TEST(AsaPrioritization, SameResultAsThePlainForm) {
  // Random channels, their groups and random settings, some with a fault: the same result, bit
  // for bit, or the same message as the plain form that looks through every selected group.
  std::size_t failures = 0, independent = 0, nested = 0, alternative = 0, distinct = 0;
  for (std::size_t n : {0, 1, 6, 25, 70, 140, 240}) {
    for (std::uint64_t seed = 1; seed <= 8; ++seed) {
      std::mt19937_64 gen(seed * 7907 + n);
      const testing::AsaStageInputs in = testing::random_asa_stage_inputs(gen, n);
      // Consolidation runs on the intact input and must succeed; faults are put in afterwards, so
      // that they reach the stage under test.
      auto consolidated = consolidate_asa_groups(in.significance, in.groups, AsaProgressContext{});
      ASSERT_TRUE(consolidated.ok()) << consolidated.error();
      AsaConsolidation c = std::move(consolidated).value();
      // Seeds 3 and 6 of each size are damaged, with one of the kinds 1 to 8.
      spoil(c, gen, seed % 3 == 0 ? 1 + gen() % 8 : 0);
      RefinementSettings settings;
      // About half of the runs keep the default settings.
      if (gen() % 2) {
        std::uniform_real_distribution<double> u(0.0, 1.0);
        // Coarse steps, tenths for the first three and tens from 0 to 80 for the last, make it
        // more likely that a value meets a limit exactly, where the choice between at least and
        // more than shows.
        settings = {std::round(u(gen) * 10) / 10, std::round(u(gen) * 10) / 10, std::round(u(gen) * 10) / 10,
                    std::round(u(gen) * 4), std::round(u(gen) * 8) * 10};
      }
      const AsaProgressContext none;
      auto expected = testing::reference_prioritize_asa_groups(c, settings, none);
      auto actual = prioritize_asa_groups(c, settings, none);
      ASSERT_EQ(actual.ok(), expected.ok()) << "peaks " << n << ", seed " << seed;
      if (!expected.ok()) {
        EXPECT_EQ(actual.error(), expected.error());
        ++failures;
        continue;
      }
      // Compared as text lines, so a failure prints the values that differ.
      ASSERT_EQ(exact_lines(*actual), exact_lines(*expected)) << "peaks " << n << ", seed " << seed;
      for (const AsaPrioritizedGroup& g : expected->groups) {
        independent += g.group_class == AsaGroupClass::Independent;
        nested += g.group_class == AsaGroupClass::Nested;
        alternative += g.group_class == AsaGroupClass::Alternative;
        // Independent groups that add no energy, which were selected for their type.
        distinct += g.group_class == AsaGroupClass::Independent && g.allocated_increment_percent == 0.0;
      }
    }
  }
  // The channels reach every kind of selection.
  EXPECT_GT(failures, 5u);
  // The counts come from the reference results, so these limits judge the random inputs and not
  // the stage under test. If one fails after a change to the generator, the comparison no longer
  // reaches that class often enough.
  EXPECT_GT(independent, 100u);
  EXPECT_GT(nested, 100u);
  EXPECT_GT(alternative, 100u);
  EXPECT_GT(distinct, 5u);
}

}  // namespace
}  // namespace korvane::asa
