// ATFX signal assembly: read_atfx_file reads an ATFX document and turns each submatrix into
// channels (autopower spectra, time waveforms, RPM trends) or VDC readings, decoding the values
// from the DAT files, then drops windowed blocks that duplicate plain ones and completes the
// metadata. A column listed again in a submatrix makes its signal again; a file whose columns
// would make more signals or reply points than any recording has is refused before a DAT file is
// read (a column whose value count overflows, or whose value type is unknown, has no points to
// count: the assembly ends with its own message when it comes to it).
#pragma once

#include <cstdint>
#include <string>

#include "core/result.h"
#include "readers/ci/atfx_document.h"
#include "readers/ci/ci_records.h"

namespace korvane::readers::ci {

// Far beyond any recording: the signals (channels and VDC readings) of one file, and the points
// of their replies (a time waveform counts the points it shows).
inline constexpr std::uint64_t kMaxAtfxSignals = 4096;
inline constexpr std::uint64_t kMaxAtfxPoints = 50'000'000;

// `format` is "atfx" or "rec", written into the result.
Result<CiMeasurement> read_atfx_file(const std::string& path, const std::string& format);
// The assembly part of read_atfx_file, from a document already read.
Result<CiMeasurement> assemble_atfx_measurement(const std::string& path, const std::string& format,
                                                const AtfxDocument& doc);

}  // namespace korvane::readers::ci
