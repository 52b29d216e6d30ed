/*
 * Checks how group_asa_peaks sorts the spectral peaks of one channel into harmonic, sideband and
 * lattice families. Small channels with hand-worked results come first, then seeded random ones
 * whose families must obey general rules, and at the end a bit-for-bit comparison with a reference
 * form. Several tests go through grouped(), which fixes the resolution at 1 Hz, so distances in Hz
 * there are also distances in bins. Text helpers flatten families into strings that can be
 * compared and printed. In the random tests the order of draws matters: an added or moved draw
 * changes the data drawn after it.
 */
#include "recorder/asa/spectral_grouping.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "commands/wire/asa_wire.h"
#include "fixtures/asa_grouping_reference.h"
#include "fixtures/asa_records.h"
#include "recorder/asa/group_memberships.h"
#include "recorder/asa/group_rules.h"

namespace korvane::asa {
namespace {

using testing::asa_significance;
using testing::AsaPeakSpec;

// Keeps the order of g.members, so a comparison checks how the members are ordered as well as
// which peaks were chosen.
std::vector<double> member_frequencies(const AsaSpectralGroup& g) {
  std::vector<double> out;
  for (const AsaGroupMember& m : g.members) out.push_back(m.frequency_hz);
  return out;
}

// Groups at 1 Hz per bin without a progress context. An error is recorded as a test failure and
// gives an empty result, so a caller's own size checks stop it and no missing value is read.
AsaChannelGroups grouped(const AsaSignificance& s, GroupingSettings settings = {}) {
  auto r = group_asa_peaks(s, 1.0, settings, nullptr);
  EXPECT_TRUE(r.ok()) << r.error();
  return r.ok() ? std::move(r).value() : AsaChannelGroups{};
}

TEST(AsaSpectralGrouping, HarmonicFamilies) {
  // 10, 20 and 40 Hz: orders 1, 2 and 4; 20 Hz as fundamental finds only 40 Hz.
  const auto g = grouped(asa_significance({{10, 30, 90}, {20, 20, 60}, {40, 10, 30}}, 45.0));
  ASSERT_EQ(g.groups.size(), 1u);
  const AsaSpectralGroup& h = g.groups[0];
  EXPECT_EQ(h.id, "0-H-1");
  EXPECT_EQ(h.group_type, "harmonic");
  EXPECT_EQ(member_frequencies(h), (std::vector<double>{10, 20, 40}));
  EXPECT_EQ(h.members[2].order, 4u);
  EXPECT_EQ(h.members[2].sideband_index, std::nullopt);
  EXPECT_EQ(h.matched_count, 3u);
  EXPECT_DOUBLE_EQ(h.evidence_score, 0.5 * 60);
  // The energies 30 + 20 + 10 give 60 percent. The strongest member, 10 Hz, holds 30 of these 60,
  // hence a dominant fraction of 50.
  EXPECT_DOUBLE_EQ(h.member_energy_percent, 60);
  EXPECT_DOUBLE_EQ(h.dominant_member_fraction_percent, 50);
  EXPECT_DOUBLE_EQ(h.structural_score, 30 * (0.5 * 0.65 + 0.35));
  EXPECT_EQ(h.group_role, "primary");
  EXPECT_EQ(h.parent_group_id, std::nullopt);
  EXPECT_EQ(g.candidate_group_count, 1u);
  EXPECT_TRUE(g.unassigned_peak_ranks.empty());

  GroupingSettings four;
  // Three peaks match the 10 Hz family, one short of four. The limit counts matched peaks and not
  // the highest order reached, since 40 Hz is already order 4.
  four.minimum_harmonics = 4;
  EXPECT_TRUE(grouped(asa_significance({{10, 30, 90}, {20, 20, 60}, {40, 10, 30}}, 45.0), four).groups.empty());
}

TEST(AsaSpectralGrouping, SidebandFamilies) {
  GroupingSettings one_pair;
  one_pair.minimum_sideband_pairs = 1;
  // One pair around 100 Hz: a family only when one pair is enough.
  const auto pair = asa_significance({{100, 30, 80}, {95, 10, 50}, {105, 10, 50}}, 120.0);
  EXPECT_TRUE(grouped(pair).groups.empty());
  const auto g = grouped(pair, one_pair);
  ASSERT_EQ(g.groups.size(), 1u);
  EXPECT_EQ(g.groups[0].group_type, "sideband_candidate");
  EXPECT_EQ(g.groups[0].id, "0-S-1");
  // Half the distance between the two sidebands: (105 - 95) / 2 = 5, which a double holds exactly,
  // so EXPECT_EQ needs no tolerance.
  EXPECT_EQ(g.groups[0].spacing_hz, 5.0);
  EXPECT_EQ(g.groups[0].symmetric_pairs, 1u);
  EXPECT_EQ(member_frequencies(g.groups[0]), (std::vector<double>{95, 100, 105}));
  // Indices are signed: 95 Hz is -1, the carrier 0 and 105 Hz +1.
  EXPECT_EQ(g.groups[0].members[0].sideband_index, -1);

  // A first sideband stronger than its carrier: a frequency lattice.
  const auto lattice = grouped(asa_significance({{100, 10, 80}, {95, 30, 50}, {105, 10, 50}}, 120.0), one_pair);
  // The frequencies are those of the pair above. An energy of 30 at 95 Hz against 10 at the
  // carrier changes the type, and with it the letter in the id.
  ASSERT_EQ(lattice.groups.size(), 1u);
  EXPECT_EQ(lattice.groups[0].group_type, "frequency_lattice");
  EXPECT_EQ(lattice.groups[0].id, "0-L-1");

  // The first lower sideband lies strictly more than 3 bins below its carrier.
  EXPECT_TRUE(grouped(asa_significance({{100, 30, 80}, {97, 10, 50}, {103, 10, 50}}, 120.0), one_pair).groups.empty());
  // At 1 Hz per bin, 97 Hz is exactly 3 bins below 100 Hz and fails, while 96.99 Hz is 3.01 bins
  // below and passes.
  EXPECT_EQ(
      grouped(asa_significance({{100, 30, 80}, {96.99, 10, 50}, {103.01, 10, 50}}, 120.0), one_pair).groups.size(), 1u);

  // Two pairs; a rarely present outer pair does not count.
  const auto two =
      grouped(asa_significance({{100, 30, 80}, {95, 10, 50}, {105, 10, 50}, {90, 5, 40}, {110, 5, 40}}, 120));
  ASSERT_EQ(two.groups.size(), 1u);
  EXPECT_EQ(two.groups[0].symmetric_pairs, 2u);
  EXPECT_EQ(member_frequencies(two.groups[0]), (std::vector<double>{90, 95, 100, 105, 110}));
  // The fourth value of a peak is its presence in percent. At 19 the peak at 90 Hz falls short of
  // the default minimum, the outer pair is lost with it, and the one pair left is too few for the
  // default settings.
  EXPECT_TRUE(
      grouped(asa_significance({{100, 30, 80}, {95, 10, 50}, {105, 10, 50}, {90, 5, 40, 19}, {110, 5, 40}}, 120))
          .groups.empty());

  // A lower target below the band ends the search although the upper one lies in it.
  auto low_band = asa_significance({{100, 30, 80}, {95, 10, 50}, {105, 10, 50}, {90, 5, 40}, {110, 5, 40}}, 120);
  // With a spacing of 5 Hz the second lower target is 90 Hz, below the new limit of 91. One pair
  // remains, again too few.
  low_band.band_low_hz = 91;
  EXPECT_TRUE(grouped(low_band).groups.empty());
}

// "fc s: index@frequency …" of a sideband family, members in their order.
std::string sideband_text(const AsaSpectralGroup& g) {
  std::ostringstream out;
  out << g.reference_frequency_hz << " " << g.spacing_hz << ":";
  // Harmonic members have no sideband_index, and reading an empty optional is undefined, so
  // callers must filter by type first, as sideband_families() does.
  for (const AsaGroupMember& m : g.members) out << " " << *m.sideband_index << "@" << m.frequency_hz;
  return out.str();
}

// The sideband and lattice families of a channel, primary then secondary.
std::vector<std::string> sideband_families(const AsaChannelGroups& g) {
  std::vector<std::string> out;
  // A braced list of the vectors themselves would copy them; a list of pointers does not.
  for (const auto* list : {&g.groups, &g.secondary_groups})
    for (const AsaSpectralGroup& f : *list)
      if (f.group_type != "harmonic") out.push_back(sideband_text(f));
  return out;
}

TEST(AsaSpectralGrouping, SidebandsLieOnTheirSideOfTheCarrier) {
  // The nearest peak to an upper or lower target on the wrong side of the carrier is not taken,
  // even when it is nearer than one on the right side.
  struct Case {
    const char* what;
    // Resolution in Hz. The first case needs the fine one: the 0.25 Hz between its peaks is 4 bins
    // at 0.0625 but a quarter of a bin at 1.0, too close for a sideband.
    double df;
    std::vector<AsaPeakSpec> peaks;
    std::vector<std::string> families;
  };
  // In the second case the lower sideband 996 sets an upper target of 1004. The peak at 999.5 is
  // 4.5 away and the one at 1009 is 5 away, but 999.5 lies below the carrier, so 1009 is taken and
  // the spacing becomes (1009 - 996) / 2 = 6.5. In the fifth case the family around 1001 has
  // -2@1000 and -1@996: a member must be on its own side of the carrier, but not farther out than
  // the member with the smaller index.
  const Case cases[] = {
      {"upper target's nearest peak below the carrier",
       0.0625,
       {{1000, 30, 80}, {999.75, 10, 50}, {999.5, 10, 50}},
       {"999.75 0.25: -1@999.5 0@999.75 1@1000"}},
      {"a farther upper sideband above the carrier",
       1.0,
       {{1000, 30, 80}, {996, 10, 50}, {999.5, 10, 50}, {1009, 10, 50}},
       {"1000 6.5: -1@996 0@1000 1@1009", "999.5 2: -1@996 0@999.5 1@1000"}},
      {"a copy of the lower sideband (zero spacing)", 1.0, {{1000, 30, 80}, {996, 10, 50}, {996, 10, 50}}, {}},
      {"a copy of the carrier", 1.0, {{1000, 30, 80}, {1000, 30, 80}, {996, 10, 50}}, {}},
      {"second lower target's nearest peak above the carrier",
       1.0,
       {{1000, 30, 80}, {996, 10, 50}, {1004, 10, 50}, {1001, 5, 40}, {1008, 5, 40}},
       {"1000 4: -1@996 0@1000 1@1004", "1004 6: -1@996 0@1004 1@1008", "1004 4: -1@1000 0@1004 1@1008",
        "1001 4: -2@1000 -1@996 0@1001 1@1004 2@1008"}},
      {"second upper target's nearest peak below the carrier",
       1.0,
       {{1000, 30, 80}, {996, 10, 50}, {1004, 10, 50}, {992, 5, 40}, {999, 5, 40}},
       {"1000 4: -1@996 0@1000 1@1004", "1000 6: -1@992 0@1000 1@1004", "996 4: -1@992 0@996 1@1000",
        "999 6: -1@992 0@999 1@1004"}},
  };
  GroupingSettings settings;
  settings.minimum_sideband_pairs = 1;
  // One percent of 1000 Hz is 10 Hz, wide enough for peaks across the carrier to compete for a
  // target a few Hz away.
  settings.relative_tolerance = 0.01;
  for (const Case& c : cases) {
    auto r = group_asa_peaks(asa_significance(c.peaks, 1100.0), c.df, settings, nullptr);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(sideband_families(*r), c.families) << c.what;
  }

  // A crowded channel with wide tolerances: every member on its side, every spacing positive.
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> f(900.0, 1100.0), u(0.0, 1.0);
  std::vector<AsaPeakSpec> specs;
  // Rounding to 1/8 Hz, two bins at this resolution, keeps the frequencies exact in binary and
  // lets peaks coincide, so copies of a carrier can turn up here too.
  for (int i = 0; i < 120; ++i) specs.push_back({std::round(f(gen) * 8) / 8, u(gen), 100 * u(gen), 100});
  auto r = group_asa_peaks(asa_significance(specs, 1100.0), 0.0625, settings, nullptr);
  ASSERT_TRUE(r.ok()) << r.error();
  std::size_t checked = 0;
  for (const auto* list : {&r->groups, &r->secondary_groups}) {
    for (const AsaSpectralGroup& g : *list) {
      if (g.group_type == "harmonic") continue;
      ++checked;
      EXPECT_GT(g.spacing_hz, 0.0) << sideband_text(g);
      for (const AsaGroupMember& m : g.members) {
        const int side = *m.sideband_index;
        // Both sides of the comparison reduce to -1, 0 or 1. For index 0 this asks that the
        // member's frequency equal the reference exactly, without a tolerance.
        const int position = (m.frequency_hz > g.reference_frequency_hz) - (m.frequency_hz < g.reference_frequency_hz);
        EXPECT_EQ(position, (side > 0) - (side < 0)) << sideband_text(g);
      }
    }
  }
  // Without this count the loop would also pass on a channel that gave no sideband families.
  EXPECT_GT(checked, 50u);
}

TEST(AsaSpectralGrouping, PrimaryAndSecondaryIdentifiers) {
  // A comb of 10 Hz harmonics up to 60 Hz holds the derived 20 Hz family (its lattices around
  // comb peaks are near-copies of it); peaks at 13, 26, 39 Hz are a harmonic family of their own;
  // two sideband pairs 4.5 Hz around 305.25 Hz, whose lower first sideband outweighs the carrier,
  // a frequency lattice; 71.5 Hz belongs to nothing.
  const auto s = testing::asa_rich_significance(3);
  const auto g = grouped(s);
  ASSERT_EQ(g.groups.size(), 3u);
  // The leading 3 is the channel index. The last number runs on through the primary list whatever
  // the type, so the lattice in third place is 3-L-3 and not 3-L-1.
  EXPECT_EQ(g.groups[0].id, "3-H-1");
  EXPECT_EQ(g.groups[0].reference_frequency_hz, 10.0);
  EXPECT_EQ(g.groups[1].id, "3-H-2");
  EXPECT_EQ(g.groups[1].reference_frequency_hz, 13.0);
  EXPECT_EQ(g.groups[2].id, "3-L-3");
  EXPECT_EQ(g.groups[2].spacing_hz, 4.5);
  std::set<std::string> primary_ids;
  for (std::size_t i = 0; i < g.groups.size(); ++i) {
    const AsaSpectralGroup& p = g.groups[i];
    const char letter = p.group_type == "harmonic" ? 'H' : p.group_type == "sideband_candidate" ? 'S' : 'L';
    EXPECT_EQ(p.id, "3-" + std::string(1, letter) + "-" + std::to_string(i + 1));
    primary_ids.insert(p.id);
  }
  ASSERT_FALSE(g.secondary_groups.empty());
  // The secondary list starts its own count at 1, with the letter D.
  EXPECT_EQ(g.secondary_groups[0].id, "3-D-1");
  bool derived_20 = false;
  for (const AsaSpectralGroup& d : g.secondary_groups) {
    // Parents are looked up among the primary ids, so a secondary group that names another
    // secondary group as its parent fails here.
    EXPECT_TRUE(primary_ids.count(*d.parent_group_id)) << *d.parent_group_id;
    if (d.group_type == "harmonic" && d.reference_frequency_hz == 20.0) {
      derived_20 = true;
      EXPECT_EQ(d.group_role, "derived_harmonic");
      EXPECT_EQ(d.parent_group_id, "3-H-1");
    }
  }
  EXPECT_TRUE(derived_20);
  // The count covers the two lists together, so families removed as near-copies are not part of
  // it.
  EXPECT_EQ(g.candidate_group_count, g.groups.size() + g.secondary_groups.size());
  // Unassigned peaks are reported by rank and not by frequency; rank 10 is the peak at 71.5 Hz.
  EXPECT_EQ(g.unassigned_peak_ranks, std::vector<std::uint64_t>{10});

  // The form with a context gives the same result.
  const AsaProgressContext none;
  auto with_context = group_asa_peaks(s, 1.0, GroupingSettings{}, &none);
  JsonWriter a, b;
  write_json(a, g);
  write_json(b, *with_context);
  EXPECT_EQ(a.str(), b.str());
  EXPECT_NE(a.str().find(R"("parentGroupId":"3-H-1")"), std::string::npos);
}

TEST(AsaSpectralGrouping, NoKeptFamilyIsANearCopyOfAStrongerOne) {
  // A crowded channel: every pair of kept families, in the order of the redundancy filter, passes
  // the redundancy test that compares member sets directly.
  std::mt19937 gen(5);
  std::uniform_real_distribution<double> f(1.0, 400.0), u(0.0, 1.0);
  std::vector<AsaPeakSpec> specs;
  for (int i = 0; i < 150; ++i) specs.push_back({std::round(f(gen) * 4) / 4, u(gen), 100 * u(gen), 100});
  const auto g = grouped(asa_significance(specs, 400.0));
  std::vector<AsaSpectralGroup> kept = g.groups;
  kept.insert(kept.end(), g.secondary_groups.begin(), g.secondary_groups.end());
  // More than 20 families give at least 210 pairs, so the loop below has enough to compare.
  ASSERT_GT(kept.size(), 20u);
  // Joining the two lists loses the order by evidence, so it is restored here; the loop relies on
  // kept[i] being no weaker than kept[j].
  std::stable_sort(kept.begin(), kept.end(), compare_group_evidence);
  for (std::size_t i = 0; i < kept.size(); ++i)
    for (std::size_t j = i + 1; j < kept.size(); ++j)
      ASSERT_FALSE(is_redundant_group(kept[i], kept[j], 1.0, 0.65, 0.001)) << kept[i].id << " " << kept[j].id;
}

TEST(AsaSpectralGrouping, Checks) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // One field is changed per entry and the others keep their defaults, so an error points to that
  // field. 17 harmonics fail against the default maximum order; the edge case below shows 64
  // passing once the order allows it.
  GroupingSettings bad[8];
  bad[0].minimum_harmonics = 17;
  bad[1].tolerance_bins = 0.05;
  bad[2].relative_tolerance = 0.02;
  bad[3].minimum_sideband_pairs = 9;
  bad[4].maximum_harmonic_order = 65;
  bad[5].minimum_sideband_offset_bins = 1.9;
  // NaN compares false with any bound, so a check that merely asks whether a value is below or
  // above the range would let it through.
  bad[6].minimum_sideband_presence_percent = nan;
  bad[7].minimum_sideband_pairs = 0;
  for (const auto& s : bad) EXPECT_EQ(validate_grouping_settings(s).error(), "Invalid ASA spectral-grouping settings");
  GroupingSettings edge;
  // Negative zero equals zero in a comparison, so it must pass as a tolerance of 0. With 65
  // refused above, 64 is the highest maximum order, and the minimum number of harmonics may equal
  // it.
  edge.relative_tolerance = -0.0;
  edge.maximum_harmonic_order = 64;
  edge.minimum_harmonics = 64;
  EXPECT_TRUE(validate_grouping_settings(edge).ok());

  const char* kData = "Invalid ASA Stage-5 channel data";
  auto s = asa_significance({{10, 30, 90}});
  EXPECT_EQ(group_asa_peaks(s, 0.0, GroupingSettings{}, nullptr).error(), kData);
  // The stored count must agree with the list: 2 against a single peak is refused. The next cases
  // use a frequency of 0 Hz and a presence above 100 percent.
  auto count = s;
  count.peak_count = 2;
  EXPECT_EQ(group_asa_peaks(count, 1.0, GroupingSettings{}, nullptr).error(), kData);
  auto zero = asa_significance({{0, 30, 90}});
  EXPECT_EQ(group_asa_peaks(zero, 1.0, GroupingSettings{}, nullptr).error(), kData);
  auto presence = asa_significance({{10, 30, 90, 100.5}});
  EXPECT_EQ(group_asa_peaks(presence, 1.0, GroupingSettings{}, nullptr).error(), kData);

  // A channel without peaks is valid input and gives an empty result, not the data error.
  auto empty = group_asa_peaks(asa_significance({}), 1.0, GroupingSettings{}, nullptr);
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->groups.empty());
  EXPECT_EQ(empty->candidate_group_count, 0u);

  // The context holds a pointer to the flag, so the flag has to outlive it. Set before the call,
  // it makes valid data end with the cancellation message.
  std::atomic<bool> flag{true};
  AsaProgressContext cancelled;
  cancelled.cancel = &flag;
  EXPECT_EQ(group_asa_peaks(s, 1.0, GroupingSettings{}, &cancelled).error(), "ASA analysis cancelled");
  EXPECT_TRUE(group_asa_peaks(s, 1.0, GroupingSettings{}, nullptr).ok());
}

// Draws settings inside the accepted limits, because the comparison that uses them expects
// success. About a third of the draws return the defaults.
GroupingSettings random_settings(std::mt19937_64& gen) {
  GroupingSettings s;
  if (gen() % 3 == 0) return s;
  std::uniform_real_distribution<double> u(0.0, 1.0);
  s.tolerance_bins = std::array{0.1, 0.65, 1.5, 3.0}[gen() % 4];
  s.relative_tolerance = std::array{0.0, 0.001, 0.004, 0.01}[gen() % 4];
  s.maximum_harmonic_order = 3 + gen() % 20;
  // Gives 3 up to the smaller of the maximum order and 6. With an order of 3 the divisor is min(1,
  // 4) = 1 and the result 3; with an order of 10 the divisor is 4 and the result 3 to 6. The order
  // is at least 3, so the divisor cannot be zero.
  s.minimum_harmonics = 3 + gen() % std::min<std::uint64_t>(s.maximum_harmonic_order - 2, 4);
  s.minimum_sideband_pairs = 1 + gen() % 3;
  s.minimum_sideband_offset_bins = 2.0 + 6.0 * u(gen);
  s.minimum_sideband_presence_percent = std::array{0.0, 20.0, 50.0}[gen() % 3];
  return s;
}

// Hexadecimal notation loses no bits: 0.1 + 0.2 and 0.3 differ in their last digit here, while
// std::to_string prints both as 0.300000. It also tells -0.0 from 0.0.
std::string exact(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%a", v);
  return buf;
}

// Every value of a list of groups, floating-point values by their exact bits.
void add_exact_lines(std::vector<std::string>& out, const std::vector<AsaSpectralGroup>& groups) {
  const auto f = exact;
  // Marks where a list begins, so a group that moves from the primary to the secondary list
  // changes the text even if its values stay the same.
  out.push_back("--");
  for (const AsaSpectralGroup& x : groups) {
    std::string line = x.id + " " + x.group_type + " " + f(x.reference_frequency_hz) + " " + f(x.spacing_hz) + " " +
                       std::to_string(x.matched_count) + " " + std::to_string(x.symmetric_pairs) + " " +
                       f(x.member_energy_percent) + " " + f(x.maximum_error_hz) + " " + f(x.evidence_score) + " " +
                       x.group_role + " " + x.parent_group_id.value_or("-") + " " +
                       f(x.dominant_member_fraction_percent) + " " + f(x.structural_score) + ":";
    // An absent order or index is written as "-", which keeps it apart from index 0, the carrier.
    for (const AsaGroupMember& m : x.members)
      line += " " + std::to_string(m.peak_index) + "/" + std::to_string(m.peak_rank) + "/" + f(m.frequency_hz) + "/" +
              (m.order ? std::to_string(*m.order) : "-") + "/" +
              (m.sideband_index ? std::to_string(*m.sideband_index) : "-") + "/" + f(m.deviation_hz) + "/" +
              f(m.energy_percent) + "/" + f(m.significance_score);
    out.push_back(line);
  }
}

// Every value of a result, floating-point values by their exact bits.
std::vector<std::string> exact_lines(const AsaChannelGroups& g) {
  std::vector<std::string> out;
  out.push_back(std::to_string(g.channel_index) + " " + g.unit + " " + exact(g.frequency_resolution_hz) + " " +
                std::to_string(g.peak_count) + " " + std::to_string(g.candidate_group_count));
  add_exact_lines(out, g.groups);
  add_exact_lines(out, g.secondary_groups);
  std::string ranks = "unassigned";
  for (std::uint64_t r : g.unassigned_peak_ranks) ranks += " " + std::to_string(r);
  out.push_back(ranks);
  return out;
}

TEST(AsaSpectralGrouping, SameResultAsThePlainForm) {
  // Random channels of several sizes: the whole result, bit for bit, equals that of the plain
  // form that compares every pair of families sharing a peak; so does the membership pass alone.
  std::size_t derived = 0, alternative = 0, lattices = 0;
  for (std::size_t n : {0, 1, 4, 12, 40, 90, 150, 220}) {
    for (std::uint64_t seed = 1; seed <= 6; ++seed) {
      // Seeds lie 7919 apart and n is at most 220, so the 48 runs start from different seeds.
      // Resolution, channel, settings and the later shuffle draw from this one generator in that
      // order.
      std::mt19937_64 gen(seed * 7919 + n);
      const double df = std::array{0.25, 1.0, 2.5}[gen() % 3];
      const AsaSignificance s = testing::random_asa_significance(gen, n, df);
      const GroupingSettings settings = random_settings(gen);
      auto expected = testing::reference_group_asa_peaks(s, df, settings);
      ASSERT_TRUE(expected.ok()) << expected.error();
      const AsaProgressContext none;
      // Odd seeds pass a context and even ones a null pointer; both have to match the same
      // reference.
      auto actual = group_asa_peaks(s, df, settings, seed % 2 ? &none : nullptr);
      ASSERT_TRUE(actual.ok()) << actual.error();
      ASSERT_EQ(exact_lines(*actual), exact_lines(*expected)) << "peaks " << n << ", seed " << seed;

      // The membership pass alone, on the kept families in a shuffled order.
      std::vector<AsaSpectralGroup> kept = expected->groups;
      kept.insert(kept.end(), expected->secondary_groups.begin(), expected->secondary_groups.end());
      // Both forms get the same shuffled list, so neither can lean on the order that grouping
      // leaves behind.
      std::shuffle(kept.begin(), kept.end(), gen);
      // The plain form below still needs kept, so it is passed here without a move and given away
      // only at its last use.
      auto lists = assign_group_memberships(kept, df, settings.tolerance_bins, settings.relative_tolerance, nullptr);
      ASSERT_TRUE(lists.ok());
      const AsaGroupMemberships plain = testing::reference_assign_group_memberships(
          std::move(kept), df, settings.tolerance_bins, settings.relative_tolerance);
      std::vector<std::string> a, b;
      add_exact_lines(a, lists->primary);
      add_exact_lines(a, lists->secondary);
      add_exact_lines(b, plain.primary);
      add_exact_lines(b, plain.secondary);
      ASSERT_EQ(a, b) << "peaks " << n << ", seed " << seed;
      for (const AsaSpectralGroup& g : expected->secondary_groups)
        (g.group_role == kDerivedHarmonicRole ? derived : alternative) += 1;
      // The comparison adds 0 or 1. Lattices are counted in the primary lists alone.
      for (const AsaSpectralGroup& g : expected->groups) lattices += g.group_type == kFrequencyLattice;
    }
  }
  // The channels reach every kind of group.
  EXPECT_GT(derived, 20u);
  EXPECT_GT(alternative, 100u);
  EXPECT_GT(lattices, 100u);
}

}  // namespace
}  // namespace korvane::asa
