/*
 * Checks how the consolidated and the scored groups of several channels are joined into one
 * presentation document and written as JSON. The helper for a channel runs the stages in their
 * order, grouping, consolidation, prioritization and scoring, and keeps the first and last results
 * that the builder needs. Tests then alter one of the two to break their agreement and expect an
 * exact message. The last test feeds random channels, some of them damaged, to the builder and to
 * a plain reference form and compares messages or JSON text.
 */
#include "recorder/asa/presentation.h"

#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>
#include <simdjson.h>

#include "commands/wire/asa_wire.h"
#include "fixtures/asa_records.h"
#include "fixtures/asa_stages_reference.h"

namespace korvane::asa {
namespace {

// The two inputs of one channel are held side by side, so that a test can change one and leave the
// other as it was.
struct Channel {
  AsaConsolidation consolidation;
  AsaScoring scoring;
};

// Results are unwrapped without a check, which relies on the fixture passing through all the
// stages.
Channel channel(std::uint16_t index) {
  const AsaProgressContext none;
  const AsaSignificance s = testing::asa_rich_significance(index);
  const AsaChannelGroups g = group_asa_peaks(s, 1.0, GroupingSettings{}, nullptr).value();
  Channel c{consolidate_asa_groups(s, g, none).value(), {}};
  const AsaPrioritization p = prioritize_asa_groups(c.consolidation, RefinementSettings{}, none).value();
  c.scoring = score_asa_groups(c.consolidation, p, ScoringWeights{}, none).value();
  return c;
}

Result<AsaPresentation> build(const std::vector<Channel>& channels) {
  // The builder takes two separate lists. They are copied out in the same order here, but it
  // matches them by channel index, as the cases of duplicate and absent channels show.
  std::vector<AsaConsolidation> cs;
  std::vector<AsaScoring> ss;
  for (const Channel& c : channels) {
    cs.push_back(c.consolidation);
    ss.push_back(c.scoring);
  }
  return build_asa_presentation(cs, ss, AsaProgressContext{});
}

TEST(AsaPresentation, DocumentOfSeveralChannels) {
  // Handed over as 2, 0, 1; the document must list them by rising channel index.
  auto doc = build({channel(2), channel(0), channel(1)});
  ASSERT_TRUE(doc.ok()) << doc.error();
  ASSERT_EQ(doc->channels.size(), 3u);
  EXPECT_EQ(doc->channels[0].channel_index, 0);
  EXPECT_EQ(doc->channels[2].channel_index, 2);
  const AsaPresentationChannel& c = doc->channels[0];
  EXPECT_EQ(c.independent_count, c.independent.size());
  EXPECT_EQ(c.related.size(), 1u);  // the derived 20 Hz family
  EXPECT_EQ(c.top_independent_group_id, c.independent[0].id);
  // The leading group by this measure may be a related one, whereas the one above it is the first
  // of the independent list.
  EXPECT_EQ(c.top_review_group_id, "0-D-1");
  // Ranks start at 1, and this list has a single group.
  EXPECT_EQ(c.related[0].score_rank, 1u);
  EXPECT_EQ(c.related[0].group_class, AsaGroupClass::DerivedSecondary);
  EXPECT_EQ(c.related[0].member_peaks.size(), 3u);
  EXPECT_EQ(c.related[0].member_peaks[0].frequency_hz, 20.0);
  // A member carries the rank of its peak in the channel and not its position in the family: the
  // first member is peak 2.
  EXPECT_EQ(c.related[0].member_peaks[0].peak_rank, 2u);

  // Writing the JSON takes the document over. The reference c points into it, so the checks
  // through c have to come first.
  auto json = asa_presentation_json(std::move(doc).value());
  ASSERT_TRUE(json.ok());
  simdjson::dom::parser parser;
  simdjson::dom::element root = parser.parse(*json);
  EXPECT_EQ(std::string_view(root["schemaVersion"]), "1.0");
  EXPECT_EQ(std::string_view(root["algorithmVersion"]), "6.2B");
  simdjson::dom::element group = root["channels"].at(0)["related"].at(0);
  std::vector<std::string_view> keys;
  // The parser keeps fields in the order of the text, so the comparison covers the order of the
  // keys as well as their names.
  for (auto field : simdjson::dom::object(group)) keys.push_back(field.key);
  const std::vector<std::string_view> expected = {"id",
                                                  "groupType",
                                                  "originalRole",
                                                  "originalParentGroupId",
                                                  "class",
                                                  "relatedIndependentId",
                                                  "selectionOrder",
                                                  "scoreRank",
                                                  "referenceFrequencyHz",
                                                  "spacingHz",
                                                  "memberCount",
                                                  "groupEnergyPercent",
                                                  "allocatedIncrementPercent",
                                                  "uncoveredAfterSelectionPercent",
                                                  "significantUncoveredEnergy",
                                                  "priorityScore",
                                                  "reviewInterestScore",
                                                  "structuralScoreRaw",
                                                  "evidenceScoreRaw",
                                                  "qualityScore",
                                                  "energyScore",
                                                  "incrementalScore",
                                                  "separationScore",
                                                  "uncoveredScore",
                                                  "memberPeaks"};
  EXPECT_EQ(keys, expected);
  // A related group has no priority score and was never selected. Both keys must still be there
  // with null, so that a reader finds the same fields in each group.
  EXPECT_TRUE(group["priorityScore"].is_null());
  EXPECT_TRUE(group["selectionOrder"].is_null());
  EXPECT_EQ(std::string_view(group["class"]), "derived_secondary");
  EXPECT_EQ(std::string_view(group["originalParentGroupId"]), "0-H-1");
  // The text is compact; this also holds because no string of the fixture contains a space.
  EXPECT_EQ(json->find(' '), std::string::npos);

  // No channels at all is valid input and gives an empty list, not an error.
  auto empty = build({});
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(*asa_presentation_json(std::move(empty).value()),
            R"({"schemaVersion":"1.0","algorithmVersion":"6.2B","channels":[]})");
}

TEST(AsaPresentation, EmptyChannelAndNonFiniteScores) {
  // Groups are emptied on both sides and the counts set to 0 with them, because a count that
  // differs from its list is refused. The peaks stay, so this is a channel with peaks but no
  // groups.
  Channel c = channel(0);
  c.consolidation.primary_groups.clear();
  c.consolidation.secondary_groups.clear();
  c.scoring.independent.clear();
  c.scoring.related.clear();
  c.scoring.independent_count = c.scoring.related_count = 0;
  auto doc = build({c});
  ASSERT_TRUE(doc.ok()) << doc.error();
  EXPECT_EQ(doc->channels[0].top_independent_group_id, std::nullopt);
  EXPECT_EQ(doc->channels[0].flagged_group_count, 0u);
  auto json = *asa_presentation_json(std::move(doc).value());
  EXPECT_NE(json.find(R"("flaggedGroupCount":0,"topIndependentGroupId":null,"topReviewGroupId":null,"independent":[],)"
                      R"("related":[]})"),
            std::string::npos);

  Channel nan = channel(0);
  // NaN passes the builder and turns into null in the text, since JSON has no number for it.
  nan.scoring.related[0].energy_score = std::numeric_limits<double>::quiet_NaN();
  auto text = *asa_presentation_json(build({nan}).value());
  EXPECT_NE(text.find(R"("energyScore":null)"), std::string::npos);
}

TEST(AsaPresentation, Checks) {
  struct Case {
    // A plain function pointer is enough, as the edits capture nothing.
    void (*edit)(std::vector<Channel>&);
    const char* error;
  };
  // Each edit breaks one rule. Messages name a peak by its rank, so index 3 is reported as peak 4.
  // Setting a second member to rank 2 makes a duplicate because the family starts with peak 2. In
  // the last case one consolidation and one scoring remain, so the counts agree and only the match
  // by channel index fails.
  const Case cases[] = {
      {[](std::vector<Channel>& c) { c[1].scoring.channel_index = 0; }, "ASA 6.3A duplicate scoring channel"},
      {[](std::vector<Channel>& c) { c[1].consolidation.channel_index = 0; }, "ASA 6.3A duplicate source channel"},
      {[](std::vector<Channel>& c) { c[0].scoring.related_count = 2; }, "ASA 6.3A scoring count mismatch"},
      {[](std::vector<Channel>& c) { c[0].consolidation.secondary_groups[0].id = "0-H-1"; },
       "ASA 6.3A duplicate group ID 0-H-1"},
      {[](std::vector<Channel>& c) { c[0].consolidation.peaks[3].energy_percent = -1; },
       "ASA 6.3A invalid energy for peak 4"},
      {[](std::vector<Channel>& c) { c[0].scoring.independent_coverage_percent = 100.0000001; },
       "ASA 6.3A invalid coverage"},
      {[](std::vector<Channel>& c) {
         // The count is raised together with the list; otherwise the count mismatch would be
         // reported before the repeated group is seen.
         c[0].scoring.related.push_back(c[0].scoring.related[0]), ++c[0].scoring.related_count;
       },
       "ASA 6.3A repeated scored group"},
      {[](std::vector<Channel>& c) { c[0].scoring.related.clear(), c[0].scoring.related_count = 0; },
       "ASA 6.3A incomplete scored groups"},
      {[](std::vector<Channel>& c) { c[0].scoring.related[0].score_rank = 2; },
       "ASA 6.3A inconsistent ranking for 0-D-1"},
      {[](std::vector<Channel>& c) { c[0].scoring.related[0].priority_score = 1; },
       "ASA 6.3A inconsistent ranking for 0-D-1"},
      {[](std::vector<Channel>& c) { c[0].scoring.related[0].id = "zz"; }, "ASA 6.3A unknown group zz"},
      {[](std::vector<Channel>& c) { c[0].scoring.related[0].group_energy_percent += 2e-6; },
       "ASA 6.3A inconsistent source metadata for 0-D-1"},
      {[](std::vector<Channel>& c) { c[0].consolidation.secondary_groups[0].member_count = 4; },
       "ASA 6.3A invalid member count for 0-D-1"},
      {[](std::vector<Channel>& c) { c[0].consolidation.secondary_groups[0].member_ranks[1] = 2; },
       "ASA 6.3A duplicate member in 0-D-1"},
      {[](std::vector<Channel>& c) { c[0].consolidation.secondary_groups[0].member_ranks[1] = 77; },
       "ASA 6.3A unknown peak rank 77 in 0-D-1"},
      {[](std::vector<Channel>& c) { c[0].consolidation.peaks[1].rank = 1; }, "ASA 6.3A duplicate peak rank"},
      {[](std::vector<Channel>& c) { c.pop_back(), c[0].scoring.channel_index = 5; },
       "ASA 6.3A missing scoring channel"},
  };
  for (const Case& k : cases) {
    // Fresh channels for each case, so that one edit can't carry over into the next.
    std::vector<Channel> channels = {channel(0), channel(1)};
    k.edit(channels);
    auto r = build(channels);
    EXPECT_EQ(r.ok() ? "" : r.error(), k.error);
  }
  std::vector<Channel> fine = {channel(0)};
  // Negative zero equals zero and is therefore not a negative frequency.
  fine[0].consolidation.peaks[0].frequency_hz = -0.0;
  // Coverage may exceed 100 by rounding: an excess of 1e-8 passes here, while 1e-7 is refused in
  // the cases above.
  fine[0].scoring.independent_coverage_percent = 100.00000001;
  EXPECT_TRUE(build(fine).ok());

  const Channel one = channel(0);
  const std::vector<AsaConsolidation> two = {one.consolidation, one.consolidation};
  const std::vector<AsaScoring> single = {one.scoring};
  // The two consolidations also share a channel index, so the message shows that the lengths of
  // the lists are compared before duplicates are looked for.
  EXPECT_EQ(build_asa_presentation(two, single, AsaProgressContext{}).error(), "ASA 6.3A channel count mismatch");
  std::atomic<bool> flag{true};
  AsaProgressContext cancelled;
  cancelled.cancel = &flag;
  // Cancellation is noticed even when there is nothing to build.
  EXPECT_EQ(build_asa_presentation({}, {}, cancelled).error(), "ASA analysis cancelled");
}

TEST(AsaPresentation, SameResultAsThePlainForm) {
  // Random channels through the stages, some with a fault in their groups or peaks: the same
  // document, value for value, or the same message as the plain form's ordered maps.
  std::size_t failures = 0, groups = 0;
  // From no peaks to 240 per channel, with six seeds for each size.
  for (std::size_t n : {0, 1, 6, 25, 70, 140, 240}) {
    for (std::uint64_t seed = 1; seed <= 6; ++seed) {
      std::mt19937_64 gen(seed * 104729 + n);
      const AsaProgressContext none;
      std::vector<AsaConsolidation> cs;
      std::vector<AsaScoring> ss;
      for (std::uint16_t ch = 0; ch < 2; ++ch) {
        testing::AsaStageInputs in = testing::random_asa_stage_inputs(gen, n);
        // The peaks and their groups must name the same channel before they are consolidated.
        in.significance.channel_index = in.groups.channel_index = ch;
        AsaConsolidation c = consolidate_asa_groups(in.significance, in.groups, none).value();
        const AsaPrioritization p = prioritize_asa_groups(c, RefinementSettings{}, none).value();
        ss.push_back(score_asa_groups(c, p, ScoringWeights{}, none).value());
        // Moved only now, because prioritization and scoring above still read it.
        cs.push_back(std::move(c));
      }
      // The damage is done after scoring, so the scores describe the intact groups and the builder
      // has to find the disagreement itself.
      AsaConsolidation& c = cs[gen() % 2];
      std::vector<AsaGroupAllocation>& list =
          gen() % 2 && !c.secondary_groups.empty() ? c.secondary_groups : c.primary_groups;
      // Only even seeds are damaged, which leaves at least half of the runs to compare whole
      // documents.
      if (seed % 2 == 0 && !list.empty() && !c.peaks.empty()) {
        AsaGroupAllocation& g = list[gen() % list.size()];
        AsaPeakAllocation& peak = c.peaks[gen() % c.peaks.size()];
        // Not each draw ends in a fault: a group may be given its own id again, or a peak its own
        // rank. That is why the outcome is taken from the reference form and not assumed from the
        // seed.
        switch (gen() % 6) {
          case 0: g.member_ranks.back() = g.member_ranks.front(); break;
          case 1: g.member_ranks.back() = c.peaks.size() + 1 + gen() % 3; break;
          case 2: peak.rank = c.peaks[gen() % c.peaks.size()].rank; break;
          case 3: peak.significance_score = -1.0; break;
          case 4: peak.rank = c.peaks.size() + 5; break;
          default: g.id = list[gen() % list.size()].id; break;
        }
      }
      auto expected = testing::reference_build_asa_presentation(cs, ss, none);
      auto actual = build_asa_presentation(cs, ss, none);
      // Must stop here on a difference, as the lines below read a value or an error from both
      // results.
      ASSERT_EQ(actual.ok(), expected.ok()) << "peaks " << n << ", seed " << seed;
      if (!expected.ok()) {
        EXPECT_EQ(actual.error(), expected.error());
        ++failures;
        continue;
      }
      for (const AsaPresentationChannel& ch : expected->channels) groups += ch.independent.size() + ch.related.size();
      // Equal text covers order, numbers and empty values in one comparison.
      EXPECT_EQ(*asa_presentation_json(std::move(actual).value()), *asa_presentation_json(std::move(expected).value()))
          << "peaks " << n << ", seed " << seed;
    }
  }
  // Guards the random inputs: both the refused and the accepted side must have been reached often
  // enough for the comparison to mean something.
  EXPECT_GT(failures, 5u);
  EXPECT_GT(groups, 500u);
}

}  // namespace
}  // namespace korvane::asa
