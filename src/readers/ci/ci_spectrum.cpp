/*
 * Builds a spectrum channel from decoded values. It first decides whether the values are powers
 * and which unit lies under the square, since the point values, the unit, the comparison quantity
 * and the overall RMS depend on that. The RMS is then taken from the stored powers, not from the
 * converted points.
 */
#include "readers/ci/ci_spectrum.h"

#include <cmath>

#include "core/text.h"
#include "readers/ci/ci_parameters.h"

namespace korvane::readers::ci {
namespace {

// max(v, 0) with NaN as 0.
double positive(float v) { return v > 0 ? static_cast<double>(v) : 0.0; }

}  // namespace

std::uint64_t ci_analysis_lines(std::uint64_t n) {
  // Split into whole blocks of 256 and a rest so that n * 225 cannot overflow; the result is the
  // same floor. For n = 1000: 3 * 225 + 232 * 225 / 256 = 675 + 203 = 878.
  std::uint64_t lines = (n / 256) * 225 + (n % 256) * 225 / 256;
  if (lines == 0) lines = 1;
  // Comes after the minimum of 1, so an empty spectrum gives 0 lines.
  if (lines > n) lines = n;
  return lines;
}

double ci_positive_power_sum(std::span<const float> values, std::uint64_t lines) {
  double sum = 0;
  const size_t end = std::min<std::uint64_t>(lines, values.size());
  for (size_t i = 0; i < end; ++i) sum += positive(values[i]);
  return sum;
}

CiMeasurementChannel build_ci_aps_channel(std::size_t channel_count, const std::string& name,
                                          const std::optional<std::string>& quantity_name,
                                          std::span<const float> values, double x_start, double x_step,
                                          const std::string& x_unit, const std::string& y_unit,
                                          std::optional<double> sample_rate, const MetadataMap& parameters,
                                          const AtfxExternalComponent& component, std::vector<std::string>& warnings) {
  const std::string spectrum_format = find_ci_parameter(parameters, "spectrum format").value_or("");
  const auto scaling = find_ci_parameter(parameters, "amplitude scaling");
  std::string amplitude_type = "Unknown";
  if (scaling && ascii_iequals(*scaling, "peak"))
    amplitude_type = "Peak";
  else if (scaling && ascii_iequals(*scaling, "rms"))
    amplitude_type = "RMS";

  const std::string_view trimmed_unit = trim_unicode(y_unit);
  // Either sign is enough: the parameter, or a unit that ends in "^2".
  const bool power =
      ascii_iequals(spectrum_format, "power") || (trimmed_unit.size() > 1 && trimmed_unit.ends_with("^2"));
  std::string base_unit;
  if (!power) {
    base_unit = y_unit;
  } else if (trimmed_unit.starts_with("(") && trimmed_unit.size() >= 4 && trimmed_unit.ends_with(")^2")) {
    // Drops "(" and ")^2", four characters: "(mm/s)^2" becomes "mm/s". Tested before the plain
    // "^2" case, which would match too and leave the parentheses.
    base_unit = std::string(trimmed_unit.substr(1, trimmed_unit.size() - 4));
  } else if (trimmed_unit.ends_with("^2")) {
    base_unit = std::string(trimmed_unit.substr(0, trimmed_unit.size() - 2));
  } else {
    base_unit = std::string(trimmed_unit);
  }
  const bool gs = is_g_seconds_unit(base_unit);
  // Applied after the square root, so a power of 4 (g·s)^2 becomes 2 * 9807 = 19614 mm/s.
  const double k = gs ? kGSecondsToMmPerS : 1.0;

  CiMeasurementChannel ch;
  ch.id = "ci-" + std::to_string(channel_count + 1);
  ch.name = name;
  ch.dataType = "spectrum";
  const size_t n = values.size();
  ch.x.resize(n);
  ch.y.resize(n);
  for (size_t i = 0; i < n; ++i) {
    ch.x[i] = static_cast<double>(i) * x_step + x_start;
    // Negative and NaN powers become 0 before the root; values that are not powers keep their sign
    // and NaN.
    ch.y[i] = power ? std::sqrt(positive(values[i])) * k : static_cast<double>(values[i]) * k;
  }
  ch.xUnit = x_unit.empty() ? "Hz" : x_unit;
  ch.yUnit = gs ? "mm/s" : base_unit;
  ch.amplitudeType = amplitude_type;
  ch.sampleRate = sample_rate;
  ch.description = "Crystal Instruments APS / Autopower Spectrum";

  MetadataMap& md = ch.metadata;
  md["dF"] = format_trimmed_number(x_step);
  md["storedUnit"] = y_unit;
  md["measurementQuantityName"] = name;
  if (quantity_name) {
    std::string_view q = trim_unicode(*quantity_name);
    if (!q.empty()) {
      md["atfxQuantityName"] = std::string(q);
      bool write = true;
      // For a power spectrum "velocity^2n" is reduced to "velocity" and written as "Velocity", so
      // it matches amplitude data of the same quantity. A name that is nothing but the suffix
      // writes no key.
      if (power) {
        if (ascii_iends_with(q, "^2n"))
          q.remove_suffix(3);
        else if (q.ends_with("^2"))
          q.remove_suffix(2);
        q = trim_unicode(q);
        write = !q.empty();
      }
      if (write) {
        std::string quantity(q);
        if (ascii_iequals(q, "velocity"))
          quantity = "Velocity";
        else if (ascii_iequals(q, "acceleration"))
          quantity = "Acceleration";
        else if (ascii_iequals(q, "displacement"))
          quantity = "Displacement";
        md["comparisonQuantity"] = quantity;
      }
    }
  }
  if (gs) md["unitConversion"] = base_unit + " -> mm/s (x" + format_trimmed_number(kGSecondsToMmPerS) + ")";
  md["spectrumFormat"] = spectrum_format;
  write_dat_location_keys(component, md);
  md["storedPointCount"] = std::to_string(n);
  copy_ci_parameters(parameters, md);

  // Only here are the stored values squared RMS amplitudes, which can be summed directly.
  if (power && amplitude_type == "RMS") {
    const std::uint64_t lines = ci_analysis_lines(n);
    const auto window = find_ci_parameter(parameters, "window type");
    std::optional<double> enbw;
    if (window && (ascii_iequals(*window, "hann") || ascii_iequals(*window, "hanning")))
      enbw = 1.5;
    else if (window && (ascii_iequals(*window, "rectangular") || ascii_iequals(*window, "uniform")))
      enbw = 1.0;
    if (enbw) {
      const double sum = ci_positive_power_sum(values, lines);
      // The sum is in stored units, hence k outside the root. With a Hann window, powers adding up
      // to 6 give k * sqrt(6 / 1.5) = 2k.
      ch.storedRms = k * std::sqrt(sum / *enbw);
      md["analysisLines"] = std::to_string(lines);
      // Step times line count, without x_start: 1024 points at 0.5 Hz have 900 lines and give 450.
      md["analysisMaxHz"] = format_trimmed_number(x_step * static_cast<double>(lines));
      md["overallRmsSource"] = "calculated from CI Power spectrum";
      md["analysisLinesRule"] = "derived: storedPoints * 225 / 256";
    } else {
      const std::string shown = window && !window->empty() ? *window : "unknown";
      // The channel is still returned, with storedRms unset.
      warnings.push_back("APS '" + name + "' uses window '" + shown +
                         "'; Overall RMS was not calculated because its ENBW is not verified yet.");
    }
  }
  return ch;
}

}  // namespace korvane::readers::ci
