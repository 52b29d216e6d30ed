// `read_txv_fft`: the reader behind the command of the same name. A legacy 795M107B file goes to
// its own reader; any other file is read with its companion files merged.
#pragma once

#include <string>

#include "core/result.h"
#include "readers/measurement.h"

namespace korvane::readers::txv {

Result<Measurement> read_txv_fft(const std::string& path);

}  // namespace korvane::readers::txv
