// The Crystal Instruments reader entry: read_ci_record chooses by the file's extension between an
// ATFX file read directly, a REC file read through the ATFX and DAT files beside it, and a REC
// file read by the raw REC reader.
#pragma once

#include <string>

#include "core/result.h"
#include "readers/ci/ci_records.h"

namespace korvane::readers::ci {

Result<CiMeasurement> read_ci_record(const std::string& path);

}  // namespace korvane::readers::ci
