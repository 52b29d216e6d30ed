/*
 * Follows the detected peaks of one channel through a series of spectrum blocks and sums each up
 * as a track. new_asa_peak_tracker gives each candidate a bin window of its own;
 * add_asa_tracking_block then reduces a block to one point per candidate, which feeds running
 * statistics and is either stored or passed to a jump scanner. finish_asa_tracks needs at least
 * one block and uses up the tracker. Blocks must arrive in time order, because the scanner
 * compares consecutive points. summarize_asa_track and has_suspicious_frequency_jump run the same
 * accumulators over points already stored.
 */
#include "recorder/asa/peak_tracker.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "recorder/asa/asa_common.h"

namespace korvane::asa {

namespace {

// finite_non_negative of every value, without a branch per value: each at least 0 and at most the
// largest double (NaN is neither).
bool all_finite_non_negative(std::span<const double> v) {
  std::size_t i = 0;
  bool all = true;
#if defined(__SSE2__)
  const __m128d zero = _mm_setzero_pd(), largest = _mm_set1_pd(std::numeric_limits<double>::max());
  __m128d in = _mm_cmpeq_pd(zero, zero);
  for (; i + 2 <= v.size(); i += 2) {
    const __m128d x = _mm_loadu_pd(v.data() + i);
    in = _mm_and_pd(in, _mm_and_pd(_mm_cmpge_pd(x, zero), _mm_cmple_pd(x, largest)));
  }
  // Both lanes must still be all ones, so the mask is 3; one bad value anywhere clears its lane
  // for good.
  all = _mm_movemask_pd(in) == 3;
#endif
  // Takes the odd last value, or the whole span without SSE2. An empty span passes.
  for (; i < v.size(); ++i) all = all && finite_non_negative(v[i]);
  return all;
}

}  // namespace

Result<void> validate_peak_tracker_settings(const PeakTrackerSettings& s) {
  if (s.search_radius_bins > 32 || !finite_in(s.min_peak_hold_fraction, 0.0, 1.0) ||
      !finite_in(s.min_background_ratio, 1.0, 100.0))
    return fail("Invalid ASA tracking settings");
  return {};
}

// Looks for a single point that leaps away and comes back, holding only the two previous
// frequencies. A point that is absent or has no frequency restarts the run, so the three points
// compared are always consecutive.
void AsaJumpScanner::add(bool present, const std::optional<double>& frequency_hz) {
  if (!present || !frequency_hz) {
    run_ = 0;
    return;
  }
  const double h = *frequency_hz;
  // The middle point must lie more than the resolution from both neighbours, which must agree
  // within half of it. With a resolution of 1 Hz, 50, 52, 50.2 is a jump (2 and 1.8 apart,
  // neighbours 0.2), while a lasting step 50, 52, 52 is not.
  if (run_ == 2 && !found_ && std::isfinite(x_) && x_ > 0.0 && std::fabs(g_ - f_) > x_ && std::fabs(g_ - h) > x_ &&
      std::fabs(f_ - h) < 0.5 * x_)
    found_ = true;
  f_ = g_;
  g_ = h;
  run_ = std::min(run_ + 1, 2);
}

bool has_suspicious_frequency_jump(std::span<const AsaTrackPoint> points, double resolution_hz) {
  if (!(std::isfinite(resolution_hz) && resolution_hz > 0.0) || points.size() < 3) return false;
  AsaJumpScanner scanner(resolution_hz);
  for (const AsaTrackPoint& p : points) {
    scanner.add(p.present, p.frequency_hz);
    if (scanner.found()) return true;
  }
  return false;
}

// Absent points count only towards the presence percentage; their amplitude never enters the
// statistics.
void AsaTrackStats::add(const AsaTrackPoint& p) {
  ++points;
  if (!p.present) return;
  const double a = p.amplitude;
  if (present == 0) {
    amplitude_min = amplitude_max = a;
  } else {
    amplitude_min = std::min(amplitude_min, a);
    amplitude_max = std::max(amplitude_max, a);
  }
  // The last of several equal maxima gives the time.
  if (present == 0 || a >= max_for_time) {
    max_for_time = a;
    time_of_max = p.time_seconds;
  }
  ++present;
  amplitude_sum += a;
  present_amplitudes.push_back(a);
  if (p.frequency_hz) {
    const double f = *p.frequency_hz;
    if (frequency_count == 0) {
      frequency_min = frequency_max = f;
    } else {
      frequency_min = std::min(frequency_min, f);
      frequency_max = std::max(frequency_max, f);
    }
    ++frequency_count;
    frequency_sum += f;
  }
}

// With no present point the remaining fields keep the values the track came with, which avoids a
// division by zero.
void AsaTrackStats::finish(AsaPeakTrack& track) const {
  track.point_count = points;
  track.present_count = present;
  track.presence_percent = points == 0 ? 0.0 : 100.0 * static_cast<double>(present) / static_cast<double>(points);
  if (present == 0) return;
  const double c = static_cast<double>(present);
  const double mean = amplitude_sum / c;
  track.mean_amplitude = mean;
  track.min_amplitude = amplitude_min;
  track.max_amplitude = amplitude_max;
  track.amplitude_range = amplitude_max - amplitude_min;
  if (mean > 0.0) {
    double squares = 0.0;
    // The deviations need the final mean, hence the stored amplitudes. The divisor is the full
    // count: 1 and 3 give mean 2, deviation 1 and a variation of 0.5.
    for (double a : present_amplitudes) squares += (a - mean) * (a - mean);
    track.amplitude_cv = std::sqrt(squares / c) / mean;
  }
  if (frequency_count > 0) {
    // Has a divisor of its own, since a present point may lack a frequency.
    track.mean_frequency_hz = frequency_sum / static_cast<double>(frequency_count);
    track.min_frequency_hz = frequency_min;
    track.max_frequency_hz = frequency_max;
    track.frequency_drift_hz = frequency_max - frequency_min;
  }
  track.time_of_max_seconds = time_of_max;
}

AsaPeakTrack summarize_asa_track(const AsaPeakCandidate& candidate, std::vector<AsaTrackPoint> points) {
  AsaTrackStats stats;
  for (const AsaTrackPoint& p : points) stats.add(p);
  AsaPeakTrack track;
  track.candidate = candidate;
  track.points = std::move(points);
  stats.finish(track);
  return track;
}

Result<AsaPeakTracker> new_asa_peak_tracker(const AsaChannelSpectra& spectra, const AsaPeakDetection& detection,
                                            const PeakTrackerSettings& settings, bool keep_points) {
  KORVANE_TRY_VOID(validate_peak_tracker_settings(settings));
  const std::size_t n = spectra.frequencies_hz.size();
  const double df = spectra.frequency_resolution_hz;
  bool valid = detection.channel_index == spectra.channel_index && detection.unit == spectra.unit && n >= 3 && df > 0.0;
  // Bins must strictly ascend; the window split below and the order of asa_tracker_bins rest on
  // that.
  for (std::size_t j = 0; valid && j < detection.candidates.size(); ++j) {
    const AsaPeakCandidate& c = detection.candidates[j];
    valid = c.bin_index < n && finite_non_negative(c.peak_hold) && finite_non_negative(c.local_background) &&
            (j == 0 || c.bin_index > detection.candidates[j - 1].bin_index);
  }
  if (!valid) return fail("Invalid ASA peak tracker input");

  AsaPeakTracker t;
  t.channel_index = spectra.channel_index;
  t.unit = spectra.unit;
  t.frequencies_hz = spectra.frequencies_hz;
  t.frequency_resolution_hz = df;
  t.band_low_hz = spectra.band_low_hz;
  t.band_high_hz = spectra.band_high_hz;
  t.settings = settings;
  t.keep_points = keep_points;
  // A sliver of a bin, so that rounding does not drop a bin lying right on a band edge.
  const double tol = df * 1e-8;
  t.in_band.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double f = t.frequencies_hz[i];
    t.in_band[i] = spectra.band_low_hz - tol <= f && f <= spectra.band_high_hz + tol;
  }
  const std::uint64_t r = settings.search_radius_bins;
  const std::vector<AsaPeakCandidate>& cs = detection.candidates;
  t.candidates.reserve(cs.size());
  for (std::size_t j = 0; j < cs.size(); ++j) {
    const std::uint64_t b = cs[j].bin_index;
    AsaPeakTracker::Candidate c{cs[j], 0, 0, {}, {}, AsaJumpScanner(df)};
    c.lo = b >= r ? b - r : 0;
    // Neighbouring windows are cut at the midpoint, so they never overlap and each keeps its own
    // peak bin. For bins 10 and 13 with radius 4, the midpoint 11 ends the first window and the
    // second starts at 12.
    if (j > 0) c.lo = std::max(c.lo, (cs[j - 1].bin_index + b) / 2 + 1);
    c.hi = std::min<std::uint64_t>(b + r, n - 1);
    if (j + 1 < cs.size()) c.hi = std::min(c.hi, (b + cs[j + 1].bin_index) / 2);
    t.candidates.push_back(std::move(c));
  }
  return t;
}

Result<void> add_asa_tracking_block(AsaPeakTracker& t, std::span<const double> v, double time_seconds,
                                    const AsaProgressContext& ctx) {
  const std::size_t n = t.frequencies_hz.size();
  if (v.size() != n || !finite_non_negative(time_seconds)) return fail("Invalid ASA tracking block or timestamp");
  // Checked before any candidate is touched, so a rejected block leaves the tracker as it was.
  if (!all_finite_non_negative(v)) return fail("Invalid ASA tracking block or timestamp");

  const std::vector<double>& f = t.frequencies_hz;
  const double fraction = t.settings.min_peak_hold_fraction;
  const double ratio = t.settings.min_background_ratio;
  for (std::size_t j = 0; j < t.candidates.size(); ++j) {
    // Cancelling after the first 256 candidates leaves some with this block's point and others
    // without, so a cancelled tracker must not be continued.
    if (j % 256 == 0) KORVANE_TRY_VOID(check_asa_cancelled(ctx));
    AsaPeakTracker::Candidate& c = t.candidates[j];
    std::uint64_t best = 0;
    bool any = false;
    for (std::uint64_t k = c.lo; k <= c.hi; ++k) {
      if (!t.in_band[k]) continue;
      // Strictly greater, so equal levels go to the lowest bin.
      if (!any || v[k] > v[best]) best = k;
      any = true;
    }
    AsaTrackPoint p;
    p.block_index = t.blocks_added;
    p.time_seconds = time_seconds;
    if (any) {
      const double a = v[best];
      p.amplitude = a;
      // Must reach the stricter of two thresholds: with a peak hold of 0.5 at fraction 0.1 and a
      // background of 0.02 at ratio 2, that is max(0.05, 0.04) = 0.05. The test for a > 0 matters
      // when both are zero.
      p.present = a > 0.0 && a >= std::max(fraction * c.candidate.peak_hold, ratio * c.candidate.local_background);
      if (p.present) {
        std::optional<double> delta;
        // At a window edge the maximum may be just the flank of a neighbouring peak, so it is not
        // interpolated and the bin's own frequency stands.
        if (best > 0 && c.lo < best && best < c.hi && best + 1 < n && v[best - 1] > 0.0 && v[best + 1] > 0.0)
          delta = log_parabolic_offset(v[best - 1], a, v[best + 1]);
        // Half the distance between the two neighbours is one bin: with 49, 50 and 51 Hz, an
        // offset of 0.25 gives 50.25 Hz.
        p.frequency_hz = delta ? f[best] + (f[best + 1] - f[best - 1]) * *delta * 0.5 : f[best];
      }
    }
    c.stats.add(p);
    if (t.keep_points) {
      c.points.push_back(p);
    } else {
      // Scanned as it goes, because without stored points the jump could not be found afterwards.
      c.jump.add(p.present, p.frequency_hz);
    }
  }
  ++t.blocks_added;
  return {};
}

// Windows are disjoint and ascending, so the list is too. Tracking takes its levels, interpolation
// neighbours included, from these bins alone; other bins of a block need only pass the validity
// check.
std::vector<std::uint64_t> asa_tracker_bins(const AsaPeakTracker& t) {
  std::vector<std::uint64_t> bins;
  for (const AsaPeakTracker::Candidate& c : t.candidates)
    for (std::uint64_t k = c.lo; k <= c.hi; ++k)
      if (bins.empty() || k > bins.back()) bins.push_back(k);
  return bins;
}

Result<AsaPeakTracking> finish_asa_tracks(AsaPeakTracker&& t, const AsaProgressContext& ctx) {
  // Moved out first, so the caller's tracker is used up even when this fails or is cancelled.
  AsaPeakTracker tracker = std::move(t);
  if (tracker.blocks_added == 0) return fail("ASA tracking needs at least one block");
  AsaPeakTracking out;
  out.channel_index = tracker.channel_index;
  out.unit = std::move(tracker.unit);
  out.block_count = tracker.blocks_added;
  out.frequency_resolution_hz = tracker.frequency_resolution_hz;
  out.settings = tracker.settings;
  out.tracks.reserve(tracker.candidates.size());
  for (AsaPeakTracker::Candidate& c : tracker.candidates) {
    KORVANE_TRY_VOID(check_asa_cancelled(ctx));
    AsaPeakTrack track;
    track.candidate = c.candidate;
    c.stats.finish(track);
    if (tracker.keep_points) {
      track.points = std::move(c.points);
    } else {
      track.tracked_frequency_jump = c.jump.found();
      track.tracked_jump_resolution_hz = tracker.frequency_resolution_hz;
    }
    // The amplitudes are needed no longer.
    c.stats.present_amplitudes = {};
    out.tracks.push_back(std::move(track));
  }
  return out;
}

}  // namespace korvane::asa
