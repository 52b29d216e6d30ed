#include "recorder/asa/group_memberships.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "recorder/asa/asa_common.h"

namespace korvane::asa {

namespace {

void append_bits(std::string& out, double v) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(v)));
  out.append(buf, 16);
}

// max(a, b), the first term when the comparison fails on a value that is not a number.
double max_first(double a, double b) { return a < b ? b : a; }

// `shared_count` = |P ∩ G|.
bool related(const AsaSpectralGroup& p, std::span<const std::uint64_t> pset, const AsaSpectralGroup& g,
             std::span<const std::uint64_t> gset, std::size_t shared_count, double df, double tolerance_bins,
             double relative_tolerance) {
  const bool ph = p.group_type == kHarmonic, gh = g.group_type == kHarmonic;
  if (ph != gh) return false;
  const double shared = static_cast<double>(shared_count);
  const double m = static_cast<double>(std::max<std::size_t>(std::min(pset.size(), gset.size()), 1));
  if (ph) {
    if (p.matched_count <= g.matched_count) return false;
    const double n = std::round(g.spacing_hz / p.spacing_hz);
    if (!(n >= 2.0)) return false;
    const double limit = max_first(0.75 * df, 0.0015 * g.spacing_hz);
    return std::fabs(p.spacing_hz * n - g.spacing_hz) <= limit && shared / m >= 0.85;
  }
  const double limit =
      max_first(tolerance_bins * df, relative_tolerance * std::fabs(max_first(p.spacing_hz, g.spacing_hz)));
  const double union_size = std::max(static_cast<double>(pset.size() + gset.size()) - shared, 1.0);
  return std::fabs(p.spacing_hz - g.spacing_hz) <= limit && shared / m >= 0.8 && shared / union_size >= 0.6;
}

}  // namespace

std::string asa_group_key(const AsaSpectralGroup& g) {
  std::string key = g.group_type;
  key += ':';
  append_bits(key, g.reference_frequency_hz);
  key += ':';
  append_bits(key, g.spacing_hz);
  return key;
}

bool compare_group_candidates(const AsaSpectralGroup& a, const AsaSpectralGroup& b) {
  const bool ah = a.group_type == kHarmonic, bh = b.group_type == kHarmonic;
  if (ah != bh) return ah;
  int c = 0;
  if (!ah) {
    const bool as = a.group_type == kSidebandCandidate, bs = b.group_type == kSidebandCandidate;
    if (as != bs) return as;
    if ((c = total_order_compare(asa_carrier_energy_percent(a), asa_carrier_energy_percent(b))) != 0) return c > 0;
  }
  if (a.matched_count != b.matched_count) return a.matched_count > b.matched_count;
  if ((c = total_order_compare(a.structural_score, b.structural_score)) != 0) return c > 0;
  return total_order_compare(a.reference_frequency_hz, b.reference_frequency_hz) < 0;
}

Result<AsaGroupMemberships> assign_group_memberships(std::vector<AsaSpectralGroup> families, double df,
                                                     double tolerance_bins, double relative_tolerance,
                                                     const AsaProgressContext* ctx) {
  std::stable_sort(families.begin(), families.end(), compare_group_candidates);
  AsaGroupMemberships out;
  std::vector<std::vector<std::uint64_t>> primary_sets;
  // A related primary group shares a peak, so only those are looked through, in list order.
  AsaPeakFamilyIndex primary_by_peak;
  for (AsaSpectralGroup& g : families) {
    if (ctx) KORVANE_TRY_VOID(check_asa_cancelled(*ctx));
    std::vector<std::uint64_t> gset = asa_member_peak_set(g);
    const AsaSpectralGroup* parent = nullptr;
    for (const AsaPeakFamilyIndex::Sharing& s : primary_by_peak.sharing(gset)) {
      if (related(out.primary[s.family], primary_sets[s.family], g, gset, s.shared, df, tolerance_bins,
                  relative_tolerance)) {
        parent = &out.primary[s.family];
        break;
      }
    }
    if (parent) {
      g.group_role = std::string(g.group_type == kHarmonic ? kDerivedHarmonicRole : kAlternativeLatticeCenterRole);
      g.parent_group_id = asa_group_key(*parent);
      out.secondary.push_back(std::move(g));
    } else {
      g.group_role = std::string(kPrimaryRole);
      primary_by_peak.add(out.primary.size(), gset);
      out.primary.push_back(std::move(g));
      primary_sets.push_back(std::move(gset));
    }
  }
  return out;
}

}  // namespace korvane::asa
