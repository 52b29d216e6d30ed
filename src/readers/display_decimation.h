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
DecimatedSeries decimate_min_max_envelope(std::span<const float> samples, double x0, double dx,
                                          std::size_t max_points);

}  // namespace korvane::readers
