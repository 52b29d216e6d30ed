/*
 * Tests consolidate_asa_groups, which turns one channel's significance record and its groups into
 * group allocations, per-peak group lists and an energy balance. The first two tests start from
 * rich(), whose groups are made by group_asa_peaks, and either read the result or edit the inputs
 * and expect an exact message. The last test gives random channels, a quarter of them passed
 * through spoil with a fault, to both the function and a reference form, and compares the outcomes
 * as text. Overlaps are read through AsaGroupOverlaps, which addresses groups by position, primary
 * groups first.
 */
#include "recorder/asa/consolidation.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "fixtures/asa_records.h"
#include "fixtures/asa_stages_reference.h"

namespace korvane::asa {
namespace {

// The two arguments of consolidate_asa_groups, held together so that a test can edit one side and
// leave the other as it was. The function checks that the two agree.
struct Inputs {
  AsaSignificance significance;
  AsaChannelGroups groups;
};

// The groups are computed from the same significance record, so the pair is consistent until a
// test edits it. The tests rely on the outcome: groups[0] is 0-H-1, groups[2] is 0-L-3, the one
// secondary group is 0-D-1, and rank 10 is in no group.
Inputs rich() {
  Inputs in{testing::asa_rich_significance(), {}};
  in.groups = group_asa_peaks(in.significance, 1.0, GroupingSettings{}, nullptr).value();
  return in;
}

// Returns a pointer into the list, or null when no allocation has the id. The list must outlive
// the pointer, and the caller has to test it before reading.
const AsaGroupAllocation* find(const std::vector<AsaGroupAllocation>& list, const std::string& id) {
  for (const auto& a : list)
    if (a.id == id) return &a;
  return nullptr;
}

// The overlaps of the group `id`.
std::vector<AsaGroupOverlap> overlaps_of(const AsaConsolidation& c, const std::string& id) {
  // The position runs on from the primary list into the secondary one without restarting, because
  // of() numbers the groups that way. With three primary groups, the first secondary group is at
  // position 3.
  const AsaGroupOverlaps overlaps(c);
  std::size_t position = 0;
  for (const auto* list : {&c.primary_groups, &c.secondary_groups})
    for (const AsaGroupAllocation& g : *list) {
      if (g.id == id) return overlaps.of(position);
      ++position;
    }
  // An unknown id fails the test but still returns an empty list, so a caller that indexes the
  // result needs its own guard: an ASSERT on the size, or at(), which throws.
  ADD_FAILURE() << "no group " << id;
  return {};
}

TEST(AsaConsolidation, AllocationsOverlapsAndBalance) {
  const Inputs in = rich();
  // The ids, ranks and indices below hold for this fixture only, so the group counts are asserted
  // before anything is read by position.
  ASSERT_EQ(in.groups.groups.size(), 3u);
  ASSERT_EQ(in.groups.secondary_groups.size(), 1u);
  auto c = consolidate_asa_groups(in.significance, in.groups, AsaProgressContext{});
  ASSERT_TRUE(c.ok()) << c.error();
  const AsaGroupAllocation* comb = find(c->primary_groups, "0-H-1");
  const AsaGroupAllocation* derived = find(c->secondary_groups, "0-D-1");
  ASSERT_TRUE(comb && derived);
  EXPECT_EQ(comb->member_ranks, (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(derived->member_ranks, (std::vector<std::uint64_t>{2, 4, 6}));
  EXPECT_EQ(derived->parent_group_id, "0-H-1");
  double derived_energy = 0;
  // Rank r is at index r - 1, so ranks 2, 4 and 6 are peaks[1], peaks[3] and peaks[5]. The sum is
  // compared exactly, and adding the values in another order could change its last bits.
  for (std::uint64_t r : {2, 4, 6}) derived_energy += in.significance.peaks[r - 1].band_mean_square;
  EXPECT_EQ(derived->group_mean_square, derived_energy);
  // The two share ranks 2, 4 and 6, each naming the other.
  const std::vector<AsaGroupOverlap> comb_overlaps = overlaps_of(*c, "0-H-1");
  ASSERT_EQ(comb_overlaps.size(), 1u);
  EXPECT_EQ(comb_overlaps[0].other_group_id, "0-D-1");
  EXPECT_EQ(comb_overlaps[0].shared_peak_ranks, (std::vector<std::uint64_t>{2, 4, 6}));
  // The shared ranks are the whole of 0-D-1 but only three of the six members of 0-H-1, so the two
  // are not identical.
  EXPECT_FALSE(comb_overlaps[0].identical_members);
  EXPECT_EQ(overlaps_of(*c, "0-D-1").at(0).other_group_id, "0-H-1");
  // The 20 Hz peak is in both, primary first, and counts once as grouped.
  EXPECT_EQ(c->peaks[1].group_ids, (std::vector<std::string>{"0-H-1", "0-D-1"}));
  EXPECT_TRUE(c->peaks[9].group_ids.empty());
  // Adds up peaks rather than groups: the sum of the group mean squares would count ranks 2, 4 and
  // 6 twice. Rank 10 is skipped as the ungrouped peak.
  double grouped = 0;
  for (const auto& p : in.significance.peaks)
    if (p.rank != 10) grouped += p.band_mean_square;
  // A tolerance of a few units in the last place, since this sum may be made in another order than
  // the function's. The ungrouped value comes from a single peak and can be compared exactly.
  EXPECT_DOUBLE_EQ(c->grouped_mean_square, grouped);
  EXPECT_EQ(c->ungrouped_mean_square, in.significance.peaks[9].band_mean_square);
  // The parentheses matter in this exact comparison: grouped and ungrouped are added first, then
  // the residual. Another grouping of the terms could round differently.
  EXPECT_EQ(
      c->balance_error_mean_square,
      c->total_band_mean_square - (c->residual_mean_square + (c->grouped_mean_square + c->ungrouped_mean_square)));
  EXPECT_EQ(c->unassigned_peak_ranks, std::vector<std::uint64_t>{10});
  // Primary and secondary groups together: 3 + 1.
  EXPECT_EQ(c->candidate_group_count, 4u);

  // Two groups of the same members: one overlap each, identical.
  Inputs twin = rich();
  // The copy keeps the members of 0-H-1 but gets an id of its own and a primary group as its
  // parent, which the checks demand of a secondary group.
  AsaSpectralGroup copy = twin.groups.groups[0];
  copy.id = "0-D-2";
  copy.group_role = "derived_harmonic";
  copy.parent_group_id = "0-H-1";
  twin.groups.secondary_groups.push_back(copy);
  auto t = consolidate_asa_groups(twin.significance, twin.groups, AsaProgressContext{});
  ASSERT_TRUE(t.ok()) << t.error();
  const std::vector<AsaGroupOverlap> twin_overlaps = overlaps_of(*t, "0-D-2");
  ASSERT_FALSE(twin_overlaps.empty());
  EXPECT_TRUE(twin_overlaps[0].identical_members);
  EXPECT_EQ(twin_overlaps[0].other_group_id, "0-H-1");

  // A channel without peaks and groups.
  AsaSignificance empty = testing::asa_significance({});
  // A channel without peaks is valid input for both stages: each succeeds, and the grouped energy
  // is 0 rather than an error.
  AsaChannelGroups none = group_asa_peaks(empty, 1.0, GroupingSettings{}, nullptr).value();
  auto e = consolidate_asa_groups(empty, none, AsaProgressContext{});
  ASSERT_TRUE(e.ok()) << e.error();
  EXPECT_TRUE(e->peaks.empty());
  EXPECT_EQ(e->grouped_mean_square, 0.0);
}

// Each case edits a fresh rich() and expects the complete message, which also fixes the check that
// reports first. Rank 0 would leave a gap in the ranks as well, yet it is reported as an invalid
// rank and not as non-contiguous ranks.
TEST(AsaConsolidation, Checks) {
  struct Case {
    // A plain function pointer, so the lambdas in the table cannot capture and work only on the
    // Inputs passed to them.
    void (*edit)(Inputs&);
    const char* error;
  };
  const Case cases[] = {
      {[](Inputs& in) { in.groups.unit = "µm"; }, "ASA Stage 6.1 incompatible Stage 4/5.2 channel data"},
      {[](Inputs& in) { in.groups.frequency_resolution_hz = 0; },
       "ASA Stage 6.1 incompatible Stage 4/5.2 channel data"},
      {[](Inputs& in) { in.groups.peak_count = 3; }, "ASA Stage 6.1 incompatible Stage 4/5.2 channel data"},
      {[](Inputs& in) { in.significance.residual_mean_square = -1; }, "ASA Stage 6.1 invalid residual energy"},
      {[](Inputs& in) { in.significance.peaks[3].rank = 0; }, "ASA Stage 6.1 invalid Stage 4 peak rank or frequency"},
      {[](Inputs& in) { in.significance.peaks[2].rank = 99; }, "ASA Stage 6.1 non-contiguous Stage 4 peak ranks"},
      {[](Inputs& in) { in.significance.peaks[2].band_mean_square = -1; }, "ASA Stage 6.1 invalid peak mean square"},
      {[](Inputs& in) { in.groups.groups[0].parent_group_id = "x"; },
       "ASA Stage 6.1 invalid/duplicate primary group 0-H-1"},
      {[](Inputs& in) { in.groups.secondary_groups[0].id = "0-H-2"; },
       "ASA Stage 6.1 invalid/duplicate secondary group 0-H-2"},
      {[](Inputs& in) { in.groups.groups[1].id = "  "; }, "ASA Stage 6.1 invalid group   "},
      {[](Inputs& in) { in.groups.groups[1].evidence_score = std::numeric_limits<double>::quiet_NaN(); },
       "ASA Stage 6.1 invalid group evidence"},
      {[](Inputs& in) { in.groups.groups[0].members[0].peak_index = 40; }, "ASA Stage 6.1 invalid peak index in 0-H-1"},
      {[](Inputs& in) { in.groups.groups[0].members[1] = in.groups.groups[0].members[0]; },
       "ASA Stage 6.1 inconsistent member in 0-H-1"},
      {[](Inputs& in) { in.groups.groups[0].members[2].frequency_hz += 1e-6; },
       "ASA Stage 6.1 inconsistent member in 0-H-1"},
      // The lattice's member energies add up to 7: a tolerance of 7e-7.
      {[](Inputs& in) { in.groups.groups[2].member_energy_percent += 8e-7; },
       "ASA Stage 6.1 group energy mismatch in 0-L-3"},
      {[](Inputs& in) { in.groups.secondary_groups[0].parent_group_id = "0-D-1"; },
       "ASA Stage 6.1 unknown parent of 0-D-1"},
      {[](Inputs& in) {
         // Rank 10 is the right peak but listed twice, so agreement as a set is not enough. The
         // next case leaves it out altogether.
         in.groups.unassigned_peak_ranks = {10, 10};
       },
       "ASA Stage 6.1 unassigned peak ranks disagree with Stage 5.2 memberships"},
      {[](Inputs& in) { in.groups.unassigned_peak_ranks = {}; },
       "ASA Stage 6.1 unassigned peak ranks disagree with Stage 5.2 memberships"},
      {[](Inputs& in) { in.significance.total_band_mean_square += 1e-6; },
       "ASA Stage 6.1 Stage 4 RMS² energy balance mismatch"},
  };
  for (const Case& c : cases) {
    Inputs in = rich();
    c.edit(in);
    auto r = consolidate_asa_groups(in.significance, in.groups, AsaProgressContext{});
    // An accepted input gives an empty string here, so a check that does not fire shows up as a
    // text mismatch, and error() is not read on a success.
    EXPECT_EQ(r.ok() ? "" : r.error(), c.error);
  }
  // 6e-7 lies just inside the tolerance of 7e-7 and the 8e-7 of the table just outside, so the two
  // edits bracket the limit.
  Inputs near = rich();
  near.groups.groups[2].member_energy_percent += 6e-7;
  EXPECT_TRUE(consolidate_asa_groups(near.significance, near.groups, AsaProgressContext{}).ok());

  // The flag is set before the call, so even valid input ends with the cancellation message. The
  // context holds only a pointer, so the flag must outlive the call.
  std::atomic<bool> flag{true};
  AsaProgressContext cancelled;
  cancelled.cancel = &flag;
  Inputs in = rich();
  EXPECT_EQ(consolidate_asa_groups(in.significance, in.groups, cancelled).error(), "ASA analysis cancelled");
}

// %a writes a finite double in hexadecimal without rounding, so two finite values give the same
// text only if they are the same, the sign of zero included. The longest text, such as
// -0x1.fffffffffffffp+1023, has 24 characters and fits the buffer.
std::string exact(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%a", v);
  return buf;
}

// The leading space keeps neighbouring ranks apart, so 1 followed by 2 cannot read as 12. An empty
// list gives an empty string.
std::string ranks_text(const std::vector<std::uint64_t>& ranks) {
  std::string out;
  for (std::uint64_t r : ranks) out += " " + std::to_string(r);
  return out;
}

// Every value of a consolidation and of the overlaps of each of its groups, floating-point values
// by their exact bits.
std::vector<std::string> exact_lines(const AsaConsolidation& c,
                                     const std::vector<std::vector<AsaGroupOverlap>>& overlaps) {
  const auto f = exact;
  std::vector<std::string> out;
  out.push_back(std::to_string(c.channel_index) + " " + c.unit + " " + f(c.frequency_resolution_hz) + " " +
                f(c.band_low_hz) + " " + f(c.band_high_hz) + " " + std::to_string(c.peak_count) + " " +
                std::to_string(c.candidate_group_count) + " " + f(c.total_band_mean_square) + " " +
                f(c.assigned_mean_square) + " " + f(c.residual_mean_square) + " " + f(c.grouped_mean_square) + " " +
                f(c.ungrouped_mean_square) + " " + f(c.balance_error_mean_square) + " unassigned" +
                ranks_text(c.unassigned_peak_ranks));
  std::size_t position = 0;
  for (const auto* list : {&c.primary_groups, &c.secondary_groups}) {
    // Marks the start of each list, so a group that moves from one list to the other changes the
    // text even if its own line stays the same.
    out.push_back("--");
    for (const AsaGroupAllocation& a : *list) {
      std::string line = a.id + " " + a.group_type + " " + a.group_role + " " + a.parent_group_id.value_or("-") + " " +
                         std::to_string(a.member_count) + " " + std::to_string(a.symmetric_pairs) + " " +
                         f(a.reference_frequency_hz) + " " + f(a.spacing_hz) + " " + f(a.group_energy_percent) + " " +
                         f(a.group_mean_square) + " " + f(a.maximum_error_hz) + " " + f(a.evidence_score) + " " +
                         f(a.structural_score) + " " + f(a.dominant_member_fraction_percent) + ":" +
                         ranks_text(a.member_ranks) + " |";
      // at() throws if there are fewer overlap lists than groups. An overlap with identical
      // members is marked =, a partial one ~.
      for (const AsaGroupOverlap& o : overlaps.at(position))
        line += " " + o.other_group_id + (o.identical_members ? "=" : "~") + ranks_text(o.shared_peak_ranks) + ";";
      out.push_back(line);
      ++position;
    }
  }
  // The ids are written in their stored order, so the order of a peak's groups is compared too.
  for (const AsaPeakAllocation& p : c.peaks) {
    std::string line = std::to_string(p.rank) + " " + f(p.frequency_hz) + " " + f(p.energy_percent) + " " +
                       f(p.band_mean_square) + " " + f(p.significance_score) + ":";
    for (const std::string& id : p.group_ids) line += " " + id;
    out.push_back(line);
  }
  return out;
}

// Lists the overlaps by position, the order in which exact_lines walks through the groups.
std::vector<std::vector<AsaGroupOverlap>> all_overlaps(const AsaConsolidation& c) {
  const AsaGroupOverlaps overlaps(c);
  std::vector<std::vector<AsaGroupOverlap>> out;
  for (std::size_t i = 0; i < overlaps.group_count(); ++i) out.push_back(overlaps.of(i));
  return out;
}

// A fault of one kind in a channel's Stage 5 groups, or none (kind 0).
void spoil(AsaChannelGroups& g, std::mt19937_64& gen, std::size_t kind) {
  // The draws come from the caller's seeded generator, so a seed reproduces its fault. Kind 0
  // draws here too but changes nothing.
  std::vector<AsaSpectralGroup>& list = gen() % 2 && !g.secondary_groups.empty() ? g.secondary_groups : g.groups;
  // The remainder by the list size below would divide by zero for a channel without groups.
  if (list.empty()) return;
  AsaSpectralGroup& x = list[gen() % list.size()];
  // A fault need not make the input invalid: case 1 may copy member 0 onto itself, and case 5 may
  // give a primary group its own id. The test therefore compares outcomes and does not presume a
  // failure.
  switch (kind) {
    case 1: x.members[gen() % x.members.size()] = x.members[0]; break;
    // Valid indices end at peak_count - 1, so adding 0, 1 or 2 starts right at the boundary.
    case 2: x.members.back().peak_index = g.peak_count + gen() % 3; break;
    case 3: x.member_energy_percent += 1e-3; break;
    case 4: x.members[0].peak_rank += 1; break;
    case 5: x.id = g.groups[gen() % g.groups.size()].id; break;
    // A primary group may have no parent, and a secondary group must not name another secondary
    // group, so this breaks a rule in either list.
    case 6: x.parent_group_id = g.secondary_groups.empty() ? "x" : g.secondary_groups[0].id; break;
    case 7:
      if (!g.unassigned_peak_ranks.empty()) g.unassigned_peak_ranks.push_back(g.unassigned_peak_ranks[0]);
      break;
    case 8: x.group_role = "primary"; break;
    default: break;
  }
}

TEST(AsaConsolidation, SameResultAsThePlainForm) {
  // Random channels and their groups, some with a fault: the same result, bit for bit, overlaps
  // included, or the same message as the plain form that compares every pair of groups.
  std::size_t failures = 0, overlaps = 0;
  for (std::size_t n : {0, 1, 6, 25, 70, 140, 240}) {
    for (std::uint64_t seed = 1; seed <= 8; ++seed) {
      // Neighbouring seeds are 104729 apart and n is at most 240, so no two runs start from the
      // same generator seed.
      std::mt19937_64 gen(seed * 104729 + n);
      testing::AsaStageInputs in = testing::random_asa_stage_inputs(gen, n);
      // Seeds 3 and 6 get a kind from 1 to 8, the others 0: 14 of the 56 runs are spoiled.
      spoil(in.groups, gen, seed % 3 == 0 ? 1 + gen() % 8 : 0);
      const AsaProgressContext none;
      auto expected = testing::reference_consolidate_asa_groups(in.significance, in.groups, none);
      auto actual = consolidate_asa_groups(in.significance, in.groups, none);
      ASSERT_EQ(actual.ok(), expected.ok()) << "peaks " << n << ", seed " << seed;
      if (!expected.ok()) {
        EXPECT_EQ(actual.error(), expected.error());
        ++failures;
        continue;
      }
      ASSERT_EQ(exact_lines(*actual, all_overlaps(*actual)), exact_lines(expected->consolidation, expected->overlaps))
          << "peaks " << n << ", seed " << seed;
      for (const auto& list : expected->overlaps) overlaps += list.size();
    }
  }
  // These floors keep the test from passing with nothing compared, should the random channels
  // yield hardly any errors or overlapping groups.
  EXPECT_GT(failures, 5u);
  EXPECT_GT(overlaps, 10000u);
}

}  // namespace
}  // namespace korvane::asa
