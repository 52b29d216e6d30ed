/*
 * Decodes the parameter buffer at fixed offsets, unpacks the date and time words and turns stored
 * codes into text. Decoding itself judges nothing: values are copied as found, and it is left to
 * the header tests, the date check and the table lookups to reject or label those out of range.
 */
#include "readers/txv/txv_layout.h"

#include "core/number_format.h"

namespace korvane::readers::txv {

// Offsets count from the start of the parameter buffer, not of the file. The last read, deviceCrc
// at 0xEC, ends at 0xEE = 238, exactly the required length.
TxvParameters decode_txv_parameters(std::span<const std::uint8_t> p, ByteOrder order) {
  TxvParameters t;
  for (std::size_t k = 0; k < 3; ++k) {
    t.storedRms[k] = read_f32(p, 0x00 + 4 * k, order);
    t.storedPeakToPeak[k] = read_f32(p, 0x0C + 4 * k, order);
    t.window[k] = p[0x36 + k];
    t.msrfunc[k] = p[0x3A + k];
    t.amplitudeMode[k] = p[0x46 + k];
    t.hpfCode[k] = p[0x4C + k];
    t.sensitivity[k] = read_f32(p, 0x5A + 4 * k, order);
  }
  t.dF = read_f32(p, 0x18, order);
  t.mappingMarker = read_u16(p, 0x2C, order);
  t.physicalChannel = {read_u16(p, 0x2E, order), read_u16(p, 0x30, order)};
  t.LPFw = read_u16(p, 0x34, order);
  t.pwr2 = p[0x39];
  t.configuration = {p[0x3D], p[0x3E]};
  t.trigger = p[0x3F];
  t.averaging = p[0x40];
  t.averageExponent = p[0x41];
  t.pulsesPerRevolution = p[0x42];
  t.date = read_u16(p, 0x56, ByteOrder::little);
  t.time = read_u16(p, 0x58, ByteOrder::little);
  t.serialNumber = read_u32(p, 0xE2, order);
  t.vendor = p[0xEA];
  t.revision = p[0xEB];
  t.deviceCrc = read_u16(p, 0xEC, order);
  return t;
}

namespace {

// The hour straddles both words: its top bit is bit 0 of d and its low four bits lead t. For d =
// 0x6163 and t = 0x27AD this gives 2024-05-17 18:30:45.
struct PackedDateTime {
  unsigned year, month, day, hour, minute, second;
  explicit PackedDateTime(std::uint16_t d, std::uint16_t t)
      : year(2000u + (d >> 10)),
        month((d >> 6) & 15u),
        day((d >> 1) & 31u),
        hour(((d & 1u) << 4) | (static_cast<unsigned>(t) >> 12)),
        minute((t >> 6) & 63u),
        second(t & 63u) {}
  // The day needs no upper test because its five bits cannot exceed 31.
  bool valid() const { return month >= 1 && month <= 12 && day >= 1 && hour <= 23 && minute <= 59 && second <= 59; }
};

}  // namespace

bool is_packed_date_time(std::uint16_t d, std::uint16_t t) { return PackedDateTime(d, t).valid(); }

std::optional<std::string> decode_packed_date_time(std::uint16_t d, std::uint16_t t) {
  const PackedDateTime p(d, t);
  if (!p.valid()) return std::nullopt;
  // The names bind by position, so they must follow the member order of PackedDateTime.
  const auto [year, month, day, hour, minute, second] = p;
  std::string s = format_padded(year, 4);
  s += '-';
  s += format_padded(month, 2);
  s += '-';
  s += format_padded(day, 2);
  s += ' ';
  s += format_padded(hour, 2);
  s += ':';
  s += format_padded(minute, 2);
  s += ':';
  s += format_padded(second, 2);
  return s;
}

namespace {
template <std::size_t N>
std::string_view table_text(const std::string_view (&texts)[N], std::uint8_t code) {
  return code < N ? texts[code] : std::string_view("Unknown");
}
constexpr std::string_view kWindows[] = {"Rectangular", "Hanning"};
constexpr std::string_view kFunctions[] = {"Time waveform", "FFT"};
constexpr std::string_view kTriggers[] = {"Free run", "Internal", "External"};
constexpr std::string_view kAveraging[] = {"Off", "Time linear", "Time exponential", "Frequency linear",
                                           "Frequency exponential"};
constexpr std::string_view kLetters[] = {"A", "V", "S", "E"};
// Indexed by the same mode as kLetters, so the two tables must keep the same order.
constexpr std::string_view kUnits[] = {"m/s²", "mm/s", "µm", ""};
}  // namespace

std::string_view window_text(std::uint8_t code) { return table_text(kWindows, code); }
std::string_view measurement_function_text(std::uint8_t code) { return table_text(kFunctions, code); }
std::string_view trigger_text(std::uint8_t code) { return table_text(kTriggers, code); }
std::string_view averaging_text(std::uint8_t code) { return table_text(kAveraging, code); }
std::string_view amplitude_letter(std::uint8_t mode) { return table_text(kLetters, mode); }
// An unlisted mode gives an empty unit here, where table_text would return "Unknown" as if it were
// one.
std::string_view amplitude_unit(std::uint8_t mode) { return mode < 4 ? kUnits[mode] : std::string_view(); }

}  // namespace korvane::readers::txv
