// The search structures of the spectral grouping, apart from its rules: the matching tolerance
// and the nearest eligible peak to a frequency (plainly, and through an index of the peaks by
// frequency), which families of a growing list hold a peak, and the pairs of families that
// overlap enough to be near-copies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "recorder/asa/significance.h"

namespace korvane::asa {

// max(toleranceBins × df, |t| × relativeTolerance), the first term when the second is not a number.
double asa_matching_tolerance(double t, double df, double tolerance_bins, double relative_tolerance);

// The eligible peak nearest to t (not excluded, presence at least `min_presence`, within the
// matching tolerance, strictly between `above` and `below`); equal distances go to the higher
// score, then the lower peak index.
std::optional<std::size_t> find_nearest_peak(std::span<const AsaSignificantPeak> peaks, double t, double df,
                                             double tolerance_bins, double relative_tolerance,
                                             std::span<const std::size_t> excluded, double min_presence,
                                             double above = -std::numeric_limits<double>::infinity(),
                                             double below = std::numeric_limits<double>::infinity());

// The peaks ordered by frequency, so that a search looks only at the few peaks near its target;
// `nearest` finds exactly what find_nearest_peak finds.
class AsaNearestPeakIndex {
 public:
  explicit AsaNearestPeakIndex(std::span<const AsaSignificantPeak> peaks);
  std::optional<std::size_t> nearest(double t, double tolerance, std::span<const std::size_t> excluded,
                                     double min_presence, double above = -std::numeric_limits<double>::infinity(),
                                     double below = std::numeric_limits<double>::infinity()) const;

 private:
  // The first place whose frequency is not below x.
  std::size_t lower_bound(double x) const;

  std::span<const AsaSignificantPeak> peaks_;
  std::vector<double> frequency_;   // ascending
  std::vector<double> presence_;    // of each frequency's peak
  std::vector<std::size_t> order_;  // the peak of each frequency
  // Equal cells over the frequencies: `bound_[c]` starts cell c, whose first place is `start_[c]`.
  std::vector<double> bound_;
  std::vector<std::size_t> start_;
  double scale_ = 0.0;  // cells per hertz
};

// Which families of a growing list hold each peak (or rank): a family can only be a near-copy
// of, or related to, one with which it shares a peak, so only those need comparing.
class AsaPeakFamilyIndex {
 public:
  struct Sharing {
    std::size_t family;
    std::size_t shared;  // members in common
  };
  // `members` distinct.
  void add(std::size_t family, std::span<const std::uint64_t> members);
  // The families added so far that share a member with `members` (distinct), ascending when
  // `ordered`.
  const std::vector<Sharing>& sharing(std::span<const std::uint64_t> members, bool ordered = true);

 private:
  std::vector<std::vector<std::size_t>> by_member_;
  std::vector<std::uint32_t> seen_;  // per family: the query that last listed it
  std::vector<std::size_t> slot_;    // per family: its place in found_ for that query
  std::uint32_t query_ = 0;
  std::vector<Sharing> found_;
};

// Two families (by their place in a list) whose member sets share `shared` peaks.
struct AsaFamilyPair {
  std::uint32_t first = 0;
  std::uint32_t second = 0;
  std::uint32_t shared = 0;
};

// The least number of shared peaks for which shared / m ≥ 0.8, the overlap that every
// near-copy and every alternative lattice centre needs (m the size of the smaller set).
std::size_t asa_least_overlap(std::size_t m);

// Every pair of the given families that shares at least asa_least_overlap of the smaller
// set's size and whose spacings may match, that is lie within max(toleranceBins × df,
// relativeTolerance × |the larger|) of each other; a pair whose spacings only nearly match may be
// listed too. `sets` hold peak ids below `id_count`, ascending and distinct. Families without
// members or with a spacing that is not finite are passed over. Each pair is listed once.
// Each family is indexed by the few of its peaks that are the rarest in the list, so that only
// families of close spacings sharing one of those are compared.
std::vector<AsaFamilyPair> find_overlapping_families(std::span<const std::span<const std::uint32_t>> sets,
                                                     std::span<const double> spacings, std::uint32_t id_count,
                                                     double df, double tolerance_bins, double relative_tolerance);

}  // namespace korvane::asa
