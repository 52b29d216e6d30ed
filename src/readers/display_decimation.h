// Display decimation: reduces an evenly spaced float32 series to at most maxPoints points by a
// min-max envelope (each bucket keeps its smallest and largest sample, in index order).
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace korvane::readers {

struct DecimatedSeries {
  std::vector<double> x;
  std::vector<double> y;
  std::optional<std::string> note;  // "min-max envelope, {n} -> {kept} points" when reduced
};

// Sample i lies at x = i × dx + x0.
DecimatedSeries decimate_min_max_envelope(std::span<const float> samples, double x0, double dx, std::size_t max_points);

// The same decimation of a series of `count` samples handed over in pieces, in order, so that the
// whole series need never be held: add() every piece, then finish() once.
class MinMaxEnvelope {
 public:
  MinMaxEnvelope(std::size_t count, double x0, double dx, std::size_t max_points);
  void add(std::span<const float> samples);
  DecimatedSeries finish();

 private:
  void push(std::size_t i, float s);

  std::size_t count_;
  double x0_, dx_;
  std::size_t width_;  // samples in one bucket; 0: every sample is a point
  std::size_t next_ = 0;
  std::size_t bucket_ = 0;  // the index of the current bucket's first sample
  std::size_t min_i_ = 0, max_i_ = 0;
  float lo_ = 0, hi_ = 0;  // the samples at min_i_ and max_i_
  DecimatedSeries out_;
};

}  // namespace korvane::readers
