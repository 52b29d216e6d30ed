/*
 * Joins each channel's consolidated groups and peaks with its two scored rankings into one result
 * document, and fails at the first disagreement. build_asa_presentation_with pairs the channels,
 * calls the presenter for the group lists and then sets the channel values itself;
 * build_asa_presentation gives it present_channel. That function fills one AsaPresentationTables
 * and hands it to present_scored_groups twice, independent groups first, so the ids met and the
 * member stamps carry over to the second list. The peaks must be in the tables by ascending rank
 * before a group is presented, because place searches them.
 */
#include "recorder/asa/presentation.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "core/json_writer.h"
#include "recorder/asa/asa_common.h"

namespace korvane::asa {

std::optional<std::size_t> AsaPresentationTables::place(std::uint64_t rank) const {
  // Ranks are mostly 1, 2, 3, …: the place of such a rank is its own less one.
  if (rank >= 1 && rank <= peaks.size() && peaks[static_cast<std::size_t>(rank - 1)].peak_rank == rank)
    return static_cast<std::size_t>(rank - 1);
  // Gaps in the ranks bring a lookup here. With peak ranks 1, 3, 4, the quick test for rank 3
  // finds rank 4 at index 2, and the search then gives place 1.
  const auto it = std::lower_bound(peaks.begin(), peaks.end(), rank,
                                   [](const AsaPresentationPeak& p, std::uint64_t r) { return p.peak_rank < r; });
  if (it == peaks.end() || it->peak_rank != rank) return std::nullopt;
  return static_cast<std::size_t>(it - peaks.begin());
}

Result<void> check_scored_group_rank(const AsaScoredGroup& s, std::size_t n, bool independent) {
  const bool is_independent = s.group_class == AsaGroupClass::Independent;
  // n counts from 0 and score ranks from 1, so the group at n = 2 must carry rank 3. An
  // independent group must have a priority score and no review interest score, a related one the
  // reverse.
  if (s.score_rank != n + 1 || is_independent != independent || s.priority_score.has_value() != independent ||
      s.review_interest_score.has_value() == independent)
    return fail("ASA 6.3A inconsistent ranking for " + s.id);
  return {};
}

Result<void> check_scored_group_source(const AsaScoredGroup& s, const AsaGroupAllocation& src) {
  // The energy test is a negated ≤ so that a NaN on either side fails too. The percentages may
  // differ by up to 1e-6; the other values must be equal.
  if (s.group_type != src.group_type || s.original_role != src.group_role ||
      s.original_parent_group_id != src.parent_group_id ||
      !(std::fabs(s.group_energy_percent - src.group_energy_percent) <= 1e-6))
    return fail("ASA 6.3A inconsistent source metadata for " + s.id);
  if (src.member_ranks.size() != src.member_count) return fail("ASA 6.3A invalid member count for " + s.id);
  return {};
}

AsaPresentationGroup presentation_group_record(const AsaScoredGroup& s, const AsaGroupAllocation& src, std::size_t n) {
  AsaPresentationGroup g;
  g.id = s.id;
  g.group_type = s.group_type;
  g.original_role = s.original_role;
  g.original_parent_group_id = s.original_parent_group_id;
  g.group_class = s.group_class;
  g.related_independent_id = s.related_independent_id;
  g.selection_order = s.selection_order;
  g.score_rank = n + 1;
  g.reference_frequency_hz = src.reference_frequency_hz;
  g.spacing_hz = src.spacing_hz;
  g.group_energy_percent = s.group_energy_percent;
  g.allocated_increment_percent = s.allocated_increment_percent;
  g.uncovered_after_selection_percent = s.uncovered_after_selection_percent;
  g.significant_uncovered_energy = s.significant_uncovered_energy;
  g.priority_score = s.priority_score;
  g.review_interest_score = s.review_interest_score;
  g.structural_score_raw = s.structural_score_raw;
  g.evidence_score_raw = s.evidence_score_raw;
  g.quality_score = s.quality_score;
  g.energy_score = s.energy_score;
  g.incremental_score = s.incremental_score;
  g.separation_score = s.separation_score;
  g.uncovered_score = s.uncovered_score;
  return g;
}

Result<std::vector<AsaPresentationGroup>> present_scored_groups(std::span<const AsaScoredGroup> ranking,
                                                                std::uint64_t count, bool independent,
                                                                AsaPresentationTables& tables) {
  std::vector<AsaPresentationGroup> out;
  const std::size_t n_groups = static_cast<std::size_t>(std::min<std::uint64_t>(count, ranking.size()));
  out.reserve(n_groups);
  for (std::size_t n = 0; n < n_groups; ++n) {
    const AsaScoredGroup& s = ranking[n];
    // scored_ids serves both lists of a channel, so an id also fails when the related list names a
    // group that the independent list already had.
    if (!tables.scored_ids.insert(s.id, true)) return fail("ASA 6.3A repeated scored group");
    KORVANE_TRY_VOID(check_scored_group_rank(s, n, independent));
    const AsaGroupAllocation* const* found = tables.groups.find(s.id);
    if (!found) return fail("ASA 6.3A unknown group " + s.id);
    const AsaGroupAllocation& src = **found;
    KORVANE_TRY_VOID(check_scored_group_source(s, src));
    AsaPresentationGroup g = presentation_group_record(s, src, n);
    g.member_peaks.reserve(src.member_ranks.size());
    // Each group takes a new number, running on through both lists, and stamps it on its peaks.
    // This finds repeats without clearing listed between groups: if group 1 stamped place 2, group
    // 2 sees 1 there and goes on, but a second place 2 within group 2 sees 2 and fails.
    const std::uint64_t listing = ++tables.listing;
    for (std::uint64_t rank : src.member_ranks) {
      // A rank that is not a peak's is met once only in a group: not a repeat.
      const std::optional<std::size_t> place = tables.place(rank);
      if (place && tables.listed[*place] == listing) return fail("ASA 6.3A duplicate member in " + s.id);
      if (!place) return fail("ASA 6.3A unknown peak rank " + std::to_string(rank) + " in " + s.id);
      tables.listed[*place] = listing;
      g.member_peaks.push_back(tables.peaks[*place]);
    }
    out.push_back(std::move(g));
  }
  return out;
}

std::uint64_t count_flagged_groups(std::span<const AsaPresentationGroup> independent,
                                   std::span<const AsaPresentationGroup> related) {
  std::uint64_t n = 0;
  for (const AsaPresentationGroup& g : independent) n += g.significant_uncovered_energy ? 1 : 0;
  for (const AsaPresentationGroup& g : related) n += g.significant_uncovered_energy ? 1 : 0;
  return n;
}

namespace {

// The two lists of one channel, with the checks of its groups and peaks.
Result<void> present_channel(const AsaConsolidation& c, const AsaScoring& s, AsaPresentationChannel& ch) {
  AsaPresentationTables tables(c.primary_groups.size() + c.secondary_groups.size());
  // The table keeps pointers into c's groups, so c must outlive tables. Both lists share one id
  // table: an id in the primary and in the secondary list is a duplicate.
  for (int list = 0; list < 2; ++list)
    for (const AsaGroupAllocation& g : list == 0 ? c.primary_groups : c.secondary_groups)
      if (!tables.groups.insert(g.id, &g)) return fail("ASA 6.3A duplicate group ID " + g.id);
  // The peaks by rank; a peak whose rank an earlier one has is a repeat.
  std::vector<std::size_t> by_rank(c.peaks.size());
  for (std::size_t i = 0; i < by_rank.size(); ++i) by_rank[i] = i;
  // The sort is stable so that of equal ranks the first in input order stays first and the later
  // ones are the repeats. Ranks 2, 1, 2 give by_rank 1, 0, 2, and only repeat[2] is set.
  std::stable_sort(by_rank.begin(), by_rank.end(),
                   [&](std::size_t a, std::size_t b) { return c.peaks[a].rank < c.peaks[b].rank; });
  std::vector<bool> repeat(c.peaks.size(), false);
  for (std::size_t k = 1; k < by_rank.size(); ++k)
    repeat[by_rank[k]] = c.peaks[by_rank[k]].rank == c.peaks[by_rank[k - 1]].rank;
  // The peaks are checked in input order, so the error is that of the first bad peak as given; a
  // peak's own values are tested before its repeated rank.
  for (std::size_t i = 0; i < c.peaks.size(); ++i) {
    const AsaPeakAllocation& p = c.peaks[i];
    if (!finite_non_negative(p.frequency_hz) || !finite_non_negative(p.energy_percent) ||
        !finite_non_negative(p.significance_score)) {
      const std::string rank = std::to_string(p.rank);
      if (!finite_non_negative(p.frequency_hz)) return fail("ASA 6.3A invalid frequency for peak " + rank);
      if (!finite_non_negative(p.energy_percent)) return fail("ASA 6.3A invalid energy for peak " + rank);
      return fail("ASA 6.3A invalid significance for peak " + rank);
    }
    if (repeat[i]) return fail("ASA 6.3A duplicate peak rank");
  }
  tables.peaks.reserve(c.peaks.size());
  for (std::size_t i : by_rank) {
    const AsaPeakAllocation& p = c.peaks[i];
    tables.peaks.push_back({p.rank, p.frequency_hz, p.energy_percent, p.significance_score});
  }
  // 0 marks a peak no group has listed yet; listing is raised before its first use, so 0 never
  // equals a group's number.
  tables.listed.assign(tables.peaks.size(), 0);
  if (!finite_in(s.independent_coverage_percent, 0.0, 100.00000001) ||
      !finite_in(s.uncovered_grouped_energy_percent, 0.0, 100.00000001))
    return fail("ASA 6.3A invalid coverage");
  KORVANE_TRY(ch.independent, present_scored_groups(s.independent, s.independent_count, true, tables));
  KORVANE_TRY(ch.related, present_scored_groups(s.related, s.related_count, false, tables));
  // Each scored id was distinct and found among the groups, so equal sizes prove that every group
  // was ranked once. Of 5 groups, 3 independent and 1 related give 4 and fail.
  if (tables.scored_ids.size() != tables.groups.size()) return fail("ASA 6.3A incomplete scored groups");
  return {};
}

}  // namespace

Result<AsaPresentation> build_asa_presentation_with(std::span<const AsaConsolidation> consolidations,
                                                    std::span<const AsaScoring> scorings, const AsaProgressContext& ctx,
                                                    const AsaChannelPresenter& present) {
  KORVANE_TRY_VOID(check_asa_cancelled(ctx));
  // Equal counts, distinct channels on both sides and a scoring found for each consolidation
  // together make the pairing one to one, so no scoring is left over unnoticed.
  if (consolidations.size() != scorings.size()) return fail("ASA 6.3A channel count mismatch");
  std::map<std::uint16_t, const AsaScoring*> by_channel;
  for (const AsaScoring& s : scorings)
    if (!by_channel.emplace(s.channel_index, &s).second) return fail("ASA 6.3A duplicate scoring channel");

  AsaPresentation doc;
  doc.channels.reserve(consolidations.size());
  std::set<std::uint16_t> channels_met;
  for (const AsaConsolidation& c : consolidations) {
    KORVANE_TRY_VOID(check_asa_cancelled(ctx));
    if (!channels_met.insert(c.channel_index).second) return fail("ASA 6.3A duplicate source channel");
    const auto it = by_channel.find(c.channel_index);
    if (it == by_channel.end()) return fail("ASA 6.3A missing scoring channel");
    const AsaScoring& s = *it->second;
    // After this check the cut to count in present_scored_groups drops no group.
    if (s.independent_count != s.independent.size() || s.related_count != s.related.size())
      return fail("ASA 6.3A scoring count mismatch");
    AsaPresentationChannel ch;
    KORVANE_TRY_VOID(present(c, s, ch));
    // The channel values are set after the presenter returns and replace what it wrote to them;
    // the flagged count and the top ids are then read from the lists it made.
    ch.channel_index = c.channel_index;
    ch.unit = c.unit;
    ch.frequency_resolution_hz = c.frequency_resolution_hz;
    ch.band_low_hz = c.band_low_hz;
    ch.band_high_hz = c.band_high_hz;
    ch.independent_count = s.independent_count;
    ch.related_count = s.related_count;
    ch.independent_coverage_percent = s.independent_coverage_percent;
    ch.uncovered_grouped_energy_percent = s.uncovered_grouped_energy_percent;
    ch.flagged_group_count = count_flagged_groups(ch.independent, ch.related);
    // In lists made by present_scored_groups the front is the group of score rank 1.
    if (!ch.independent.empty()) ch.top_independent_group_id = ch.independent.front().id;
    if (!ch.related.empty()) ch.top_review_group_id = ch.related.front().id;
    doc.channels.push_back(std::move(ch));
  }
  // The channels are distinct here, so the index alone fixes the order, whatever order the
  // consolidations came in.
  std::stable_sort(doc.channels.begin(), doc.channels.end(),
                   [](const AsaPresentationChannel& a, const AsaPresentationChannel& b) {
                     return a.channel_index < b.channel_index;
                   });
  return doc;
}

Result<AsaPresentation> build_asa_presentation(std::span<const AsaConsolidation> consolidations,
                                               std::span<const AsaScoring> scorings, const AsaProgressContext& ctx) {
  return build_asa_presentation_with(consolidations, scorings, ctx, present_channel);
}

}  // namespace korvane::asa
