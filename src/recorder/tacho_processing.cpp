/*
 * Turns the tachometer channel of an open recording into RPM points. Both public readers end in
 * run_tacho_rpm, which checks the layout, scans the channel in chunks for pulse positions counted
 * in frames, sorts them, drops extra pulses, and rates each remaining interval against its
 * neighbours. Positions stay fractional frame numbers until compute_interval_rpm divides by the
 * sample rate. The order matters: the rejection step compares gaps and needs ascending positions,
 * and the counters are taken before the optional decimation, so they describe the whole recording.
 */
#include "recorder/tacho_processing.h"

#include <fcntl.h>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "recorder/wav_probe.h"
#include "recorder/wav_reader.h"

namespace korvane::recorder {
namespace {

constexpr const char* kRpmWavChanged = "WAV changed during RPM analysis; reopen the recording";
constexpr const char* kPulsesNotPositive = "Pulses per revolution must be positive";

// Appends the pulse candidates of `n` frames (tachometer samples `stride` bytes apart) to `out`;
// false when that would pass the candidate limit. Pulses are rare, so four frames are tested
// at once without branches and looked at one by one only when one of them is above 0.5.
bool scan_chunk(const std::uint8_t* p, std::size_t n, std::size_t stride, std::uint64_t first_frame,
                std::vector<double>& out) {
  // Copies the four bytes rather than casting the pointer, because a sample in the byte buffer has
  // no guaranteed float alignment.
  auto at = [p, stride](std::size_t i) {
    float v;
    std::memcpy(&v, p + i * stride, 4);
    return v;
  };
  // Returns false only when the candidate limit is reached; a sample that is no pulse returns
  // true, so the scan goes on.
  auto take = [&](std::size_t i) {
    const float v = at(i);
    if (!is_tacho_pulse(v)) return true;
    if (out.size() >= kMaxTachoCandidates) return false;
    out.push_back(tacho_pulse_position(v, first_frame + i));
    return true;
  };
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    // Branch-free test of four samples at once; most blocks hold no pulse.
    const int any = int(at(i) > 0.5f) | int(at(i + 1) > 0.5f) | int(at(i + 2) > 0.5f) | int(at(i + 3) > 0.5f);
    if (!any) [[likely]]
      continue;
    for (std::size_t k = i; k < i + 4; ++k)
      if (!take(k)) return false;
  }
  // The last one to three frames of a chunk whose length is not a multiple of four take the
  // single-sample path.
  for (; i < n; ++i)
    if (!take(i)) return false;
  return true;
}

// Scans the tachometer channel for pulse candidates (positions in frames), checking before each
// read, and after the last, that the recording is the one that was probed.
Result<std::vector<double>> scan_candidates(const OpenedWavFile& opened, const WavProbe& probe,
                                            std::uint16_t tacho_index) {
  const ReadFile& file = opened.file;
#ifdef POSIX_FADV_SEQUENTIAL
  (void)::posix_fadvise(file.fd(), 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  const std::size_t align = probe.block_align;
  // Samples are 4 bytes wide, so channel 2 starts 8 bytes into each frame. The layout check in
  // run_tacho_rpm ensures that these 4 bytes lie inside the frame, which keeps the last read of a
  // chunk within the buffer.
  const std::size_t offset = 4u * tacho_index;
  std::vector<std::uint8_t> buffer(kReadChunkFrames * align);
  std::vector<double> candidates;
  std::uint64_t byte = probe.data_offset;
  for (std::uint64_t frame = 0; frame < probe.sample_frames;) {
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(probe.sample_frames - frame, kReadChunkFrames));
    KORVANE_TRY_VOID(check_wav_unchanged(opened));
    auto got = read_exact_at(file, byte, buffer.data(), n * align);
    if (!got.ok()) return fail("Tacho read: " + got.error());
    if (!scan_chunk(buffer.data() + offset, n, align, frame, candidates))
      return fail("Too many tacho candidates; check tachometer signal");
    frame += n;
    byte += n * align;
  }
  // The check inside the loop runs before a read, so without this one a change during the final
  // read would go unnoticed.
  KORVANE_TRY_VOID(check_wav_unchanged(opened));
  return candidates;
}

Result<RpmResult> run_tacho_rpm(const OpenedRecording& recording, std::uint32_t ppr, bool plot_decimation) {
  if (ppr == 0) return fail(kPulsesNotPositive);
  const WavProbe& probe = recording.probe;
  if (probe.classification != WavClassification::Avv711Vibration) return fail("Not an AVV-711 vibration WAV");
  if (!probe.vibration) return fail("Missing vibration metadata");
  const VibrationMetadata& vib = *probe.vibration;
  const double fs = vib.sample_rate_hz;
  if (!(std::isfinite(fs) && fs > 0.0)) return fail("Invalid sample rate");

  // Filled before the tachometer checks, so a recording without a tachometer still succeeds, with
  // its rate and duration, zero counters and no points.
  RpmResult r;
  r.has_tacho = vib.has_tacho;
  r.sample_rate_hz = fs;
  r.duration_seconds = static_cast<double>(probe.sample_frames) / fs;
  r.pulses_per_revolution = ppr;
  if (!vib.has_tacho) return r;
  if (!vib.tacho_channel_index) return fail("Missing tacho index");
  const std::uint32_t tacho = *vib.tacho_channel_index;
  // The sample at byte 4 * tacho must end within the frame: with 3 channels the frame is 12 bytes
  // and index 2 ends exactly at 12. The other conditions require packed 32-bit float frames, which
  // is how scan_chunk reads them.
  if (std::uint32_t{probe.block_align} < 4 * tacho + 4 ||
      std::uint32_t{probe.channels_total} * 4 != probe.block_align || probe.audio_format != 3 ||
      probe.bits_per_sample != 32)
    return fail("Invalid tachometer layout");

  KORVANE_TRY(std::vector<double> candidates,
              scan_candidates(recording.file, probe, static_cast<std::uint16_t>(tacho)));
  // The fraction can move a pulse by more than one frame: by the encoding in kTachoEncoding, 0.55
  // at frame 100 means 97.5, which may fall before a pulse found in an earlier frame.
  std::sort(candidates.begin(), candidates.end());
  const std::vector<double> kept = reject_extra_pulses(candidates);
  IntervalRpm intervals = compute_interval_rpm(kept, fs, ppr);
  r.detected_pulses = candidates.size();
  r.rejected_pulses = candidates.size() - kept.size();
  r.invalid_intervals = intervals.invalid;
  r.valid_intervals = intervals.valid;
  if (plot_decimation) {
    auto [points, decimated] = decimate_rpm_points(intervals.points);
    r.points = std::move(points);
    r.plot_decimated = decimated;
  } else {
    r.points = std::move(intervals.points);
  }
  return r;
}

// True when a and b differ by at most a quarter of the third argument, so the choice of reference
// decides how strict the test is.
bool within(double a, double b, double tolerance_of) { return std::abs(a - b) <= 0.25 * tolerance_of; }

}  // namespace

Result<RpmResult> read_tacho_rpm(const std::string& path, std::uint32_t pulses_per_revolution, bool plot_decimation) {
  if (pulses_per_revolution == 0) return fail(kPulsesNotPositive);  // before the file is touched
  KORVANE_TRY(const OpenedRecording recording, open_wav_recording(path, kRpmWavChanged));
  return run_tacho_rpm(recording, pulses_per_revolution, plot_decimation);
}

Result<RpmResult> read_tacho_rpm_for_statistics(const OpenedRecording& recording, std::uint32_t pulses_per_revolution) {
  return run_tacho_rpm(recording, pulses_per_revolution, false);
}

// Looks back over pulses already kept but forward over raw candidates. With 0 and 100 kept and
// 140, 200, 300 to come, 140 splits a gap of 100 into 40 and 60 between two gaps of 100, so it is
// dropped. Two extra pulses in one gap both stay, as the gap after them no longer matches. The
// first two and last two candidates are kept because they lack the context for the test.
std::vector<double> reject_extra_pulses(std::span<const double> c) {
  std::vector<double> kept;
  kept.reserve(c.size());
  const std::size_t m = c.size();
  for (std::size_t n = 0; n < m; ++n) {
    if (kept.size() >= 2 && n + 2 < m) {
      const double last = kept[kept.size() - 1];
      const double p = last - kept[kept.size() - 2];
      const double nxt = c[n + 2] - c[n + 1];
      const double before = c[n] - last;
      const double after = c[n + 1] - c[n];
      const double span = before + after;
      const double mean = (p + nxt) / 2.0;
      // The two parts must add up to one regular period, the shorter being under 55% and the
      // longer under 98% of it. A candidate at the same position as the last kept pulse has
      // `before` equal to 0 and is therefore kept.
      const bool extra = p > 0.0 && nxt > 0.0 && after > 0.0 && before > 0.0 && within(p, nxt, nxt) && span > 0.0 &&
                         mean > 0.0 && within(span, mean, mean) && within(span, p, p) && within(span, nxt, nxt) &&
                         std::min(before, after) < 0.55 * mean && std::max(before, after) < 0.98 * mean;
      if (extra) continue;
    }
    kept.push_back(c[n]);
  }
  return kept;
}

IntervalRpm compute_interval_rpm(std::span<const double> kept, double fs, std::uint32_t ppr) {
  IntervalRpm out;
  if (kept.size() < 2) return out;
  const std::size_t count = kept.size() - 1;
  std::vector<double> g(count);
  for (std::size_t i = 0; i < count; ++i) g[i] = kept[i + 1] - kept[i];
  out.points.reserve(count);
  // Holds up to three intervals from each side of the one being judged; the window shrinks at both
  // ends of the list.
  double nb[6];
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t k = 0;
    const std::size_t lo = i >= 3 ? i - 3 : 0;
    const std::size_t hi = std::min(count - 1, i + 3);
    for (std::size_t j = lo; j <= hi; ++j)
      if (j != i && g[j] > 0.0 && std::isfinite(g[j])) nb[k++] = g[j];
    // Stays true when there are fewer than two usable neighbours or no majority among them, so an
    // interval is rejected only on clear evidence.
    bool consistent = true;
    if (k >= 2) {
      for (std::size_t x = 1; x < k; ++x)  // insertion sort of at most six values
        for (std::size_t y = x; y > 0 && nb[y] < nb[y - 1]; --y) std::swap(nb[y], nb[y - 1]);
      std::size_t best_start = 0, best_len = 1;
      // Finds the longest run of sorted neighbours whose largest value is at most 1.25 times its
      // smallest; on a tie the run of shorter intervals wins.
      for (std::size_t s = 0; s < k; ++s)
        for (std::size_t e = s; e < k; ++e)
          if (nb[e] <= 1.25 * nb[s] && e - s + 1 > best_len) {
            best_start = s;
            best_len = e - s + 1;
          }
      // The run must hold more than half of the neighbours. For 98, 100, 100, 100, 102, 200 it is
      // the first five with mean 100, so intervals from 55 to 180 pass and a doubled one of 200,
      // as after a missed pulse, does not.
      if (best_len >= 2 && 2 * best_len > k) {
        double sum = 0.0;
        for (std::size_t e = best_start; e < best_start + best_len; ++e) sum += nb[e];
        const double mean = sum / static_cast<double>(best_len);
        consistent = 0.55 * mean <= g[i] && g[i] <= 1.8 * mean;
      }
    }
    // At 10000 Hz, 200 frames between pulses and one pulse per revolution give 3000 RPM. A zero
    // interval divides to infinity, which the test below turns into an invalid point.
    const double rpm = (60.0 * fs) / (g[i] * static_cast<double>(ppr));
    RpmPoint p;
    p.time_seconds = (kept[i] + kept[i + 1]) / (2.0 * fs);
    if (g[i] > 0.0 && consistent && std::isfinite(rpm)) {
      p.rpm = rpm;
      ++out.valid;
    } else {
      ++out.invalid;
    }
    // An invalid interval still adds a point, without an RPM, so the gap stays visible at its
    // place in time.
    out.points.push_back(p);
  }
  return out;
}

std::pair<std::vector<RpmPoint>, bool> decimate_rpm_points(std::span<const RpmPoint> points) {
  const std::size_t n = points.size();
  if (n <= kRpmPlotLimit) return {std::vector<RpmPoint>(points.begin(), points.end()), false};
  // Rounded up, so there are at most 5000 buckets of at most four points each, which keeps the
  // result within kRpmPlotLimit. For 20001 points the bucket size is 5.
  const std::size_t b = (n + kRpmPlotBuckets - 1) / kRpmPlotBuckets;
  std::vector<RpmPoint> out;
  out.reserve(kRpmPlotLimit);
  for (std::size_t start = 0; start < n; start += b) {
    const std::size_t end = std::min(n, start + b);
    std::size_t first_invalid = end;
    for (std::size_t i = start; i < end; ++i)
      if (!points[i].rpm) {
        first_invalid = i;
        break;
      }
    // A bucket with an invalid point is reduced to that point alone, so a gap survives decimation.
    // Past this branch every point of the bucket has an RPM and can be dereferenced.
    if (first_invalid != end) {
      out.push_back(points[first_invalid]);
      continue;
    }
    std::size_t lo = start, hi = start;
    for (std::size_t i = start; i < end; ++i) {
      if (*points[i].rpm < *points[lo].rpm) lo = i;
      if (*points[i].rpm > *points[hi].rpm) hi = i;
    }
    // First, last, lowest and highest point, sorted by index to keep time order. Sorting also puts
    // equal indices side by side, so a point with two roles is written once.
    std::size_t picks[4] = {start, end - 1, lo, hi};
    std::sort(picks, picks + 4);
    for (std::size_t k = 0; k < 4; ++k)
      if (k == 0 || picks[k] != picks[k - 1]) out.push_back(points[picks[k]]);
  }
  return {std::move(out), true};
}

// For a result of run_tacho_rpm, validIntervals plus invalidIntervals equals the length of points
// unless plotDecimated is true.
void write_json(JsonWriter& w, const RpmResult& r) {
  w.begin_object();
  w.field("hasTacho", r.has_tacho);
  w.field("sampleRateHz", r.sample_rate_hz);
  w.field("durationSeconds", r.duration_seconds);
  w.field("pulsesPerRevolution", r.pulses_per_revolution);
  w.field("detectedPulses", r.detected_pulses);
  w.field("rejectedPulses", r.rejected_pulses);
  w.field("invalidIntervals", r.invalid_intervals);
  w.field("validIntervals", r.valid_intervals);
  w.field("plotDecimated", r.plot_decimated);
  w.key("points").begin_array();
  for (const RpmPoint& p : r.points) {
    w.begin_object();
    w.field("timeSeconds", p.time_seconds);
    w.field("rpm", p.rpm);
    w.end_object();
  }
  w.end_array();
  w.end_object();
}

std::string rpm_result_json(const RpmResult& r) {
  JsonWriter w(256 + r.points.size() * 48);
  write_json(w, r);
  return w.take();
}

}  // namespace korvane::recorder
