/*
 * Tests how assign_group_memberships splits candidate families into primary groups and secondary
 * ones that name a primary parent. The family helper builds a candidate from bare peak indices,
 * and assign runs the function with fixed thresholds. The tests then cover the two ways to become
 * secondary, the ranking by compare_group_candidates, and the key by which a parent is named.
 */
#include "recorder/asa/group_memberships.h"

#include <gtest/gtest.h>

namespace korvane::asa {
namespace {

// In a family that is not harmonic, the first peak is the carrier, with sideband index 0 and
// carrier_energy, and the others get energy 1. A harmonic family leaves both fields at their
// defaults, so carrier_energy has no effect there.
AsaSpectralGroup family(std::string type, double spacing, std::vector<std::uint64_t> peaks, double carrier_energy = 1.0,
                        double structural = 10.0) {
  AsaSpectralGroup g;
  g.group_type = std::move(type);
  g.reference_frequency_hz = spacing;
  g.spacing_hz = spacing;
  g.structural_score = structural;
  for (std::size_t i = 0; i < peaks.size(); ++i) {
    AsaGroupMember m;
    m.peak_index = peaks[i];
    if (g.group_type != "harmonic") {
      m.sideband_index = static_cast<std::int32_t>(i);
      m.energy_percent = i == 0 ? carrier_energy : 1.0;
    }
    g.members.push_back(m);
  }
  g.matched_count = peaks.size();
  g.group_role = "primary";
  return g;
}

// EXPECT is used because ASSERT cannot return from a function with a result. The null context
// means that nothing can cancel the call.
AsaGroupMemberships assign(std::vector<AsaSpectralGroup> families) {
  auto r = assign_group_memberships(std::move(families), 1.0, 0.65, 0.001, nullptr);
  EXPECT_TRUE(r.ok());
  return std::move(r).value();
}

TEST(AsaGroupMemberships, DerivedHarmonics) {
  // 20 Hz with the peaks at 20, 40 and 60 Hz of a 10 Hz family holding 10 … 60 Hz.
  const auto ten = family("harmonic", 10, {0, 1, 2, 3, 4, 5});
  // The 20 Hz family is passed first and still becomes the secondary one, so the input order does
  // not decide which is the parent.
  const auto r = assign({family("harmonic", 20, {1, 3, 5}), ten});
  ASSERT_EQ(r.primary.size(), 1u);
  ASSERT_EQ(r.secondary.size(), 1u);
  EXPECT_EQ(r.primary[0].spacing_hz, 10);
  EXPECT_EQ(r.secondary[0].group_role, "derived_harmonic");
  EXPECT_EQ(r.secondary[0].parent_group_id, asa_group_key(ten));

  // Equal member counts, a spacing ratio that rounds to 1, or too few shared peaks: both primary.
  EXPECT_EQ(assign({family("harmonic", 10, {0, 1, 2}), family("harmonic", 20, {0, 1, 2})}).primary.size(), 2u);
  // 14 / 10 = 1.4 rounds to 1, although peaks 1, 3 and 5 are all shared.
  EXPECT_EQ(assign({ten, family("harmonic", 14, {1, 3, 5})}).primary.size(), 2u);
  // Only peaks 1 and 3 are shared, 2 of the 4.
  EXPECT_EQ(assign({ten, family("harmonic", 20, {1, 3, 7, 8})}).primary.size(), 2u);
  // A harmonic family is never the parent of a sideband family, and the reverse.
  EXPECT_EQ(assign({ten, family("sideband_candidate", 10, {0, 1, 2, 3, 4})}).secondary.size(), 0u);
}

TEST(AsaGroupMemberships, AlternativeLatticeCentres) {
  // Four of five peaks shared: overlap 0.8, Jaccard 4/6.
  const auto first = family("sideband_candidate", 5, {0, 1, 2, 3, 4}, 5.0);
  // Peaks 0 to 3 are shared, 4 and 9 are not: 4 / 5 = 0.8 of either family and 4 of 6 distinct
  // peaks. The two have different carriers, peak 1 and peak 0.
  const auto r = assign({family("frequency_lattice", 5, {1, 0, 2, 3, 9}), first});
  ASSERT_EQ(r.secondary.size(), 1u);
  EXPECT_EQ(r.secondary[0].group_type, "frequency_lattice");
  EXPECT_EQ(r.secondary[0].group_role, "alternative_lattice_center");
  EXPECT_EQ(r.secondary[0].parent_group_id, asa_group_key(first));
  // Three of five, or another spacing: both primary.
  EXPECT_EQ(assign({first, family("frequency_lattice", 5, {0, 1, 2, 8, 9})}).primary.size(), 2u);
  EXPECT_EQ(assign({first, family("frequency_lattice", 6, {1, 0, 2, 3, 9})}).primary.size(), 2u);

  EXPECT_EQ(assign({first}).primary.size(), 1u);
  const auto none = assign({});
  EXPECT_TRUE(none.primary.empty() && none.secondary.empty());
}

TEST(AsaGroupMemberships, OrderAndKey) {
  const auto h = family("harmonic", 10, {0, 1, 2});
  const auto h4 = family("harmonic", 30, {3, 4, 5, 6});
  const auto s_strong = family("sideband_candidate", 5, {7, 8, 9}, 9.0);
  const auto s_weak = family("sideband_candidate", 5, {10, 11, 12}, 1.0);
  const auto l = family("frequency_lattice", 5, {13, 14, 15}, 20.0);
  // These pairs give the ranking: harmonic families first, then more members, then the stronger
  // carrier. The lattice comes last in spite of its carrier energy of 20.
  EXPECT_TRUE(compare_group_candidates(h, s_strong));
  EXPECT_TRUE(compare_group_candidates(h4, h));
  EXPECT_TRUE(compare_group_candidates(s_strong, s_weak));
  EXPECT_TRUE(compare_group_candidates(s_weak, l));
  // A sort needs a strict order, in which no element comes before itself.
  EXPECT_FALSE(compare_group_candidates(h, h));
  // The five families share no peak, so all stay primary and only their order is tested.
  const auto r = assign({l, s_weak, h, s_strong, h4});
  ASSERT_EQ(r.primary.size(), 5u);
  EXPECT_EQ(r.primary[0].spacing_hz, 30);
  EXPECT_EQ(r.primary[4].group_type, "frequency_lattice");

  AsaSpectralGroup g;
  g.group_type = "harmonic";
  g.reference_frequency_hz = 1.0;
  // The key holds the bit patterns of the two frequencies, so -0.0 shows its sign bit and differs
  // from 0.0, though the two compare equal.
  g.spacing_hz = -0.0;
  EXPECT_EQ(asa_group_key(g), "harmonic:3ff0000000000000:8000000000000000");

  std::atomic<bool> flag{true};
  AsaProgressContext cancelled;
  cancelled.cancel = &flag;
  EXPECT_EQ(assign_group_memberships({h}, 1.0, 0.65, 0.001, &cancelled).error(), "ASA analysis cancelled");
}

}  // namespace
}  // namespace korvane::asa
