/*
 * Tests is_redundant_group, which decides whether one family adds enough beside another to be
 * kept, from their types, shared peaks, spacing and carriers. Each expectation changes one aspect
 * of a pair of small families.
 */
#include "recorder/asa/group_rules.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace korvane::asa {
namespace {

AsaSpectralGroup family(std::string type, std::vector<std::uint64_t> peaks, double spacing) {
  AsaSpectralGroup g;
  g.group_type = std::move(type);
  g.spacing_hz = spacing;
  for (std::uint64_t p : peaks) {
    AsaGroupMember m;
    m.peak_index = p;
    m.energy_percent = 1.0;
    // The first peak listed is the carrier, so the order of the list matters for these types: {2,
    // 1, 3} is centred on peak 2.
    if (g.group_type != "harmonic") m.sideband_index = p == peaks[0] ? 0 : 1;
    g.members.push_back(m);
  }
  return g;
}

TEST(AsaGroupRules, Redundancy) {
  auto redundant = [](const AsaSpectralGroup& a, const AsaSpectralGroup& b) {
    return is_redundant_group(a, b, 1.0, 0.65, 0.001);
  };
  const auto h12345 = family("harmonic", {1, 2, 3, 4, 5}, 10);
  // Peak 5 is missing from the other family. The next line adds it, and the first family becomes
  // redundant.
  EXPECT_FALSE(redundant(h12345, family("harmonic", {1, 2, 3, 4, 6}, 10)));
  EXPECT_TRUE(redundant(h12345, family("harmonic", {1, 2, 3, 4, 5, 6}, 10)));
  EXPECT_TRUE(redundant(h12345, family("sideband_candidate", {5, 4, 3, 2, 1}, 33)));
  EXPECT_FALSE(redundant(h12345, family("harmonic", {1, 2, 3, 4, 5, 6}, 12)));
  // The same lattice around a carrier of its own is kept.
  const auto s1 = family("sideband_candidate", {1, 2, 3, 4, 5, 6}, 5);
  // Five of the six peaks are shared, but the carriers are peaks 1 and 2.
  EXPECT_FALSE(redundant(s1, family("sideband_candidate", {2, 1, 3, 4, 5, 7}, 5)));
  EXPECT_FALSE(redundant(s1, family("sideband_candidate", {2, 1, 3, 4, 5, 6, 7}, 5)));
  // Not when the other is a lattice, or its carrier is weak.
  EXPECT_TRUE(redundant(s1, family("frequency_lattice", {2, 1, 3, 4, 5, 7}, 5)));
  auto weak = family("sideband_candidate", {2, 1, 3, 4, 5, 7}, 5);
  // Down from the 1.0 that the helper gives each member.
  weak.members[0].energy_percent = 0.1;
  EXPECT_TRUE(redundant(s1, weak));
}

}  // namespace
}  // namespace korvane::asa
