/*
 * Samples pass through a small state machine that holds one open bucket at a time, and the
 * one-call function feeds its whole span through it, so a series gives the same points whole or in
 * pieces. The open bucket's extremes live in members between add() calls. A bucket is written only
 * once its last sample has come, so the pieces must total exactly the count given to the
 * constructor.
 */
#include "readers/display_decimation.h"

#include <algorithm>
#include <string>
#include <utility>

namespace korvane::readers {

DecimatedSeries decimate_min_max_envelope(std::span<const float> samples, double x0, double dx,
                                          std::size_t max_points) {
  MinMaxEnvelope envelope(samples.size(), x0, dx, max_points);
  envelope.add(samples);
  return envelope.finish();
}

MinMaxEnvelope::MinMaxEnvelope(std::size_t count, double x0, double dx, std::size_t max_points)
    : count_(count), x0_(x0), dx_(dx), width_(0) {
  if (count <= max_points || max_points < 4) {
    out_.x.reserve(count);
    out_.y.reserve(count);
    return;
  }
  // A bucket gives at most two points, so the width is rounded up to allow no more than `half`
  // buckets: 11 samples for 4 points give width 6, hence buckets of 6 and 5.
  const std::size_t half = max_points / 2;
  width_ = count / half + (count % half != 0 ? 1 : 0);  // count > max_points, so width_ >= 1
  out_.x.reserve(max_points);
  out_.y.reserve(max_points);
}

void MinMaxEnvelope::push(std::size_t i, float s) {
  out_.x.push_back(static_cast<double>(i) * dx_ + x0_);
  out_.y.push_back(static_cast<double>(s));
}

void MinMaxEnvelope::add(std::span<const float> samples) {
  if (width_ == 0) {
    for (const float s : samples) push(next_++, s);
    return;
  }
  std::size_t k = 0;
  while (k < samples.size()) {
    // A bucket's first sample is its minimum and maximum so far (a NaN one stays both: no
    // comparison with it holds).
    if (next_ == bucket_) {
      lo_ = hi_ = samples[k++];
      min_i_ = max_i_ = next_++;
    }
    const std::size_t end = std::min(count_, bucket_ + width_);
    const std::size_t take = std::min(end - next_, samples.size() - k);
    // Strictly smaller or larger only, so that the earliest sample wins ties.
    for (std::size_t j = 0; j < take; ++j) {
      const float s = samples[k + j];
      if (lo_ > s) {
        lo_ = s;
        min_i_ = next_ + j;
      }
      if (s > hi_) {
        hi_ = s;
        max_i_ = next_ + j;
      }
    }
    k += take;
    next_ += take;
    if (next_ == end) {
      // A bucket whose samples are all equal has one index for both extremes and gives a single
      // point.
      if (min_i_ <= max_i_) {
        push(min_i_, lo_);
        if (max_i_ != min_i_) push(max_i_, hi_);
      } else {
        push(max_i_, hi_);
        push(min_i_, lo_);
      }
      bucket_ = end;
    }
  }
}

DecimatedSeries MinMaxEnvelope::finish() {
  if (width_ != 0)
    out_.note = "min-max envelope, " + std::to_string(count_) + " -> " + std::to_string(out_.x.size()) + " points";
  return std::move(out_);
}

}  // namespace korvane::readers
