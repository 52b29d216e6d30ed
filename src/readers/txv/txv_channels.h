// TXV channel building: `build_txv_channel` turns one data buffer into a MeasurementChannel (an FFT
// spectrum, a float32 time waveform or a legacy int16 time waveform), with its identity, units,
// description and metadata; waveforms are reduced for display to at most 20,000 points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/result.h"
#include "readers/measurement.h"
#include "readers/txv/txv_layout.h"

namespace korvane::readers::txv {

inline constexpr std::size_t kDisplayPoints = 20000;

struct TxvBufferRef {
  std::size_t start = 0;  // position of the buffer in `bytes`
  std::size_t size = 0;
  std::size_t slot = 0;  // 0 for data buffer 1, 1 for data buffer 2
};

// `bytes` holds the buffer whole; the parameters are those the header scan accepted. Warnings are
// appended to `warnings`; on failure nothing has been appended.
Result<MeasurementChannel> build_txv_channel(std::span<const std::uint8_t> bytes, const TxvParameters& params,
                                             ByteOrder order, std::uint16_t linesFFT,
                                             std::vector<std::string>& warnings, const TxvBufferRef& buffer);

}  // namespace korvane::readers::txv
