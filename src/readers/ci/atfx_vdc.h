// VDC readings of an ATFX file: Y columns marked by the parameter "_CI_VDC_Readings" or named
// "Readings(…)" hold a short vector of overall values of one channel; each becomes a VdcReading
// with acceleration in m/s² and velocities in mm/s. A submatrix with such a column gives readings only.
#pragma once

#include <span>
#include <vector>

#include "core/result.h"
#include "readers/ci/atfx_read_state.h"

namespace korvane::readers::ci {

// The measurement quantity of a VDC column (marked by its parameter set or its name), or none.
const AtfxMeasurementQuantity* vdc_measurement_quantity(const AtfxLocalColumn& column, const AtfxDocument& doc);

// Appends readings and warnings for the VDC columns among `y_columns`; true when at least one was
// handled. Fails (ending the read) when a DAT file cannot be read or a column cannot be decoded.
Result<bool> collect_vdc_readings(const std::vector<const AtfxLocalColumn*>& y_columns, AtfxReadState& state);

// The reading of one VDC column from its decoded values (at least 10).
VdcReading build_vdc_reading(const std::string& name, std::span<const float> values, const MetadataMap& parameters,
                             const AtfxExternalComponent& component);

}  // namespace korvane::readers::ci
