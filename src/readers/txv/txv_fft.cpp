#include "readers/txv/txv_fft.h"

#include "readers/legacy_795m_fft.h"
#include "readers/txv/txv_merge.h"

namespace korvane::readers::txv {

Result<Measurement> read_txv_fft(const std::string& path) {
  // A legacy 795M107B file shares the .fft extension; its own reader takes it.
  KORVANE_TRY(const bool legacy, probe_legacy_795m(path));
  if (legacy) return read_legacy_795m_fft(path);
  return read_txv_with_companions(path);
}

}  // namespace korvane::readers::txv
