#include "recorder/asa/spectral_grouping.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "recorder/asa/asa_common.h"
#include "recorder/asa/group_memberships.h"

namespace korvane::asa {

Result<GroupingSettings> deserialize_grouping_settings(const JsonValue& v) {
  return decode_settings(v, kGroupingSettingsName, kGroupingSettingsFields, GroupingSettings{});
}

void serialize_grouping_settings(JsonWriter& w, const GroupingSettings& s) {
  write_settings(w, s, kGroupingSettingsFields);
}

Result<void> validate_grouping_settings(const GroupingSettings& s) {
  if (!finite_in(s.tolerance_bins, 0.1, 3.0) || !finite_in(s.relative_tolerance, 0.0, 0.01) ||
      s.maximum_harmonic_order < 3 || s.maximum_harmonic_order > 64 || s.minimum_harmonics < 3 ||
      s.minimum_harmonics > s.maximum_harmonic_order || s.minimum_sideband_pairs < 1 || s.minimum_sideband_pairs > 8 ||
      !finite_in(s.minimum_sideband_offset_bins, 2.0, 100.0) ||
      !finite_in(s.minimum_sideband_presence_percent, 0.0, 100.0))
    return fail("Invalid ASA spectral-grouping settings");
  return {};
}

int asa_group_type_rank(std::string_view type) {
  if (type == kHarmonic) return 0;
  if (type == kSidebandCandidate) return 1;
  return 2;
}

double asa_carrier_energy_percent(const AsaSpectralGroup& g) {
  for (const AsaGroupMember& m : g.members)
    if (m.sideband_index && *m.sideband_index == 0) return m.energy_percent;
  return 0.0;
}

std::vector<std::uint64_t> asa_member_peak_set(const AsaSpectralGroup& g) {
  std::vector<std::uint64_t> set;
  set.reserve(g.members.size());
  for (const AsaGroupMember& m : g.members) set.push_back(m.peak_index);
  std::sort(set.begin(), set.end());
  set.erase(std::unique(set.begin(), set.end()), set.end());
  return set;
}

std::size_t count_shared_peaks(std::span<const std::uint64_t> a, std::span<const std::uint64_t> b) {
  std::size_t shared = 0;
  for (std::size_t i = 0, j = 0; i < a.size() && j < b.size();) {
    if (a[i] < b[j]) {
      ++i;
    } else if (b[j] < a[i]) {
      ++j;
    } else {
      ++shared, ++i, ++j;
    }
  }
  return shared;
}

double asa_matching_tolerance(double t, double df, double tolerance_bins, double relative_tolerance) {
  const double absolute = tolerance_bins * df;
  const double relative = std::fabs(t) * relative_tolerance;
  return relative > absolute ? relative : absolute;
}

namespace {

bool contains(std::span<const std::size_t> list, std::size_t i) {
  return std::find(list.begin(), list.end(), i) != list.end();
}

// Whether peak i is a better match for t than the best so far.
bool better_match(std::span<const AsaSignificantPeak> peaks, double t, std::size_t i,
                  const std::optional<std::size_t>& best) {
  if (!best) return true;
  const double di = std::fabs(peaks[i].frequency_hz - t);
  const double db = std::fabs(peaks[*best].frequency_hz - t);
  if (di != db) return di < db;
  const int c = total_order_compare(peaks[i].significance_score, peaks[*best].significance_score);
  if (c != 0) return c > 0;
  return i < *best;
}

bool eligible(const AsaSignificantPeak& p, double t, double tol, double min_presence) {
  return p.presence_percent >= min_presence && std::fabs(p.frequency_hz - t) <= tol;
}

AsaGroupMember make_member(const AsaSignificantPeak& p, std::size_t index, double deviation) {
  AsaGroupMember m;
  m.peak_index = index;
  m.peak_rank = p.rank;
  m.frequency_hz = p.frequency_hz;
  m.deviation_hz = deviation;
  m.energy_percent = p.energy_percent;
  m.significance_score = p.significance_score;
  return m;
}

bool spacings_match(double a, double b, double df, double tolerance_bins, double relative_tolerance) {
  const double larger = b > a ? b : a;
  const double relative = relative_tolerance * std::fabs(larger);
  const double absolute = tolerance_bins * df;
  return std::fabs(a - b) <= (relative > absolute ? relative : absolute);
}

// `shared` = |P ∩ Q|.
bool redundant(const AsaSpectralGroup& g, std::span<const std::uint64_t> p, const AsaSpectralGroup& c,
               std::span<const std::uint64_t> q, std::size_t shared_count, double df, double tolerance_bins,
               double relative_tolerance) {
  if (shared_count == p.size() && p.size() == q.size()) return true;  // the same set
  const double shared = static_cast<double>(shared_count);
  const std::size_t m = std::min(p.size(), q.size());
  const double overlap = shared / static_cast<double>(m);
  // Every rule below needs an overlap of at least 0.8.
  if (!(overlap >= 0.8)) return false;
  const double jaccard = shared / (static_cast<double>(p.size() + q.size()) - shared);
  const bool match = spacings_match(g.spacing_hz, c.spacing_hz, df, tolerance_bins, relative_tolerance);
  if (g.group_type == kSidebandCandidate && c.group_type == kSidebandCandidate && match && m >= 5 &&
      overlap >= 0.8 && jaccard >= 0.6) {
    // The same lattice around a carrier of its own (a carrier of g that carries energy; none
    // counts as 0).
    const double g_energy = asa_carrier_energy_percent(g);
    if (g_energy > 0.0 && asa_carrier_energy_percent(c) >= 0.2 * g_energy) return false;
  }
  if (match)
    return (overlap >= 0.8 && jaccard >= 0.7) || (m >= 5 && overlap >= 0.9) || (overlap >= 0.95 && jaccard >= 0.9);
  return overlap >= 0.95 && jaccard >= 0.9;
}

Result<void> poll(const AsaProgressContext* ctx) { return ctx ? check_asa_cancelled(*ctx) : Result<void>(); }

Result<void> check_input(const AsaSignificance& s, double df) {
  bool valid = finite_positive(df) && s.peak_count == s.peaks.size() && std::isfinite(s.band_low_hz) &&
               std::isfinite(s.band_high_hz);
  for (std::size_t i = 0; valid && i < s.peaks.size(); ++i) {
    const AsaSignificantPeak& p = s.peaks[i];
    valid = finite_positive(p.frequency_hz) && finite_non_negative(p.energy_percent) &&
            finite_in(p.presence_percent, 0.0, 100.0) && std::isfinite(p.significance_score);
  }
  if (!valid) return fail("Invalid ASA Stage-5 channel data");
  return {};
}

}  // namespace

AsaNearestPeakIndex::AsaNearestPeakIndex(std::span<const AsaSignificantPeak> peaks) : peaks_(peaks) {
  order_.resize(peaks.size());
  for (std::size_t i = 0; i < order_.size(); ++i) order_[i] = i;
  std::stable_sort(order_.begin(), order_.end(),
                   [&](std::size_t a, std::size_t b) { return peaks_[a].frequency_hz < peaks_[b].frequency_hz; });
}

std::optional<std::size_t> AsaNearestPeakIndex::nearest(double t, double tol, std::span<const std::size_t> excluded,
                                                        double min_presence, double above, double below) const {
  // A margin well beyond rounding keeps every peak that the exact test can accept.
  const double margin = 2.0 * tol + std::fabs(t) * 1e-12;
  auto it = std::lower_bound(order_.begin(), order_.end(), t - margin,
                             [&](std::size_t i, double v) { return peaks_[i].frequency_hz < v; });
  std::optional<std::size_t> best;
  for (; it != order_.end() && peaks_[*it].frequency_hz <= t + margin; ++it) {
    const std::size_t i = *it;
    if (!(peaks_[i].frequency_hz < below)) break;
    if (!(peaks_[i].frequency_hz > above) || !eligible(peaks_[i], t, tol, min_presence) || contains(excluded, i))
      continue;
    if (better_match(peaks_, t, i, best)) best = i;
  }
  return best;
}

void AsaPeakFamilyIndex::add(std::size_t family, std::span<const std::uint64_t> members) {
  for (std::uint64_t m : members) {
    if (m >= by_member_.size()) by_member_.resize(static_cast<std::size_t>(m) + 1);
    by_member_[static_cast<std::size_t>(m)].push_back(family);
  }
  if (family >= seen_.size()) {
    seen_.resize(family + 1, 0);
    slot_.resize(family + 1, 0);
  }
}

const std::vector<AsaPeakFamilyIndex::Sharing>& AsaPeakFamilyIndex::sharing(std::span<const std::uint64_t> members,
                                                                            bool ordered) {
  ++query_;
  found_.clear();
  for (std::uint64_t m : members) {
    if (m >= by_member_.size()) continue;
    for (std::size_t f : by_member_[static_cast<std::size_t>(m)]) {
      if (seen_[f] == query_) {
        ++found_[slot_[f]].shared;
        continue;
      }
      seen_[f] = query_;
      slot_[f] = found_.size();
      found_.push_back({f, 1});
    }
  }
  if (ordered)
    std::sort(found_.begin(), found_.end(), [](const Sharing& a, const Sharing& b) { return a.family < b.family; });
  return found_;
}

std::optional<std::size_t> find_nearest_peak(std::span<const AsaSignificantPeak> peaks, double t, double df,
                                             double tolerance_bins, double relative_tolerance,
                                             std::span<const std::size_t> excluded, double min_presence) {
  const double tol = asa_matching_tolerance(t, df, tolerance_bins, relative_tolerance);
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < peaks.size(); ++i) {
    if (contains(excluded, i) || !eligible(peaks[i], t, tol, min_presence)) continue;
    if (better_match(peaks, t, i, best)) best = i;
  }
  return best;
}

void summarize_group(AsaSpectralGroup& g) {
  const std::size_t n = g.members.size();
  g.matched_count = n;
  double energy = 0.0, score = 0.0, error = 0.0, strongest = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const AsaGroupMember& m = g.members[i];
    energy += m.energy_percent;
    score += m.significance_score;
    error = std::max(error, std::fabs(m.deviation_hz));
    strongest = i == 0 ? m.energy_percent : std::max(strongest, m.energy_percent);
  }
  g.member_energy_percent = energy;
  g.maximum_error_hz = error;
  const double count = static_cast<double>(n);
  g.evidence_score = std::min(std::min(count / 6.0, 1.0) * (score / count), 100.0);
  g.dominant_member_fraction_percent = energy > 0.0 ? strongest * 100.0 / energy : 0.0;
  g.structural_score = g.evidence_score * ((1.0 - g.dominant_member_fraction_percent / 100.0) * 0.65 + 0.35);
  g.group_role = std::string(kPrimaryRole);
  g.parent_group_id.reset();
  g.id.clear();
}

bool compare_group_evidence(const AsaSpectralGroup& a, const AsaSpectralGroup& b) {
  const int ra = asa_group_type_rank(a.group_type), rb = asa_group_type_rank(b.group_type);
  if (ra != rb) return ra < rb;
  int c = 0;
  if (a.group_type == kSidebandCandidate && b.group_type == kSidebandCandidate) {
    c = total_order_compare(asa_carrier_energy_percent(a), asa_carrier_energy_percent(b));
    if (c != 0) return c > 0;
  }
  if ((c = total_order_compare(a.evidence_score, b.evidence_score)) != 0) return c > 0;
  if ((c = total_order_compare(a.member_energy_percent, b.member_energy_percent)) != 0) return c > 0;
  if (a.matched_count != b.matched_count) return a.matched_count > b.matched_count;
  return total_order_compare(a.reference_frequency_hz, b.reference_frequency_hz) < 0;
}

bool compare_group_types(const AsaSpectralGroup& a, const AsaSpectralGroup& b) {
  const int ra = asa_group_type_rank(a.group_type), rb = asa_group_type_rank(b.group_type);
  if (ra != rb) return ra < rb;
  int c = total_order_compare(a.member_energy_percent, b.member_energy_percent);
  if (c != 0) return c > 0;
  c = total_order_compare(a.evidence_score, b.evidence_score);
  return c > 0;
}

bool is_redundant_group(const AsaSpectralGroup& g, const AsaSpectralGroup& c, double df, double tolerance_bins,
                        double relative_tolerance) {
  const std::vector<std::uint64_t> p = asa_member_peak_set(g), q = asa_member_peak_set(c);
  return redundant(g, p, c, q, count_shared_peaks(p, q), df, tolerance_bins, relative_tolerance);
}

Result<AsaChannelGroups> group_asa_peaks(const AsaSignificance& significance, double df,
                                         const GroupingSettings& settings, const AsaProgressContext* ctx) {
  KORVANE_TRY_VOID(poll(ctx));
  KORVANE_TRY_VOID(validate_grouping_settings(settings));
  KORVANE_TRY_VOID(check_input(significance, df));

  const std::vector<AsaSignificantPeak>& peaks = significance.peaks;
  const AsaNearestPeakIndex index(peaks);
  const double tol_bins = settings.tolerance_bins, rel_tol = settings.relative_tolerance;
  auto tolerance = [&](double t) { return asa_matching_tolerance(t, df, tol_bins, rel_tol); };
  std::vector<AsaSpectralGroup> families;
  std::vector<std::size_t> used;

  // Harmonic families: every peak as fundamental; a missing order does not end the search.
  for (std::size_t i = 0; i < peaks.size(); ++i) {
    KORVANE_TRY_VOID(poll(ctx));
    const double f0 = peaks[i].frequency_hz;
    AsaSpectralGroup g;
    g.members.push_back(make_member(peaks[i], i, f0 - f0));
    g.members.back().order = 1;
    used.assign(1, i);
    for (std::uint64_t k = 2; k <= settings.maximum_harmonic_order; ++k) {
      const double t = static_cast<double>(k) * f0;
      if (t > significance.band_high_hz + tolerance(t)) break;
      const std::optional<std::size_t> j = index.nearest(t, tolerance(t), used, 0.0);
      if (!j) continue;
      g.members.push_back(make_member(peaks[*j], *j, peaks[*j].frequency_hz - t));
      g.members.back().order = k;
      used.push_back(*j);
    }
    if (g.members.size() < settings.minimum_harmonics) continue;
    g.group_type = std::string(kHarmonic);
    g.reference_frequency_hz = f0;
    g.spacing_hz = f0;
    g.symmetric_pairs = 0;
    summarize_group(g);
    families.push_back(std::move(g));
  }
  const std::size_t harmonic_count = families.size();

  // Sideband families: every qualifying first lower sideband of every carrier gives its own.
  const double min_presence = settings.minimum_sideband_presence_percent;
  const double min_offset = settings.minimum_sideband_offset_bins * df;
  for (std::size_t ci = 0; ci < peaks.size(); ++ci) {
    KORVANE_TRY_VOID(poll(ctx));
    if (peaks[ci].presence_percent < min_presence) continue;
    const double fc = peaks[ci].frequency_hz;
    for (std::size_t li = 0; li < peaks.size(); ++li) {
      if (li % 64 == 0) KORVANE_TRY_VOID(poll(ctx));
      const double fl = peaks[li].frequency_hz;
      if (!(fl < fc - min_offset) || !(peaks[li].presence_percent >= min_presence)) continue;
      const double target = (fc - fl) + fc;
      used.assign({ci, li});
      // The upper sideband lies above the carrier, so the spacing is positive.
      const std::optional<std::size_t> ui = index.nearest(target, tolerance(target), used, min_presence, fc);
      if (!ui) continue;
      const double fu = peaks[*ui].frequency_hz;
      const double s = (fu - fl) * 0.5;
      AsaSpectralGroup g;
      g.members.push_back(make_member(peaks[ci], ci, fc - fc));
      g.members.back().sideband_index = 0;
      g.members.push_back(make_member(peaks[li], li, fl - (fc - s)));
      g.members.back().sideband_index = -1;
      g.members.push_back(make_member(peaks[*ui], *ui, fu - (fc + s)));
      g.members.back().sideband_index = 1;
      used.push_back(*ui);
      std::uint64_t pairs = 1;
      for (int k = 2; k <= 8; ++k) {
        const double tl = fc - static_cast<double>(k) * s;
        const double tu = fc + static_cast<double>(k) * s;
        if (significance.band_low_hz > tl || tu > significance.band_high_hz) break;
        const std::optional<std::size_t> a = index.nearest(tl, tolerance(tl), used, min_presence,
                                                           -std::numeric_limits<double>::infinity(), fc);
        const std::optional<std::size_t> b = index.nearest(tu, tolerance(tu), used, min_presence, fc);
        if (!a || !b || *a == *b) continue;
        g.members.push_back(make_member(peaks[*a], *a, peaks[*a].frequency_hz - tl));
        g.members.back().sideband_index = -k;
        g.members.push_back(make_member(peaks[*b], *b, peaks[*b].frequency_hz - tu));
        g.members.back().sideband_index = k;
        used.push_back(*a);
        used.push_back(*b);
        ++pairs;
      }
      if (pairs < settings.minimum_sideband_pairs) continue;
      std::stable_sort(g.members.begin(), g.members.end(), [](const AsaGroupMember& x, const AsaGroupMember& y) {
        return *x.sideband_index < *y.sideband_index;
      });
      g.reference_frequency_hz = fc;
      g.spacing_hz = s;
      g.symmetric_pairs = pairs;
      summarize_group(g);
      families.push_back(std::move(g));
    }
  }

  // A sideband family whose carrier is weaker than a first sideband is a frequency lattice.
  for (std::size_t i = 0; i < families.size(); ++i) {
    KORVANE_TRY_VOID(poll(ctx));
    if (i < harmonic_count) continue;
    AsaSpectralGroup& g = families[i];
    double e0 = 0.0, lower = 0.0, upper = 0.0;
    for (const AsaGroupMember& m : g.members) {
      if (*m.sideband_index == 0) e0 = m.energy_percent;
      if (*m.sideband_index == -1) lower = m.energy_percent;
      if (*m.sideband_index == 1) upper = m.energy_percent;
    }
    g.group_type = std::string(e0 >= lower && e0 >= upper ? kSidebandCandidate : kFrequencyLattice);
  }

  std::stable_sort(families.begin(), families.end(), compare_group_evidence);
  // Every redundancy needs a shared peak, so only accepted families sharing one are tested (in
  // any order: one redundancy is enough).
  std::vector<AsaSpectralGroup> accepted;
  std::vector<std::vector<std::uint64_t>> accepted_sets;
  AsaPeakFamilyIndex accepted_by_peak;
  for (AsaSpectralGroup& c : families) {
    KORVANE_TRY_VOID(poll(ctx));
    std::vector<std::uint64_t> set = asa_member_peak_set(c);
    bool drop = false;
    for (const AsaPeakFamilyIndex::Sharing& a : accepted_by_peak.sharing(set, false)) {
      drop = redundant(accepted[a.family], accepted_sets[a.family], c, set, a.shared, df, tol_bins, rel_tol);
      if (drop) break;
    }
    if (drop) continue;
    accepted_by_peak.add(accepted.size(), set);
    accepted.push_back(std::move(c));
    accepted_sets.push_back(std::move(set));
  }
  families.clear();

  AsaChannelGroups out;
  out.channel_index = significance.channel_index;
  out.unit = significance.unit;
  out.frequency_resolution_hz = df;
  out.peak_count = significance.peak_count;
  out.candidate_group_count = accepted.size();
  out.settings = settings;
  KORVANE_TRY(AsaGroupMemberships lists, assign_group_memberships(std::move(accepted), df, tol_bins, rel_tol, ctx));
  std::stable_sort(lists.primary.begin(), lists.primary.end(), compare_group_types);

  std::vector<bool> assigned(peaks.size(), false);
  const std::string channel = std::to_string(significance.channel_index);
  std::vector<std::pair<std::string, std::string>> key_to_id;
  for (std::size_t n = 0; n < lists.primary.size(); ++n) {
    AsaSpectralGroup& g = lists.primary[n];
    const int rank = asa_group_type_rank(g.group_type);
    g.id = channel + (rank == 0 ? "-H-" : rank == 1 ? "-S-" : "-L-") + std::to_string(n + 1);
    for (const AsaGroupMember& m : g.members) assigned[m.peak_index] = true;
    key_to_id.emplace_back(asa_group_key(g), g.id);
  }
  for (std::size_t n = 0; n < lists.secondary.size(); ++n) {
    AsaSpectralGroup& g = lists.secondary[n];
    // The later primary group wins for equal keys.
    for (auto it = key_to_id.rbegin(); it != key_to_id.rend(); ++it) {
      if (it->first == *g.parent_group_id) {
        g.parent_group_id = it->second;
        break;
      }
    }
    g.id = channel + "-D-" + std::to_string(n + 1);
    for (const AsaGroupMember& m : g.members) assigned[m.peak_index] = true;
  }
  for (std::size_t i = 0; i < peaks.size(); ++i)
    if (!assigned[i]) out.unassigned_peak_ranks.push_back(peaks[i].rank);
  out.groups = std::move(lists.primary);
  out.secondary_groups = std::move(lists.secondary);
  return out;
}

namespace {

void serialize_group(JsonWriter& w, const AsaSpectralGroup& g) {
  w.begin_object();
  w.field("id", g.id);
  w.field("groupType", g.group_type);
  w.field("referenceFrequencyHz", g.reference_frequency_hz);
  w.field("spacingHz", g.spacing_hz);
  w.key("members").begin_array();
  for (const AsaGroupMember& m : g.members) {
    w.begin_object();
    w.field("peakIndex", m.peak_index);
    w.field("peakRank", m.peak_rank);
    w.field("frequencyHz", m.frequency_hz);
    w.field("order", m.order);
    w.field("sidebandIndex", m.sideband_index);
    w.field("deviationHz", m.deviation_hz);
    w.field("energyPercent", m.energy_percent);
    w.field("significanceScore", m.significance_score);
    w.end_object();
  }
  w.end_array();
  w.field("matchedCount", g.matched_count);
  w.field("symmetricPairs", g.symmetric_pairs);
  w.field("memberEnergyPercent", g.member_energy_percent);
  w.field("maximumErrorHz", g.maximum_error_hz);
  w.field("evidenceScore", g.evidence_score);
  w.field("groupRole", g.group_role);
  w.field("parentGroupId", g.parent_group_id);
  w.field("dominantMemberFractionPercent", g.dominant_member_fraction_percent);
  w.field("structuralScore", g.structural_score);
  w.end_object();
}

}  // namespace

void serialize_asa_channel_groups(JsonWriter& w, const AsaChannelGroups& g) {
  w.begin_object();
  w.field("channelIndex", g.channel_index);
  w.field("unit", g.unit);
  w.field("frequencyResolutionHz", g.frequency_resolution_hz);
  w.field("peakCount", g.peak_count);
  w.key("groups").begin_array();
  for (const AsaSpectralGroup& group : g.groups) serialize_group(w, group);
  w.end_array();
  w.key("secondaryGroups").begin_array();
  for (const AsaSpectralGroup& group : g.secondary_groups) serialize_group(w, group);
  w.end_array();
  w.field("candidateGroupCount", g.candidate_group_count);
  w.key("unassignedPeakRanks");
  write_u64_array(w, g.unassigned_peak_ranks);
  w.key("settings");
  serialize_grouping_settings(w, g.settings);
  w.end_object();
}

}  // namespace korvane::asa
