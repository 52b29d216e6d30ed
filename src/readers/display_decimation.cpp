#include "readers/display_decimation.h"

#include <algorithm>
#include <string>

namespace korvane::readers {

DecimatedSeries decimate_min_max_envelope(std::span<const float> samples, double x0, double dx,
                                          std::size_t max_points) {
  DecimatedSeries out;
  const std::size_t n = samples.size();
  const auto x_of = [&](std::size_t i) { return static_cast<double>(i) * dx + x0; };
  if (n <= max_points || max_points < 4) {
    out.x.reserve(n);
    out.y.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      out.x.push_back(x_of(i));
      out.y.push_back(static_cast<double>(samples[i]));
    }
    return out;
  }
  const std::size_t half = max_points / 2;
  const std::size_t w = n / half + (n % half != 0 ? 1 : 0);  // n > max_points, so w >= 1
  out.x.reserve(max_points);
  out.y.reserve(max_points);
  const auto push = [&](std::size_t i) {
    out.x.push_back(x_of(i));
    out.y.push_back(static_cast<double>(samples[i]));
  };
  for (std::size_t t = 0; t < n; t += w) {
    const std::size_t end = std::min(n, t + w);
    std::size_t min_i = t, max_i = t;
    float lo = samples[t], hi = samples[t];
    if (t + 1 < end) {
      const float a = samples[t], b = samples[t + 1];
      if (a > b) min_i = t + 1;
      if (b > a) max_i = t + 1;
      lo = b < a ? b : a;
      hi = b > a ? b : a;
      for (std::size_t i = t + 2; i < end; ++i) {
        const float s = samples[i];
        if (lo > s) min_i = i;
        if (s > hi) max_i = i;
        if (s < lo) lo = s;
        if (s > hi) hi = s;
      }
    }
    const std::size_t first = std::min(min_i, max_i), second = std::max(min_i, max_i);
    push(first);
    if (second != first) push(second);
  }
  out.note = "min-max envelope, " + std::to_string(n) + " -> " + std::to_string(out.x.size()) + " points";
  return out;
}

}  // namespace korvane::readers
