/*
 * Recognises the columns of a submatrix that hold overall values and turns each into a VdcReading.
 * collect_vdc_readings asks vdc_measurement_quantity about each column, decodes the matching ones
 * through the shared read state and hands the floats to build_vdc_reading, which picks fixed
 * positions and scales them. Readings and warnings gather in that state in column order.
 */
#include "readers/ci/atfx_vdc.h"

#include <cmath>

#include "core/text.h"
#include "readers/ci/ci_channel_names.h"
#include "readers/ci/ci_parameters.h"

namespace korvane::readers::ci {
namespace {

// Shared empty map, so that parameters_of can return a reference even when the parameter set is
// not found.
const MetadataMap kNoParameters;

std::optional<double> finite_or_none(double v) {
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace

// The fixed indices reach 8 and are not checked here; collect_vdc_readings tests the length before
// it calls.
VdcReading build_vdc_reading(const std::string& name, std::span<const float> values, const MetadataMap& parameters,
                             const AtfxExternalComponent& component) {
  const auto v = [&](size_t i) { return static_cast<double>(values[i]); };
  VdcReading r;
  r.channelName = std::string(trim_unicode(name));
  const auto number = parse_ci_channel_number(r.channelName);
  // "Readings(Ch2)" gives "Y" and "Readings(Ch5)" gives "Ch5"; a name without a channel number
  // becomes the direction itself.
  if (!number)
    r.direction = r.channelName;
  else if (*number == 1)
    r.direction = "X";
  else if (*number == 2)
    r.direction = "Y";
  else if (*number == 3)
    r.direction = "Z";
  else
    r.direction = "Ch" + std::to_string(*number);

  r.accelerationOverallRms = finite_or_none(v(5) * 9.807);
  // Indices here count from 0, those in the "mapping" text from 1. A stored 0.001 g·s becomes
  // 9.807 mm/s.
  const double peak = v(8) * kGSecondsToMmPerS;
  r.velocityPeak = finite_or_none(peak);
  r.velocityPeakPeak = finite_or_none(2 * peak);
  r.velocityAverage = finite_or_none(v(2) * kGSecondsToMmPerS);
  const double overall = v(3) * kGSecondsToMmPerS;
  r.velocityOverallRms = finite_or_none(overall);
  r.velocityTrueRms = finite_or_none(v(4) * kGSecondsToMmPerS);
  // The unit factor cancels in this ratio; a zero, negative or non-finite overall value leaves the
  // crest factor unset.
  if (std::isfinite(peak) && std::isfinite(overall) && overall > 0) r.crestFactor = peak / overall;
  r.rawValues.assign(values.begin(), values.end());

  r.metadata["source"] = "CI VDC Readings";
  r.metadata["rawValueCount"] = std::to_string(values.size());
  write_dat_location_keys(component, r.metadata);
  r.metadata["mapping"] = "verified on CI VDC SIG0005: indices 3,4,5,6,9 (1-based)";
  copy_ci_parameters(parameters, r.metadata);
  return r;
}

namespace {

const MetadataMap& parameters_of(const AtfxMeasurementQuantity& mq, const AtfxDocument& doc) {
  const auto set = doc.parameter_sets.find(mq.ParameterSet);
  return set == doc.parameter_sets.end() ? kNoParameters : set->second;
}

}  // namespace

// The result points into doc, which must outlive it. Either mark is enough: a flag other than
// "true" does not rule out a quantity named "Readings(Ch1)".
const AtfxMeasurementQuantity* vdc_measurement_quantity(const AtfxLocalColumn& column, const AtfxDocument& doc) {
  const auto mq = doc.measurement_quantities.find(column.MeaQuantity);
  if (mq == doc.measurement_quantities.end()) return nullptr;
  const auto flag = find_ci_parameter(parameters_of(mq->second, doc), "_CI_VDC_Readings");
  const bool vdc = (flag && ascii_iequals(*flag, "true")) || ascii_istarts_with(mq->second.Name, "readings(");
  return vdc ? &mq->second : nullptr;
}

Result<bool> collect_vdc_readings(const std::vector<const AtfxLocalColumn*>& y_columns, AtfxReadState& state) {
  bool handled = false;
  for (const AtfxLocalColumn* column : y_columns) {
    const AtfxMeasurementQuantity* mq = vdc_measurement_quantity(*column, state.doc);
    if (!mq) continue;
    const MetadataMap& parameters = parameters_of(*mq, state.doc);
    const std::string& name = mq->Name;
    if (!column->component) {
      state.warnings.push_back("VDC Readings '" + name + "' has no external DAT component and was skipped.");
      continue;
    }
    KORVANE_TRY(const DatValues values,
                atfx_component_values(state, *column->component, "VDC Readings '" + name + "': "));
    // Set before the length test, so a decoded column that is too short still counts as handled,
    // while one without a component does not.
    handled = true;
    if (values.size() < 10) {
      state.warnings.push_back("VDC Readings '" + name + "' contains only " + std::to_string(values.size()) +
                               " values; expected at least 10.");
      continue;
    }
    state.readings.push_back(build_vdc_reading(name, values.values(), parameters, *column->component));
  }
  return handled;
}

}  // namespace korvane::readers::ci
