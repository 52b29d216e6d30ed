// Stage 5 of the ASA: families of a channel's significant peaks that belong together, harmonic
// (a fundamental and peaks near its multiples) and sideband (a carrier with symmetric pairs,
// labelled a frequency lattice when a first sideband outweighs its carrier), scored, ordered,
// thinned of near-copies, split into primary and secondary groups and named.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "recorder/asa/progress.h"
#include "recorder/asa/significance.h"

namespace korvane::asa {

struct GroupingSettings {
  double tolerance_bins = 0.65;
  double relative_tolerance = 0.001;
  std::uint64_t maximum_harmonic_order = 16;
  std::uint64_t minimum_harmonics = 3;
  std::uint64_t minimum_sideband_pairs = 2;
  double minimum_sideband_offset_bins = 3.0;
  double minimum_sideband_presence_percent = 20.0;
};

// "Invalid ASA spectral-grouping settings" for a value outside its range.
Result<void> validate_grouping_settings(const GroupingSettings& s);

inline constexpr std::string_view kHarmonic = "harmonic";
inline constexpr std::string_view kSidebandCandidate = "sideband_candidate";
inline constexpr std::string_view kFrequencyLattice = "frequency_lattice";
inline constexpr std::string_view kPrimaryRole = "primary";
inline constexpr std::string_view kDerivedHarmonicRole = "derived_harmonic";
inline constexpr std::string_view kAlternativeLatticeCenterRole = "alternative_lattice_center";

struct AsaGroupMember {
  std::uint64_t peak_index = 0;
  std::uint64_t peak_rank = 0;
  double frequency_hz = 0.0;
  std::optional<std::uint64_t> order;         // harmonic families
  std::optional<std::int32_t> sideband_index;  // sideband families
  double deviation_hz = 0.0;
  double energy_percent = 0.0;
  double significance_score = 0.0;
};

struct AsaSpectralGroup {
  std::string id;
  std::string group_type;
  double reference_frequency_hz = 0.0;
  double spacing_hz = 0.0;
  std::vector<AsaGroupMember> members;
  std::uint64_t matched_count = 0;
  std::uint64_t symmetric_pairs = 0;
  double member_energy_percent = 0.0;
  double maximum_error_hz = 0.0;
  double evidence_score = 0.0;
  std::string group_role;
  std::optional<std::string> parent_group_id;
  double dominant_member_fraction_percent = 0.0;
  double structural_score = 0.0;
};

struct AsaChannelGroups {
  std::uint16_t channel_index = 0;
  std::string unit;
  double frequency_resolution_hz = 0.0;
  std::uint64_t peak_count = 0;
  std::vector<AsaSpectralGroup> groups;            // primary, in output order
  std::vector<AsaSpectralGroup> secondary_groups;  // in the order of the membership pass
  std::uint64_t candidate_group_count = 0;
  std::vector<std::uint64_t> unassigned_peak_ranks;
  GroupingSettings settings;
};

// "harmonic" 0, "sideband_candidate" 1, any other type 2.
int asa_group_type_rank(std::string_view type);
// The `energyPercent` of the first member with sideband index 0, or 0 without one.
double asa_carrier_energy_percent(const AsaSpectralGroup& g);
// The member peak indices, ascending and distinct.
std::vector<std::uint64_t> asa_member_peak_set(const AsaSpectralGroup& g);
// |a ∩ b| of two ascending sets.
std::size_t count_shared_peaks(std::span<const std::uint64_t> a, std::span<const std::uint64_t> b);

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

// The pairs of the sideband search, which the stage builds on: every carrier (present at least
// minimumSidebandPresencePercent) with every peak qualifying as its first lower sideband, in
// peak-list order, and the upper sideband of the pair, the peak above the carrier nearest to the
// lower one's mirror; `visit(carrier, lower, upper)` for each pair that has one. With a context
// the cancel flag is polled before every carrier and every 64th lower peak.
Result<void> for_each_sideband_pair(std::span<const AsaSignificantPeak> peaks, const AsaNearestPeakIndex& index,
                                    double df, const GroupingSettings& settings, const AsaProgressContext* ctx,
                                    const std::function<void(std::size_t, std::size_t, std::size_t)>& visit);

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
  std::vector<std::uint32_t> seen_;   // per family: the query that last listed it
  std::vector<std::size_t> slot_;     // per family: its place in found_ for that query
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

void summarize_group(AsaSpectralGroup& g);
bool compare_group_evidence(const AsaSpectralGroup& a, const AsaSpectralGroup& b);
bool compare_group_types(const AsaSpectralGroup& a, const AsaSpectralGroup& b);
bool is_redundant_group(const AsaSpectralGroup& g, const AsaSpectralGroup& c, double df, double tolerance_bins,
                        double relative_tolerance);

// Stage 5 for one channel. With a context (the staged analysis) the cancel flag is polled at the
// stage's check points; without one (the grouping command) it never is, with the same result.
Result<AsaChannelGroups> group_asa_peaks(const AsaSignificance& significance, double df,
                                         const GroupingSettings& settings, const AsaProgressContext* ctx);

}  // namespace korvane::asa
