#include "recorder/asa/consolidation.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "fixtures/asa_records.h"

namespace korvane::asa {
namespace {

struct Inputs {
  AsaSignificance significance;
  AsaChannelGroups groups;
};

Inputs rich() {
  Inputs in{testing::asa_rich_significance(), {}};
  in.groups = group_asa_peaks(in.significance, 1.0, GroupingSettings{}, nullptr).value();
  return in;
}

const AsaGroupAllocation* find(const std::vector<AsaGroupAllocation>& list, const std::string& id) {
  for (const auto& a : list)
    if (a.id == id) return &a;
  return nullptr;
}

TEST(AsaConsolidation, AllocationsOverlapsAndBalance) {
  const Inputs in = rich();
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
  for (std::uint64_t r : {2, 4, 6}) derived_energy += in.significance.peaks[r - 1].band_mean_square;
  EXPECT_EQ(derived->group_mean_square, derived_energy);
  // The two share ranks 2, 4 and 6, each naming the other.
  ASSERT_EQ(comb->overlaps.size(), 1u);
  EXPECT_EQ(comb->overlaps[0].other_group_id, "0-D-1");
  EXPECT_EQ(comb->overlaps[0].shared_peak_ranks, (std::vector<std::uint64_t>{2, 4, 6}));
  EXPECT_FALSE(comb->overlaps[0].identical_members);
  EXPECT_EQ(derived->overlaps[0].other_group_id, "0-H-1");
  // The 20 Hz peak is in both, primary first, and counts once as grouped.
  EXPECT_EQ(c->peaks[1].group_ids, (std::vector<std::string>{"0-H-1", "0-D-1"}));
  EXPECT_TRUE(c->peaks[9].group_ids.empty());
  double grouped = 0;
  for (const auto& p : in.significance.peaks)
    if (p.rank != 10) grouped += p.band_mean_square;
  EXPECT_DOUBLE_EQ(c->grouped_mean_square, grouped);
  EXPECT_EQ(c->ungrouped_mean_square, in.significance.peaks[9].band_mean_square);
  EXPECT_EQ(c->balance_error_mean_square,
            c->total_band_mean_square - (c->residual_mean_square + (c->grouped_mean_square + c->ungrouped_mean_square)));
  EXPECT_EQ(c->unassigned_peak_ranks, std::vector<std::uint64_t>{10});
  EXPECT_EQ(c->candidate_group_count, 4u);

  // Two groups of the same members: one overlap each, identical.
  Inputs twin = rich();
  AsaSpectralGroup copy = twin.groups.groups[0];
  copy.id = "0-D-2";
  copy.group_role = "derived_harmonic";
  copy.parent_group_id = "0-H-1";
  twin.groups.secondary_groups.push_back(copy);
  auto t = consolidate_asa_groups(twin.significance, twin.groups, AsaProgressContext{});
  ASSERT_TRUE(t.ok()) << t.error();
  EXPECT_TRUE(find(t->secondary_groups, "0-D-2")->overlaps[0].identical_members);
  EXPECT_EQ(find(t->secondary_groups, "0-D-2")->overlaps[0].other_group_id, "0-H-1");

  // A channel without peaks and groups.
  AsaSignificance empty = testing::asa_significance({});
  AsaChannelGroups none = group_asa_peaks(empty, 1.0, GroupingSettings{}, nullptr).value();
  auto e = consolidate_asa_groups(empty, none, AsaProgressContext{});
  ASSERT_TRUE(e.ok()) << e.error();
  EXPECT_TRUE(e->peaks.empty());
  EXPECT_EQ(e->grouped_mean_square, 0.0);
}

TEST(AsaConsolidation, Checks) {
  struct Case {
    void (*edit)(Inputs&);
    const char* error;
  };
  const Case cases[] = {
      {[](Inputs& in) { in.groups.unit = "µm"; }, "ASA Stage 6.1 incompatible Stage 4/5.2 channel data"},
      {[](Inputs& in) { in.groups.frequency_resolution_hz = 0; }, "ASA Stage 6.1 incompatible Stage 4/5.2 channel data"},
      {[](Inputs& in) { in.groups.peak_count = 3; }, "ASA Stage 6.1 incompatible Stage 4/5.2 channel data"},
      {[](Inputs& in) { in.significance.residual_mean_square = -1; }, "ASA Stage 6.1 invalid residual energy"},
      {[](Inputs& in) { in.significance.peaks[3].rank = 0; }, "ASA Stage 6.1 invalid Stage 4 peak rank or frequency"},
      {[](Inputs& in) { in.significance.peaks[2].rank = 99; }, "ASA Stage 6.1 non-contiguous Stage 4 peak ranks"},
      {[](Inputs& in) { in.significance.peaks[2].band_mean_square = -1; }, "ASA Stage 6.1 invalid peak mean square"},
      {[](Inputs& in) { in.groups.groups[0].parent_group_id = "x"; }, "ASA Stage 6.1 invalid/duplicate primary group 0-H-1"},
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
      {[](Inputs& in) { in.groups.unassigned_peak_ranks = {10, 10}; },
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
    EXPECT_EQ(r.ok() ? "" : r.error(), c.error);
  }
  Inputs near = rich();
  near.groups.groups[2].member_energy_percent += 6e-7;
  EXPECT_TRUE(consolidate_asa_groups(near.significance, near.groups, AsaProgressContext{}).ok());

  std::atomic<bool> flag{true};
  AsaProgressContext cancelled;
  cancelled.cancel = &flag;
  Inputs in = rich();
  EXPECT_EQ(consolidate_asa_groups(in.significance, in.groups, cancelled).error(), "ASA analysis cancelled");
}

}  // namespace
}  // namespace korvane::asa
