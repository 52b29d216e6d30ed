#include "readers/txv/txv_fft.h"

#include "readers/txv/txv_merge.h"

namespace korvane::readers::txv {

Result<std::optional<Measurement>> hand_off_legacy_795m(const std::string&) {
  // Wired to probe_legacy_795m / read_legacy_795m_fft once that reader is part of the build.
  return std::optional<Measurement>();
}

Result<Measurement> read_txv_fft(const std::string& path) {
  KORVANE_TRY(std::optional<Measurement> legacy, hand_off_legacy_795m(path));
  if (legacy) return *std::move(legacy);
  return read_txv_with_companions(path);
}

}  // namespace korvane::readers::txv
