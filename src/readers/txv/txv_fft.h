// `read_txv_fft`: the reader behind the command of the same name. A legacy 795M107B file goes to
// its own reader; any other file is read with its companion files merged.
#pragma once

#include <optional>
#include <string>

#include "core/result.h"
#include "readers/measurement.h"

namespace korvane::readers::txv {

// The 795M107B hand-off, asked before anything else: a failure (the probe's or the legacy
// reader's) is the reply; a measurement is the reply; none means the file is no 795M107B file.
Result<std::optional<Measurement>> hand_off_legacy_795m(const std::string& path);

Result<Measurement> read_txv_fft(const std::string& path);

}  // namespace korvane::readers::txv
