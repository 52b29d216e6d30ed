#include "recorder/block_statistics.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/parallel_for.h"
#include "recorder/signal_integration.h"
#include "recorder/tacho_processing.h"
#include "recorder/wav_probe.h"
#include "recorder/wav_reader.h"

namespace korvane::recorder {
namespace {

constexpr const char* kStatisticsWavChanged = "WAV changed during statistics analysis; reopen the recording";

// The checks after the probe; the number of blocks.
Result<std::uint64_t> check_request(const WavProbe& probe, std::uint64_t b, std::uint64_t s, std::uint32_t ppr) {
  if (probe.classification != WavClassification::Avv711Vibration) return fail("Not an AVV-711 vibration WAV");
  if (!probe.vibration) return fail("Missing vibration metadata");
  const std::uint64_t f = probe.sample_frames;
  if (b == 0 || b > kMaxBlockFrames || f < b || s == 0 || s > b || ppr == 0)
    return fail("Invalid block size, step or pulses per revolution");
  const double fs = probe.vibration->sample_rate_hz;
  if (!(std::isfinite(fs) && fs > 0.0)) return fail("Invalid sample rate");
  const std::uint64_t blocks = (f - b + s - 1) / s + 1;
  if (blocks > kMaxStatisticsBlocks || blocks * b * probe.vibration->data_channels > kMaxStatisticsSamples)
    return fail("Too many blocks/sample operations for one table; increase step or reduce recording length");
  return blocks;
}

Result<std::vector<RpmInterval>> rpm_intervals(const OpenedRecording& recording, std::uint32_t ppr) {
  std::vector<RpmInterval> out;
  if (!recording.probe.vibration->has_tacho) return out;
  KORVANE_TRY(const RpmResult rpm, read_tacho_rpm_for_statistics(recording, ppr));
  out.reserve(rpm.valid_intervals);
  for (const RpmPoint& p : rpm.points) {
    if (!p.rpm) continue;
    const double h = 30.0 / (*p.rpm * static_cast<double>(ppr));
    out.push_back(RpmInterval{p.time_seconds - h, p.time_seconds + h, *p.rpm});
  }
  return out;
}

// The cuts of the acceleration, velocity and displacement conversions of one run.
struct AvdCuts {
  double low_cut = 0.0;
  double high_cut = 0.0;
};

// The four statistics from the mean square and the sums of the second pass.
SignalStatistics finish_statistics(double nd, double mean_sq, double rms, double peak, double m2, double m4) {
  SignalStatistics st;
  const double variance = m2 / nd;
  st.rms = rms;
  st.peak = peak;
  if (mean_sq > 0.0) st.crest_factor = peak / rms;
  if (variance > 0.0) st.kurtosis = (m4 / nd) / (variance * variance);
  return st;
}

template <typename T>
SignalStatistics statistics_of(std::span<const T> x) {
  const std::size_t n = x.size();
  if (n == 0) return SignalStatistics{};
  double sum = 0.0, sum_sq = 0.0, peak = 0.0;
  for (const T raw : x) {
    const double v = static_cast<double>(raw);
    if (!std::isfinite(v)) return SignalStatistics{};
    sum += v;
    sum_sq += v * v;
    peak = std::max(peak, std::abs(v));
  }
  const double nd = static_cast<double>(n);
  const double mean = sum / nd;
  const double mean_sq = sum_sq / nd;
  const double rms = std::sqrt(mean_sq);
  double m2 = 0.0, m4 = 0.0;
  for (const T raw : x) {
    const double dev = static_cast<double>(raw) - mean;
    const double dev2 = dev * dev;
    m2 += dev2;
    m4 += dev2 * dev2;
  }
  return finish_statistics(nd, mean_sq, rms, peak, m2, m4);
}

#if defined(__SSE2__)
__m128d lanes(const float* x, const float* y, std::size_t i) {
  return _mm_cvtps_pd(_mm_unpacklo_ps(_mm_load_ss(x + i), _mm_load_ss(y + i)));
}
__m128d lanes(const double* x, const double* y, std::size_t i) { return _mm_set_pd(y[i], x[i]); }

double lane(__m128d v, int k) { return k == 0 ? _mm_cvtsd_f64(v) : _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)); }
#endif

// statistics_of of two lists of one length side by side, one in each lane of the SSE2
// registers, with the same operations in the same order; a list with a value that is not finite
// (v − v is then NaN, which stays in its lane's check sum) gets the empty statistics.
template <typename T>
void statistics_of_pair(std::span<const T> x, std::span<const T> y, SignalStatistics& sx, SignalStatistics& sy) {
#if defined(__SSE2__)
  const std::size_t n = x.size();
  if (n == 0 || y.size() != n) {
    sx = statistics_of(x);
    sy = statistics_of(y);
    return;
  }
  const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffff));
  __m128d check = _mm_setzero_pd(), sum = check, sum_sq = check, peak = check;
  for (std::size_t i = 0; i < n; ++i) {
    const __m128d v = lanes(x.data(), y.data(), i);
    check = _mm_add_pd(check, _mm_sub_pd(v, v));
    sum = _mm_add_pd(sum, v);
    sum_sq = _mm_add_pd(sum_sq, _mm_mul_pd(v, v));
    peak = _mm_max_pd(_mm_and_pd(v, magnitude), peak);  // max(peak, |v|): peak unless |v| is above it
  }
  const double nd = static_cast<double>(n);
  const __m128d count = _mm_set1_pd(nd);
  const __m128d mean = _mm_div_pd(sum, count);
  const __m128d mean_sq = _mm_div_pd(sum_sq, count);
  const __m128d rms = _mm_sqrt_pd(mean_sq);
  __m128d m2 = _mm_setzero_pd(), m4 = m2;
  for (std::size_t i = 0; i < n; ++i) {
    const __m128d dev = _mm_sub_pd(lanes(x.data(), y.data(), i), mean);
    const __m128d dev2 = _mm_mul_pd(dev, dev);
    m2 = _mm_add_pd(m2, dev2);
    m4 = _mm_add_pd(m4, _mm_mul_pd(dev2, dev2));
  }
  SignalStatistics* out[2] = {&sx, &sy};
  for (int k = 0; k < 2; ++k)
    *out[k] = lane(check, k) != 0.0
                  ? SignalStatistics{}
                  : finish_statistics(nd, lane(mean_sq, k), lane(rms, k), lane(peak, k), lane(m2, k), lane(m4, k));
#else
  sx = statistics_of(x);
  sy = statistics_of(y);
#endif
}

bool all_finite(std::span<const float> x) {
  return std::all_of(x.begin(), x.end(), [](float v) { return std::isfinite(v); });
}

void convert_channels(QuantityConversionPlan& plan, const AvdCuts& cuts, double fs, std::uint64_t b,
                      const WavBlock& block, BlockStatisticsRow& row) {
  std::vector<SignalStatistics>* lists[3] = {&row.a, &row.v, &row.d};
  for (std::size_t c = 0; c < block.channels.size(); ++c) {
    const WavBlockChannel& ch = block.channels[c];
    const std::uint8_t code = ch.measure_mode_code;
    const bool transformable = code <= 2 && ch.samples.size() == b && all_finite(ch.samples);
    SignalStatistics entries[3];
    if (code <= 2) entries[code] = row.channels[c];
    if (transformable) {
      // The two other quantities, converted from one loaded spectrum, their statistics side by side.
      load_block_spectrum(plan, ch.samples);
      std::uint8_t others[2];
      std::vector<double> converted[2];
      for (std::uint8_t k = 0, m = 0; k < 3; ++k) {
        if (k == code) continue;
        others[m] = k;
        converted[m++] = convert_block_quantity(plan, fs, static_cast<VibrationQuantity>(code),
                                                static_cast<VibrationQuantity>(k), cuts.low_cut, cuts.high_cut);
      }
      statistics_of_pair<double>(converted[0], converted[1], entries[others[0]], entries[others[1]]);
    }
    for (std::uint8_t k = 0; k < 3; ++k) lists[k]->push_back(entries[k]);
  }
}

// What one thread keeps from block to block: the block it reads and, in the A/V/D variant, its
// conversion plan (whose transforms are shared by all).
struct SlotScratch {
  WavBlock block;
  std::optional<QuantityConversionPlan> plan;
};

// The row of the block at `start` without its RPM and time: the statistics of its channels and,
// with `plan`, their conversions.
Result<BlockStatisticsRow> block_row(const OpenedWavFile& file, const WavProbe& probe, std::uint64_t start,
                                     std::uint64_t b, WavBlock& block, QuantityConversionPlan* plan,
                                     const AvdCuts& cuts) {
  KORVANE_TRY_VOID(read_wav_block_into(file, probe, start, b, std::nullopt, false, block));
  BlockStatisticsRow row;
  row.start_frame = start;
  const std::size_t channels = block.channels.size();
  row.channels.resize(channels);
  std::size_t c = 0;
  for (; c + 2 <= channels; c += 2)
    statistics_of_pair<float>(block.channels[c].samples, block.channels[c + 1].samples, row.channels[c],
                              row.channels[c + 1]);
  if (c < channels) row.channels[c] = compute_signal_statistics(block.channels[c].samples);
  if (plan) convert_channels(*plan, cuts, probe.vibration->sample_rate_hz, b, block, row);
  return row;
}

void write_statistics_list(JsonWriter& w, const std::vector<SignalStatistics>& list) {
  w.begin_array();
  for (const SignalStatistics& st : list) {
    w.begin_object();
    w.field("rms", st.rms);
    w.field("peak", st.peak);
    w.field("crestFactor", st.crest_factor);
    w.field("kurtosis", st.kurtosis);
    w.end_object();
  }
  w.end_array();
}

// The table's object up to its rows: opens the object and the rows' array.
void write_table_head(JsonWriter& w, const BlockStatisticsTable& t) {
  w.begin_object();
  w.field("blockFrames", t.block_frames);
  w.field("stepFrames", t.step_frames);
  w.field("sampleRateHz", t.sample_rate_hz);
  w.field("hasTacho", t.has_tacho);
  w.key("channelLabels").string_array(t.channel_labels);
  w.key("rows").begin_array();
}

// A row's object up to its lists: opens the object.
void write_row_head(JsonWriter& w, const BlockStatisticsRow& r) {
  w.begin_object();
  w.field("startFrame", r.start_frame);
  w.field("timeSeconds", r.time_seconds);
  w.field("rpm", r.rpm);
  w.field("rpmCoverage", r.rpm_coverage);
}

// A row's lists, the members that end its object.
void write_row_lists(JsonWriter& w, const BlockStatisticsRow& r) {
  w.key("channels");
  write_statistics_list(w, r.channels);
  w.key("a");
  write_statistics_list(w, r.a);
  w.key("v");
  write_statistics_list(w, r.v);
  w.key("d");
  write_statistics_list(w, r.d);
}

// An upper bound of a row's text with `lists` lists of `channels` statistics each.
std::size_t row_bound(std::size_t channels, std::size_t lists) {
  constexpr std::size_t kHead = 64 + 4 * JsonWriter::kNumberBound;
  constexpr std::size_t kStatistics = 48 + 4 * JsonWriter::kNumberBound;
  return kHead + 4 * 8 + lists * channels * kStatistics;
}

// A block as computed: its row and, when the run writes the table's text, the row's lists as
// that text has them, formatted on the thread that computed the block.
struct ComputedBlock {
  Result<BlockStatisticsRow> row;
  std::string lists;
};

// Blocks computed side by side before their rows are taken up in order, per thread.
constexpr std::size_t kBlocksPerSlot = 2;

// The table of the blocks; with `text`, its rows are written there (as
// write_json writes them, the whole table's text once the run has ended)
// instead of being kept in the table.
Result<BlockStatisticsTable> run_statistics(const std::string& path, std::uint64_t b, std::uint64_t s,
                                            std::uint32_t ppr, std::optional<double> integration_floor,
                                            StatisticsProgressContext* context, JsonWriter* text = nullptr) {
  if (integration_floor && !(std::isfinite(*integration_floor) && *integration_floor >= 0.0))
    return fail("Invalid integration cutoff");
  // Held open for the whole run: every read checks that the file is still the one probed.
  KORVANE_TRY(const OpenedRecording recording, open_wav_recording(path, kStatisticsWavChanged));
  const WavProbe& probe = recording.probe;
  KORVANE_TRY(const std::uint64_t blocks, check_request(probe, b, s, ppr));
  const VibrationMetadata& vib = *probe.vibration;
  const std::uint64_t f = probe.sample_frames;
  const double fs = vib.sample_rate_hz;

  if (context) KORVANE_TRY_VOID(report_statistics_progress(*context, 0, blocks));
  const bool avd = context != nullptr;
  AvdCuts cuts;
  if (avd) {
    cuts.low_cut = std::isnan(vib.high_pass_hz) ? *integration_floor : std::max(*integration_floor, vib.high_pass_hz);
    cuts.high_cut = vib.low_pass_hz;
  }

  BlockStatisticsTable table;
  table.block_frames = b;
  table.step_frames = s;
  table.sample_rate_hz = fs;
  table.has_tacho = vib.has_tacho;
  table.channel_labels = vib.measure_mode_labels;
  if (text) {
    *text = JsonWriter(256 + JsonWriter::string_array_bound(table.channel_labels) +
                       static_cast<std::size_t>(blocks) * row_bound(vib.data_channels, avd ? 4 : 1));
    write_table_head(*text, table);
  } else {
    table.rows.reserve(static_cast<std::size_t>(blocks));
  }
  auto block_start = [&](std::uint64_t j) { return std::min(j * s, f - b); };
  std::vector<SlotScratch> scratch(parallel_slots());
  const std::size_t window = kBlocksPerSlot * scratch.size();

  // The tachometer RPM is worked out on its own thread while the first blocks are computed. No
  // row is taken up before it is known, so that its failure still ends the run before any block.
  std::optional<std::vector<RpmInterval>> intervals;
  std::optional<Result<std::vector<RpmInterval>>> rpm_result;
  std::exception_ptr rpm_error;
  std::atomic<bool> rpm_done{false};
  std::jthread rpm;  // joined on every way out
  if (vib.has_tacho) {
    rpm = std::jthread([&] {
      try {
        rpm_result = rpm_intervals(recording, ppr);
      } catch (...) {
        rpm_error = std::current_exception();
      }
      rpm_done.store(true, std::memory_order_release);
    });
  } else {
    intervals.emplace();
  }
  std::size_t cursor = 0;

  std::vector<std::optional<ComputedBlock>> pending;  // computed, from block `taken` on
  std::uint64_t computed = 0, taken = 0;
  bool failed = false;
  while (taken < blocks) {
    if (computed < blocks && !failed) {
      const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(window, blocks - computed));
      const std::size_t base = pending.size();
      pending.resize(base + count);
      parallel_for(count, [&](std::size_t i, std::size_t slot) {
        SlotScratch& own = scratch[slot];
        if (avd && !own.plan) own.plan = plan_quantity_conversion(b);
        Result<BlockStatisticsRow> row = block_row(recording.file, probe, block_start(computed + i), b, own.block,
                                                   own.plan ? &*own.plan : nullptr, cuts);
        std::string lists;
        if (text && row.ok()) {
          JsonWriter w(row_bound(row->channels.size(), avd ? 4 : 1));
          write_row_lists(w, *row);
          lists = w.take();
        }
        pending[base + i].emplace(ComputedBlock{std::move(row), std::move(lists)});
      });
      for (std::size_t i = 0; i < count; ++i) failed = failed || !pending[base + i]->row.ok();
      computed += count;
      if (!intervals && computed < blocks && !failed && !rpm_done.load(std::memory_order_acquire)) continue;
    }
    if (!intervals) {
      rpm.join();
      if (rpm_error) std::rethrow_exception(rpm_error);
      if (!rpm_result->ok()) return std::move(*rpm_result).take_failure();
      intervals = std::move(*rpm_result).value();
    }
    // Taken up as a block-by-block run would: the progress point before each block, then its row.
    for (std::optional<ComputedBlock>& entry : pending) {
      const std::uint64_t j = taken++;
      if (context) KORVANE_TRY_VOID(report_statistics_progress(*context, j, blocks));
      // The block's read checked the file when it was made; blocks are read ahead, so the check
      // is made again here: a file changed after an earlier progress point fails at the next
      // block, and one changed during the last read fails before the table is given.
      KORVANE_TRY_VOID(check_wav_unchanged(recording.file));
      if (!entry->row.ok()) return std::move(entry->row).take_failure();
      BlockStatisticsRow row = std::move(entry->row).value();
      const std::uint64_t start = block_start(j);
      const double t0 = static_cast<double>(start) / fs;
      const double t1 = static_cast<double>(start + b) / fs;
      std::tie(row.rpm, row.rpm_coverage) = average_block_rpm(*intervals, cursor, t0, t1);
      row.time_seconds = (t0 + t1) * 0.5;
      if (text) {
        write_row_head(*text, row);
        text->raw(entry->lists);
        text->end_object();
      } else {
        table.rows.push_back(std::move(row));
      }
    }
    pending.clear();
  }
  if (text) text->end_array().end_object();
  if (context) KORVANE_TRY_VOID(report_statistics_progress(*context, blocks, blocks));
  return table;
}

}  // namespace

Result<BlockStatisticsTable> read_avd_block_statistics(const std::string& path, std::uint64_t block_frames,
                                                       std::uint64_t step_frames, std::uint32_t pulses_per_revolution,
                                                       double integration_floor, StatisticsProgressContext& context) {
  return run_statistics(path, block_frames, step_frames, pulses_per_revolution, integration_floor, &context);
}

Result<std::string> read_avd_block_statistics_json(const std::string& path, std::uint64_t block_frames,
                                                   std::uint64_t step_frames, std::uint32_t pulses_per_revolution,
                                                   double integration_floor, StatisticsProgressContext& context) {
  JsonWriter text;
  KORVANE_TRY_VOID(
      run_statistics(path, block_frames, step_frames, pulses_per_revolution, integration_floor, &context, &text));
  return text.take();
}

Result<BlockStatisticsTable> read_block_statistics(const std::string& path, std::uint64_t block_frames,
                                                   std::uint64_t step_frames, std::uint32_t pulses_per_revolution) {
  return run_statistics(path, block_frames, step_frames, pulses_per_revolution, std::nullopt, nullptr);
}

SignalStatistics compute_signal_statistics(std::span<const float> samples) { return statistics_of(samples); }
SignalStatistics compute_signal_statistics(std::span<const double> samples) { return statistics_of(samples); }

std::pair<std::optional<double>, double> average_block_rpm(std::span<const RpmInterval> intervals, std::size_t& cursor,
                                                           double t0, double t1) {
  while (cursor < intervals.size() && t0 >= intervals[cursor].end) ++cursor;
  double covered = 0.0, weighted = 0.0;
  for (std::size_t i = cursor; i < intervals.size() && intervals[i].start < t1; ++i) {
    const double overlap = std::max(std::min(intervals[i].end, t1) - std::max(intervals[i].start, t0), 0.0);
    covered += overlap;
    weighted += overlap * intervals[i].rpm;
  }
  const double coverage = std::clamp(covered / (t1 - t0), 0.0, 1.0);
  std::optional<double> rpm;
  if (covered > 0.0 && coverage >= 0.5) rpm = weighted / covered;
  return {rpm, coverage};
}

std::string statistics_progress_json(std::uint64_t completed, std::uint64_t total) {
  JsonWriter w(48);
  w.begin_object().field("completed", completed).field("total", total).end_object();
  return w.take();
}

Result<void> report_statistics_progress(StatisticsProgressContext& context, std::uint64_t completed,
                                        std::uint64_t total) {
  if (is_cancelled(context.cancel)) return fail("Statistics cancelled");
  if (completed != 0 && completed != total && context.throttle.too_soon()) return {};
  KORVANE_TRY_VOID(context.send(statistics_progress_json(completed, total)));
  context.throttle.mark_sent();
  return {};
}

void write_json(JsonWriter& w, const BlockStatisticsTable& t) {
  write_table_head(w, t);
  for (const BlockStatisticsRow& r : t.rows) {
    write_row_head(w, r);
    write_row_lists(w, r);
    w.end_object();
  }
  w.end_array();
  w.end_object();
}

std::string block_statistics_table_json(const BlockStatisticsTable& table) {
  JsonWriter w(256 + table.rows.size() * 1024);
  write_json(w, table);
  return w.take();
}

}  // namespace korvane::recorder
