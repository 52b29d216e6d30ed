/*
 * Builds time and RPM channels from evenly spaced samples. Both kinds share the identity, sampling
 * and location metadata; between those steps the RPM branch copies the samples, while the time
 * branch computes the RMS, reduces the series and converts its unit. Any kind other than "rpm"
 * takes the time branch.
 */
#include "readers/ci/ci_waveform.h"

#include "readers/ci/ci_parameters.h"
#include "readers/display_decimation.h"

namespace korvane::readers::ci {

CiMeasurementChannel build_ci_equidistant_channel(std::size_t channel_count, const std::string& name,
                                                  std::string_view kind, std::span<const float> values, double x_start,
                                                  double x_step, const std::string& x_unit, const std::string& y_unit,
                                                  std::optional<double> sample_rate, const MetadataMap& parameters,
                                                  const AtfxExternalComponent& component) {
  const bool rpm = kind == "rpm";
  CiMeasurementChannel ch;
  ch.id = "ci-" + std::to_string(channel_count + 1);
  ch.name = name;
  ch.dataType = std::string(kind);
  ch.xUnit = x_unit.empty() ? "s" : x_unit;
  ch.amplitudeType = "Unknown";
  // Derived from the spacing, so x_step must not be zero: 0.001 gives 1000. The sample_rate
  // argument only reaches the metadata, as ciSamplingRate.
  ch.sampleRate = 1.0 / x_step;
  MetadataMap& md = ch.metadata;

  std::optional<std::string> reduction;
  if (rpm) {
    ch.yUnit = y_unit;
    ch.x.resize(values.size());
    ch.y.resize(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
      // Leaves out x_start, which is kept as atfxXStartRaw below.
      ch.x[i] = static_cast<double>(i) * x_step;
      ch.y[i] = static_cast<double>(values[i]);
    }
    ch.description = "Crystal Instruments RPM trend";
  } else {
    const bool gs = is_g_seconds_unit(y_unit);
    const double m = gs ? kGSecondsToMmPerS : 1.0;
    ch.yUnit = gs ? "mm/s" : y_unit;
    // Taken from the full series before the reduction, because an envelope favours extremes and
    // would distort the RMS. Without a finite sample it stays unset.
    if (const auto rms = finite_rms(values)) ch.storedRms = m * *rms;
    DecimatedSeries series = decimate_min_max_envelope(values, x_start, x_step, kCiDisplayPoints);
    ch.x = std::move(series.x);
    ch.y = std::move(series.y);
    // Scaling after the reduction touches only the points shown; a positive factor does not change
    // which samples are minima or maxima.
    if (gs)
      for (double& y : ch.y) y *= m;
    reduction = std::move(series.note);
    ch.description = "Crystal Instruments equidistant time waveform";
    if (gs) md["unitConversion"] = y_unit + " -> mm/s (x" + format_trimmed_number(kGSecondsToMmPerS) + ")";
  }

  md["dX"] = format_trimmed_number(x_step);
  md["storedUnit"] = y_unit;
  md["fullSampleCount"] = std::to_string(values.size());
  // Counted after the series has been moved into the channel, so it gives the reduced size for a
  // time waveform.
  md["displayPointCount"] = std::to_string(ch.x.size());
  write_dat_location_keys(component, md);
  if (reduction) md["displayReduction"] = *reduction;
  md["effectiveSampleRate"] = format_trimmed_number(1.0 / x_step);
  if (sample_rate) md["ciSamplingRate"] = format_trimmed_number(*sample_rate);
  if (rpm) {
    md["atfxXStartRaw"] = format_trimmed_number(x_start);
    md["displayXStart"] = "0";
  }
  copy_ci_parameters(parameters, md);
  return ch;
}

}  // namespace korvane::readers::ci
