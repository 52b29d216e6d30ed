#include "recorder/asa/spectral_grouping.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <tuple>

#include "core/parallel_for.h"
#include "recorder/asa/asa_common.h"
#include "recorder/asa/group_memberships.h"
#include "recorder/asa/group_rules.h"

namespace korvane::asa {

Result<void> validate_grouping_settings(const GroupingSettings& s) {
  if (!finite_in(s.tolerance_bins, 0.1, 3.0) || !finite_in(s.relative_tolerance, 0.0, 0.01) ||
      s.maximum_harmonic_order < 3 || s.maximum_harmonic_order > 64 || s.minimum_harmonics < 3 ||
      s.minimum_harmonics > s.maximum_harmonic_order || s.minimum_sideband_pairs < 1 || s.minimum_sideband_pairs > 8 ||
      !finite_in(s.minimum_sideband_offset_bins, 2.0, 100.0) ||
      !finite_in(s.minimum_sideband_presence_percent, 0.0, 100.0))
    return fail("Invalid ASA spectral-grouping settings");
  return {};
}

namespace {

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

// for_each_sideband_pair for the carriers [first, last).
template <class Visit>
Result<void> sideband_pairs(std::span<const AsaSignificantPeak> peaks, const AsaNearestPeakIndex& index, double df,
                            const GroupingSettings& settings, const AsaProgressContext* ctx, std::size_t first,
                            std::size_t last, Visit&& visit) {
  const double min_presence = settings.minimum_sideband_presence_percent;
  const double min_offset = settings.minimum_sideband_offset_bins * df;
  std::vector<std::size_t> used;
  for (std::size_t ci = first; ci < last; ++ci) {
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
      const std::optional<std::size_t> ui = index.nearest(
          target, asa_matching_tolerance(target, df, settings.tolerance_bins, settings.relative_tolerance), used,
          min_presence, fc);
      if (ui) visit(ci, li, *ui);
    }
  }
  return {};
}

}  // namespace

Result<void> for_each_sideband_pair(std::span<const AsaSignificantPeak> peaks, const AsaNearestPeakIndex& index,
                                    double df, const GroupingSettings& settings, const AsaProgressContext* ctx,
                                    const std::function<void(std::size_t, std::size_t, std::size_t)>& visit) {
  return sideband_pairs(peaks, index, df, settings, ctx, 0, peaks.size(), visit);
}

namespace {

// A member of a candidate family: its peak and its harmonic order or sideband index.
struct PoolMember {
  std::uint32_t peak;
  std::int32_t index;
};

// A candidate family without its texts, in one cache line: its members lie in the pools of
// `Candidates`, and the summary values that no sort needs are worked out again from them.
struct alignas(64) Candidate {
  double reference_hz = 0.0;
  double spacing_hz = 0.0;
  double carrier_energy = 0.0;  // sideband families: the carrier's energyPercent
  double energy = 0.0;          // the summary's memberEnergyPercent, evidenceScore, structuralScore
  double evidence = 0.0;
  double structural = 0.0;
  std::size_t first = 0;  // into the pools
  std::uint32_t count = 0;
  std::uint8_t rank = 0;  // asa_group_type_rank of its type
  std::uint8_t symmetric_pairs = 0;
};

// The ideal frequency of a member: k × f0 for order k, fc − k × s and fc + k × s for the
// sidebands −k and +k.
double member_target(const Candidate& c, std::int32_t index) {
  if (c.rank == 0) return static_cast<double>(index) * c.reference_hz;
  if (index < 0) return c.reference_hz - static_cast<double>(-index) * c.spacing_hz;
  return c.reference_hz + static_cast<double>(index) * c.spacing_hz;
}

// summarize_group's values of c with `in_order`, its members in member order.
AsaGroupSummary summarize(std::span<const AsaSignificantPeak> peaks, const Candidate& c,
                          std::span<const PoolMember> in_order) {
  return summarize_members(in_order.size(), [&](std::size_t i) {
    const AsaSignificantPeak& p = peaks[in_order[i].peak];
    return std::tuple{p.energy_percent, p.significance_score, p.frequency_hz - member_target(c, in_order[i].index)};
  });
}

struct Candidates {
  std::vector<Candidate> list;
  std::vector<PoolMember> members;  // of each family in member order
  std::vector<std::uint32_t> sets;  // of each family its peaks, ascending

  std::span<const PoolMember> members_of(const Candidate& c) const { return {members.data() + c.first, c.count}; }
  std::span<const std::uint32_t> set_of(const Candidate& c) const { return {sets.data() + c.first, c.count}; }

  // Adds c with `in_order` (distinct peaks, in member order) and its summary.
  void add(std::span<const AsaSignificantPeak> peaks, Candidate c, std::span<const PoolMember> in_order) {
    c.first = members.size();
    c.count = static_cast<std::uint32_t>(in_order.size());
    const AsaGroupSummary s = summarize(peaks, c, in_order);
    c.energy = s.energy;
    c.evidence = s.evidence;
    c.structural = s.structural;
    members.insert(members.end(), in_order.begin(), in_order.end());
    for (const PoolMember& m : in_order) sets.push_back(m.peak);
    std::sort(sets.end() - static_cast<std::ptrdiff_t>(in_order.size()), sets.end());
    list.push_back(c);
  }
};

AsaRedundancyFacts redundancy_facts(const Candidate& c) { return {c.rank, c.spacing_hz, c.carrier_energy, c.count}; }

// Steps 4 and 5: the harmonic families, then the sideband families, in the order made.
Result<Candidates> build_candidates(const AsaSignificance& significance, double df, const GroupingSettings& settings,
                                    const AsaProgressContext* ctx) {
  const std::vector<AsaSignificantPeak>& peaks = significance.peaks;
  const AsaNearestPeakIndex index(peaks);
  auto tolerance = [&](double t) {
    return asa_matching_tolerance(t, df, settings.tolerance_bins, settings.relative_tolerance);
  };
  Candidates out;
  std::vector<std::size_t> used;
  std::vector<PoolMember> members;
  auto id = [](std::size_t i) { return static_cast<std::uint32_t>(i); };

  // Harmonic families: every peak as fundamental; a missing order does not end the search.
  for (std::size_t i = 0; i < peaks.size(); ++i) {
    KORVANE_TRY_VOID(poll(ctx));
    const double f0 = peaks[i].frequency_hz;
    members.assign(1, {id(i), 1});
    used.assign(1, i);
    for (std::uint64_t k = 2; k <= settings.maximum_harmonic_order; ++k) {
      const double t = static_cast<double>(k) * f0;
      if (t > significance.band_high_hz + tolerance(t)) break;
      const std::optional<std::size_t> j = index.nearest(t, tolerance(t), used, 0.0);
      if (!j) continue;
      members.push_back({id(*j), static_cast<std::int32_t>(k)});
      used.push_back(*j);
    }
    if (members.size() < settings.minimum_harmonics) continue;
    Candidate c;
    c.rank = 0;
    c.reference_hz = f0;
    c.spacing_hz = f0;
    out.add(peaks, c, members);
  }

  // Sideband families: every qualifying first lower sideband of every carrier gives its own.
  // Runs of carriers side by side, each into a list of its own; joined in carrier order.
  const double min_presence = settings.minimum_sideband_presence_percent;
  const std::size_t runs = asa_run_count(peaks.size() * peaks.size(), 4096);
  std::vector<Candidates> pieces(runs);
  std::vector<Result<void>> results(runs);
  parallel_for(runs, [&](std::size_t run, std::size_t) {
    Candidates& piece = pieces[run];
    std::vector<std::size_t> run_used;
    std::vector<PoolMember> lower, upper;
    auto family = [&](std::size_t ci, std::size_t li, std::size_t ui) {
      const double fc = peaks[ci].frequency_hz;
      const double s = (peaks[ui].frequency_hz - peaks[li].frequency_hz) * 0.5;
      lower.assign(1, {id(li), -1});  // the lower sidebands, outwards
      upper.assign(1, {id(ui), 1});
      run_used.assign({ci, li, ui});
      std::uint64_t pairs = 1;
      for (int k = 2; k <= 8; ++k) {
        const double tl = fc - static_cast<double>(k) * s;
        const double tu = fc + static_cast<double>(k) * s;
        if (significance.band_low_hz > tl || tu > significance.band_high_hz) break;
        const std::optional<std::size_t> a =
            index.nearest(tl, tolerance(tl), run_used, min_presence, -std::numeric_limits<double>::infinity(), fc);
        if (!a) continue;
        const std::optional<std::size_t> b = index.nearest(tu, tolerance(tu), run_used, min_presence, fc);
        if (!b || *a == *b) continue;
        lower.push_back({id(*a), -k});
        upper.push_back({id(*b), k});
        run_used.push_back(*a);
        run_used.push_back(*b);
        ++pairs;
      }
      if (pairs < settings.minimum_sideband_pairs) return;
      // In ascending sideband index.
      std::reverse(lower.begin(), lower.end());
      lower.push_back({id(ci), 0});
      lower.insert(lower.end(), upper.begin(), upper.end());
      Candidate c;
      c.rank = 1;
      c.reference_hz = fc;
      c.spacing_hz = s;
      c.carrier_energy = peaks[ci].energy_percent;
      c.symmetric_pairs = static_cast<std::uint8_t>(pairs);
      piece.add(peaks, c, lower);
    };
    results[run] = sideband_pairs(peaks, index, df, settings, ctx, run * peaks.size() / runs,
                                  (run + 1) * peaks.size() / runs, family);
  });
  for (const Result<void>& r : results) KORVANE_TRY_VOID(r);
  std::size_t families = out.list.size(), members_count = out.members.size();
  for (const Candidates& piece : pieces) families += piece.list.size(), members_count += piece.members.size();
  out.list.reserve(families);
  out.members.reserve(members_count);
  out.sets.reserve(members_count);
  for (Candidates& piece : pieces) {
    const std::size_t base = out.members.size();
    for (Candidate c : piece.list) {
      c.first += base;
      out.list.push_back(c);
    }
    out.members.insert(out.members.end(), piece.members.begin(), piece.members.end());
    out.sets.insert(out.sets.end(), piece.sets.begin(), piece.sets.end());
    piece = Candidates();
  }
  return out;
}

// Step 6: a sideband family whose carrier is weaker than a first sideband is a frequency
// lattice.
Result<void> label_sideband_families(Candidates& candidates, std::uint32_t harmonic_count,
                                     std::span<const AsaSignificantPeak> peaks, const AsaProgressContext* ctx) {
  for (std::uint32_t i = 0; i < candidates.list.size(); ++i) {
    KORVANE_TRY_VOID(poll(ctx));
    if (i < harmonic_count) continue;
    Candidate& c = candidates.list[i];
    double lower = 0.0, upper = 0.0;
    for (const PoolMember& m : candidates.members_of(c)) {
      if (m.index == -1) lower = peaks[m.peak].energy_percent;
      if (m.index == 1) upper = peaks[m.peak].energy_percent;
    }
    c.rank = c.carrier_energy >= lower && c.carrier_energy >= upper ? 1 : 2;
  }
  return {};
}

// The sort keys of compare_group_evidence (the carrier's energy only for "sideband_candidate"),
// the candidate's place last.
struct EvidenceKey {
  int rank;
  std::int64_t carrier;
  std::int64_t evidence;
  std::int64_t energy;
  std::uint64_t matched;
  std::int64_t reference;
  std::uint32_t place;
};

// Descending keys compare the other way round.
bool evidence_before(const EvidenceKey& a, const EvidenceKey& b) {
  return std::tie(a.rank, b.carrier, b.evidence, b.energy, b.matched, a.reference, a.place) <
         std::tie(b.rank, a.carrier, a.evidence, a.energy, a.matched, b.reference, b.place);
}

// Step 8: the candidates in the order of compare_group_evidence (stable).
std::vector<std::uint32_t> evidence_order(const Candidates& candidates) {
  const auto n = static_cast<std::uint32_t>(candidates.list.size());
  std::vector<EvidenceKey> keys(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    const Candidate& c = candidates.list[i];
    keys[i] = {c.rank,
               c.rank == 1 ? total_order_key(c.carrier_energy) : 0,
               total_order_key(c.evidence),
               total_order_key(c.energy),
               c.count,
               total_order_key(c.reference_hz),
               i};
  }
  asa_parallel_sort(keys, evidence_before);  // the place breaks ties: a stable order
  std::vector<std::uint32_t> order;
  order.reserve(n);
  for (const EvidenceKey& k : keys) order.push_back(k.place);
  return order;
}

// For each of the candidates from `begin` on, the first of them with the same member set.
std::vector<std::uint32_t> first_twins(const Candidates& candidates, std::uint32_t begin) {
  const auto n = static_cast<std::uint32_t>(candidates.list.size());
  std::vector<std::uint32_t> twin(n);
  std::size_t size = 16;
  while (size < 2 * static_cast<std::size_t>(n - begin)) size *= 2;
  constexpr std::uint32_t kEmpty = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint32_t> slots(size, kEmpty);
  std::vector<std::uint64_t> hashes(size);
  for (std::uint32_t c = begin; c < n; ++c) {
    const std::span<const std::uint32_t> set = candidates.set_of(candidates.list[c]);
    std::uint64_t h = set.size();
    for (std::uint32_t id : set) h = (h ^ id) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
    std::size_t i = static_cast<std::size_t>(h) & (size - 1);
    for (;; i = (i + 1) & (size - 1)) {
      if (slots[i] == kEmpty) {
        slots[i] = c;
        hashes[i] = h;
        twin[c] = c;
        break;
      }
      const std::span<const std::uint32_t> other = candidates.set_of(candidates.list[slots[i]]);
      if (hashes[i] == h && std::equal(set.begin(), set.end(), other.begin(), other.end())) {
        twin[c] = slots[i];
        break;
      }
    }
  }
  return twin;
}

// Pairs of compressed rows: `rows[r]` holds the values of row r.
struct Rows {
  std::vector<std::uint32_t> first;
  std::vector<std::uint32_t> values;
  std::span<const std::uint32_t> operator[](std::uint32_t r) const {
    return {values.data() + first[r], first[r + 1] - first[r]};
  }
};

Rows make_rows(std::uint32_t rows, std::span<const std::pair<std::uint32_t, std::uint32_t>> pairs) {
  Rows out;
  out.first.assign(static_cast<std::size_t>(rows) + 1, 0);
  for (const auto& [r, v] : pairs) ++out.first[r + 1];
  for (std::uint32_t r = 0; r < rows; ++r) out.first[r + 1] += out.first[r];
  out.values.resize(pairs.size());
  std::vector<std::uint32_t> fill(out.first.begin(), out.first.end() - 1);
  for (const auto& [r, v] : pairs) out.values[fill[r]++] = v;
  return out;
}

// The result of step 9 and the pairs of accepted sideband families that may be related.
struct Accepted {
  std::vector<std::uint32_t> families;  // candidates, in acceptance order
  std::vector<AsaFamilyPair> pairs;     // by place in `families`
};

// Step 9. Only families that share a peak can be near-copies: harmonic ones (few) are found
// through any shared peak; sideband ones, which need matching spacings or equal sets, through
// find_overlapping_families and their member sets.
// `order`: the candidates in the order of step 8.
Result<Accepted> filter_redundant(const Candidates& candidates, std::span<const std::uint32_t> order,
                                  std::uint32_t harmonic_count, std::uint32_t peak_count, double df,
                                  const GroupingSettings& settings, const AsaProgressContext* ctx) {
  const auto n = static_cast<std::uint32_t>(candidates.list.size());
  const double tol_bins = settings.tolerance_bins, rel_tol = settings.relative_tolerance;
  std::vector<std::span<const std::uint32_t>> sets;
  std::vector<double> spacings;
  for (std::uint32_t c = harmonic_count; c < n; ++c) {
    sets.push_back(candidates.set_of(candidates.list[c]));
    spacings.push_back(candidates.list[c].spacing_hz);
  }
  std::vector<AsaFamilyPair> pairs = find_overlapping_families(sets, spacings, peak_count, df, tol_bins, rel_tol);
  sets = {};
  spacings = {};
  std::vector<std::uint32_t> place(n);
  for (std::uint32_t k = 0; k < n; ++k) place[order[k]] = k;
  // The earlier families of each sideband family that would make it a near-copy.
  // Runs of pairs side by side, joined in order.
  const std::size_t pair_runs = asa_run_count(pairs.size(), 512);
  std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> run_copies(pair_runs);
  parallel_for(pair_runs, [&](std::size_t run, std::size_t) {
    for (std::size_t i = run * pairs.size() / pair_runs; i < (run + 1) * pairs.size() / pair_runs; ++i) {
      AsaFamilyPair& p = pairs[i];
      p.first += harmonic_count;
      p.second += harmonic_count;
      const bool first_earlier = place[p.first] < place[p.second];
      const std::uint32_t g = first_earlier ? p.first : p.second, c = first_earlier ? p.second : p.first;
      if (is_redundant_family(redundancy_facts(candidates.list[g]), redundancy_facts(candidates.list[c]), p.shared, df,
                              tol_bins, rel_tol))
        run_copies[run].emplace_back(c, g);
    }
  });
  std::vector<std::pair<std::uint32_t, std::uint32_t>> copies;
  for (auto& r : run_copies) {
    copies.insert(copies.end(), r.begin(), r.end());
    r = {};
  }
  const Rows copied_from = make_rows(n, copies);
  copies = {};
  const std::vector<std::uint32_t> twin = first_twins(candidates, harmonic_count);

  Accepted out;
  std::vector<bool> accepted(n, false);
  // The harmonic families come first, each compared with the harmonic ones accepted before it.
  AsaPeakFamilyIndex harmonic_accepted;
  std::vector<std::uint32_t> harmonic_ids;
  std::vector<std::uint64_t> peaks;
  std::size_t k = 0;
  // Whether an accepted harmonic family (in `index`) makes fc a near-copy; fc's peaks left in
  // `buffer`.
  auto shares_with_harmonic = [&](AsaPeakFamilyIndex& index, std::vector<std::uint64_t>& buffer, const Candidate& fc) {
    const std::span<const std::uint32_t> set = candidates.set_of(fc);
    buffer.assign(set.begin(), set.end());
    for (const AsaPeakFamilyIndex::Sharing& s : index.sharing(buffer, false))
      if (is_redundant_family(redundancy_facts(candidates.list[harmonic_ids[s.family]]), redundancy_facts(fc), s.shared,
                              df, tol_bins, rel_tol))
        return true;
    return false;
  };
  for (; k < n && candidates.list[order[k]].rank == 0; ++k) {
    KORVANE_TRY_VOID(poll(ctx));
    const std::uint32_t c = order[k];
    if (shares_with_harmonic(harmonic_accepted, peaks, candidates.list[c])) continue;
    accepted[c] = true;
    out.families.push_back(c);
    harmonic_accepted.add(harmonic_ids.size(), peaks);
    harmonic_ids.push_back(c);
  }
  // Whether an accepted harmonic family makes a sideband family a near-copy: that takes as many
  // shared peaks as asa_least_overlap asks of the smaller family.
  std::vector<bool> harmonic_copy(n, false);
  if (!harmonic_ids.empty()) {
    std::vector<bool> in_harmonic(peak_count, false);
    std::uint32_t smallest = std::numeric_limits<std::uint32_t>::max();
    for (std::uint32_t h : harmonic_ids) {
      smallest = std::min(smallest, candidates.list[h].count);
      for (std::uint32_t peak : candidates.set_of(candidates.list[h])) in_harmonic[peak] = true;
    }
    // Side by side in runs of families, each with an index of its own (the harmonic families are
    // few); every run writes whole bytes of its own.
    std::vector<char> copy_of(n, 0);
    const std::size_t families = n - harmonic_count;
    const std::size_t runs = asa_run_count(families, 256);
    parallel_for(runs, [&](std::size_t run, std::size_t) {
      AsaPeakFamilyIndex index = harmonic_accepted;
      std::vector<std::uint64_t> run_peaks;
      for (std::size_t i = run * families / runs; i < (run + 1) * families / runs; ++i) {
        const auto c = static_cast<std::uint32_t>(harmonic_count + i);
        const Candidate& fc = candidates.list[c];
        std::size_t held = 0;
        for (std::uint32_t peak : candidates.set_of(fc)) held += in_harmonic[peak];
        if (held >= asa_least_overlap(std::min(smallest, fc.count)))
          copy_of[c] = shares_with_harmonic(index, run_peaks, fc) ? 1 : 0;
      }
    });
    for (std::uint32_t c = harmonic_count; c < n; ++c) harmonic_copy[c] = copy_of[c] != 0;
  }
  // Then the sideband families.
  std::vector<bool> twin_accepted(n, false);
  for (; k < n; ++k) {
    KORVANE_TRY_VOID(poll(ctx));
    const std::uint32_t c = order[k];
    bool drop = harmonic_copy[c] || twin_accepted[twin[c]];
    for (std::uint32_t g : copied_from[c]) drop = drop || accepted[g];
    if (drop) continue;
    accepted[c] = true;
    out.families.push_back(c);
    twin_accepted[twin[c]] = true;
  }
  std::vector<std::uint32_t> accepted_place(n, 0);
  for (std::uint32_t a = 0; a < out.families.size(); ++a) accepted_place[out.families[a]] = a;
  for (const AsaFamilyPair& p : pairs)
    if (accepted[p.first] && accepted[p.second])
      out.pairs.push_back({accepted_place[p.first], accepted_place[p.second], p.shared});
  return out;
}

std::string_view type_text(int rank) {
  return rank == 0 ? kHarmonic : rank == 1 ? kSidebandCandidate : kFrequencyLattice;
}

AsaSpectralGroup make_group(const Candidates& candidates, const Candidate& c,
                            std::span<const AsaSignificantPeak> peaks) {
  AsaSpectralGroup g;
  g.group_type = std::string(type_text(c.rank));
  g.reference_frequency_hz = c.reference_hz;
  g.spacing_hz = c.spacing_hz;
  g.members.reserve(c.count);
  for (const PoolMember& pm : candidates.members_of(c)) {
    const AsaSignificantPeak& p = peaks[pm.peak];
    AsaGroupMember m = make_member(p, pm.peak, p.frequency_hz - member_target(c, pm.index));
    if (c.rank == 0) {
      m.order = static_cast<std::uint64_t>(pm.index);
    } else {
      m.sideband_index = pm.index;
    }
    g.members.push_back(m);
  }
  g.symmetric_pairs = c.symmetric_pairs;
  write_group_summary(g, summarize(peaks, c, candidates.members_of(c)));
  return g;
}

// The sort keys of compare_group_types and the family's place among the accepted ones.
struct TypeKey {
  int rank;
  std::int64_t energy;
  std::int64_t evidence;
  std::uint32_t family;
  std::uint32_t seq;  // the place in the pass: ties keep that order
};

bool type_before(const TypeKey& a, const TypeKey& b) {
  return std::tie(a.rank, b.energy, b.evidence, a.seq) < std::tie(b.rank, a.energy, a.evidence, b.seq);
}

// The identity of a group key: type and the bits of reference frequency and spacing.
struct KeyBits {
  int rank;
  std::uint64_t reference;
  std::uint64_t spacing;
  auto operator<=>(const KeyBits&) const = default;
};

// Steps 10 to 13: the groups of `out` in output order with their ids, parents and the
// unassigned peaks, from the accepted candidates (in acceptance order) and their memberships.
void name_groups(const Candidates& candidates, std::span<const std::uint32_t> accepted, const AsaMembershipPlan& plan,
                 const AsaSignificance& significance, AsaChannelGroups& out) {
  const std::vector<AsaSignificantPeak>& peaks = significance.peaks;
  // Output order: the primary groups by compare_group_types (stable), then the secondary
  // groups in the order of the pass; as candidates.
  std::vector<TypeKey> type_keys;
  for (std::uint32_t a : plan.order) {
    if (plan.parent[a] != kAsaNoParent) continue;
    const Candidate& c = candidates.list[accepted[a]];
    type_keys.push_back({c.rank, total_order_key(c.energy), total_order_key(c.evidence), a,
                         static_cast<std::uint32_t>(type_keys.size())});
  }
  asa_parallel_sort(type_keys, type_before);
  const std::size_t primary_count = type_keys.size();
  std::vector<std::uint32_t> output_place(accepted.size(), 0);
  std::vector<std::uint32_t> output;  // candidates
  output.reserve(accepted.size());
  for (const TypeKey& k : type_keys) {
    output_place[k.family] = static_cast<std::uint32_t>(output.size());
    output.push_back(accepted[k.family]);
  }
  type_keys = {};
  std::vector<std::uint32_t> parent_place;  // of each secondary group, its parent's output place
  for (std::uint32_t a : plan.order) {
    if (plan.parent[a] == kAsaNoParent) continue;
    output.push_back(accepted[a]);
    parent_place.push_back(output_place[plan.parent[a]]);
  }
  // The key table: a later primary group wins over an earlier one with the same key.
  std::vector<std::pair<KeyBits, std::uint32_t>> by_key;  // (key, output place)
  by_key.reserve(primary_count);
  for (std::uint32_t n = 0; n < primary_count; ++n) {
    if (n + 16 < primary_count) __builtin_prefetch(&candidates.list[output[n + 16]]);
    const Candidate& c = candidates.list[output[n]];
    by_key.push_back(
        {{c.rank, std::bit_cast<std::uint64_t>(c.reference_hz), std::bit_cast<std::uint64_t>(c.spacing_hz)}, n});
  }
  asa_parallel_sort(by_key, std::less<>());
  std::vector<std::uint32_t> key_winner(primary_count);  // per output place
  for (std::size_t i = 0; i < by_key.size();) {
    std::size_t j = i;
    while (j < by_key.size() && by_key[j].first == by_key[i].first) ++j;
    for (std::size_t k = i; k < j; ++k) key_winner[by_key[k].second] = by_key[j - 1].second;
    i = j;
  }
  by_key = {};

  const std::string channel = std::to_string(significance.channel_index);
  // The id of the primary group at output place p.
  auto primary_id = [&](std::size_t p) {
    const int rank = candidates.list[output[p]].rank;
    return channel + (rank == 0 ? "-H-" : rank == 1 ? "-S-" : "-L-") + std::to_string(p + 1);
  };
  // Made side by side in runs of output places, each group into its own place.
  out.groups.resize(primary_count);
  out.secondary_groups.resize(output.size() - primary_count);
  const std::size_t runs = asa_run_count(output.size(), 256);
  parallel_for(runs, [&](std::size_t run, std::size_t) {
    const std::size_t first = run * output.size() / runs, last = (run + 1) * output.size() / runs;
    for (std::size_t k = first; k < last; ++k) {
      // The candidates are visited out of the order they were made in: fetched ahead.
      if (k + 16 < last) __builtin_prefetch(&candidates.list[output[k + 16]]);
      if (k + 8 < last) __builtin_prefetch(candidates.members.data() + candidates.list[output[k + 8]].first);
      const Candidate& c = candidates.list[output[k]];
      AsaSpectralGroup g = make_group(candidates, c, peaks);
      if (k < primary_count) {
        g.id = primary_id(k);
        g.group_role = std::string(kPrimaryRole);
        out.groups[k] = std::move(g);
      } else {
        g.id = channel + "-D-" + std::to_string(k - primary_count + 1);
        g.group_role = std::string(c.rank == 0 ? kDerivedHarmonicRole : kAlternativeLatticeCenterRole);
        g.parent_group_id = primary_id(key_winner[parent_place[k - primary_count]]);
        out.secondary_groups[k - primary_count] = std::move(g);
      }
    }
  });
  std::vector<bool> assigned(peaks.size(), false);
  for (std::uint32_t a : accepted)
    for (std::uint32_t peak : candidates.set_of(candidates.list[a])) assigned[peak] = true;
  for (std::size_t i = 0; i < peaks.size(); ++i)
    if (!assigned[i]) out.unassigned_peak_ranks.push_back(peaks[i].rank);
}

}  // namespace

Result<AsaChannelGroups> group_asa_peaks(const AsaSignificance& significance, double df,
                                         const GroupingSettings& settings, const AsaProgressContext* ctx) {
  KORVANE_TRY_VOID(poll(ctx));
  KORVANE_TRY_VOID(validate_grouping_settings(settings));
  KORVANE_TRY_VOID(check_input(significance, df));

  const std::vector<AsaSignificantPeak>& peaks = significance.peaks;
  KORVANE_TRY(Candidates candidates, build_candidates(significance, df, settings, ctx));
  const auto count = static_cast<std::uint32_t>(candidates.list.size());
  std::uint32_t harmonic_count = 0;
  while (harmonic_count < count && candidates.list[harmonic_count].rank == 0) ++harmonic_count;

  KORVANE_TRY_VOID(label_sideband_families(candidates, harmonic_count, peaks, ctx));

  const std::vector<std::uint32_t> order = evidence_order(candidates);
  KORVANE_TRY(Accepted accepted, filter_redundant(candidates, order, harmonic_count,
                                                  static_cast<std::uint32_t>(peaks.size()), df, settings, ctx));

  AsaChannelGroups out;
  out.channel_index = significance.channel_index;
  out.unit = significance.unit;
  out.frequency_resolution_hz = df;
  out.peak_count = significance.peak_count;
  out.candidate_group_count = accepted.families.size();
  out.settings = settings;

  std::vector<AsaMembershipFacts> facts;
  facts.reserve(accepted.families.size());
  for (std::uint32_t c : accepted.families) {
    const Candidate& f = candidates.list[c];
    facts.push_back(
        {f.rank, f.carrier_energy, f.reference_hz, f.spacing_hz, f.structural, f.count, candidates.set_of(f)});
  }
  KORVANE_TRY(AsaMembershipPlan plan, plan_group_memberships(facts, accepted.pairs, df, settings.tolerance_bins,
                                                             settings.relative_tolerance, ctx));
  name_groups(candidates, accepted.families, plan, significance, out);
  return out;
}

}  // namespace korvane::asa
