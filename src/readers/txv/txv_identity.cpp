/*
 * Derives the serial number and measurement time by which files of one measurement are matched,
 * either from a parsed measurement's metadata or from a file's first bytes. The byte probe walks
 * header positions as the full scan does, but it does not weigh buffer sizes; it demands narrower
 * code ranges, a nonzero serial number and a valid date instead.
 */
#include "readers/txv/txv_identity.h"

#include "core/file_read.h"
#include "core/number_parse.h"
#include "core/text.h"
#include "readers/txv/txv_header.h"
#include "readers/txv/txv_layout.h"

namespace korvane::readers::txv {

std::optional<ContentIdentity> read_content_identity(const Measurement& m) {
  const auto time = m.metadata.find("measurementTime");
  const auto serial = m.metadata.find("serialNumber");
  if (time == m.metadata.end() || serial == m.metadata.end()) return std::nullopt;
  const std::string_view trimmed = trim_unicode(time->second);
  const auto number = parse_unsigned_decimal(serial->second);
  // A value above UINT32_MAX is refused before the cast, which would otherwise wrap it into a
  // different serial number.
  if (trimmed.empty() || !number || *number == 0 || *number > UINT32_MAX) return std::nullopt;
  return ContentIdentity{std::string(trimmed), static_cast<std::uint32_t>(*number)};
}

namespace {

// The serial number and packed time of the best header candidate, the time not yet written out.
struct HeadIdentity {
  std::uint32_t serialNumber;
  std::uint16_t date, time;
  // The dereference relies on date and time having passed is_packed_date_time before they were
  // stored.
  std::string measurement_time() const { return *decode_packed_date_time(date, time); }
};

std::optional<HeadIdentity> best_head_identity(std::span<const std::uint8_t> head) {
  // for_each_header_candidate subtracts 248 from the unsigned length, so a shorter head would wrap
  // around and be read out of bounds.
  if (head.size() < kDataStart) return std::nullopt;
  std::optional<HeadIdentity> best;
  int best_score = -1;
  for_each_header_candidate(head.size(), [&](ByteOrder order, std::size_t j) {
    const std::uint16_t count = read_u16(head, j, order);
    if (count != 2 && count != 3) return;
    const TxvParameters p = decode_txv_parameters(head.subspan(j + kHeaderBytes, kParameterBytes), order);
    if (!plausible_parameters(p) || p.configuration[0] > 3 || p.configuration[1] > 3) return;
    for (std::uint8_t mode : p.amplitudeMode)
      if (mode > 3) return;
    if (p.serialNumber == 0) return;
    // Scores run from 20 to 38, so the first candidate to pass beats the initial -1. After that an
    // equal score keeps the earlier one, and a candidate with an invalid date cannot displace it.
    const int score = 20 + (read_u16(head, j + 2, order) == kStandardParameterField ? 8 : 0) +
                      (p.extended_mapping() ? 8 : 0) + (j == 0 ? 2 : 0);
    if (score <= best_score || !is_packed_date_time(p.date, p.time)) return;
    best = HeadIdentity{p.serialNumber, p.date, p.time};
    best_score = score;
  });
  return best;
}

}  // namespace

std::optional<ContentIdentity> companion_identity_from_head(std::span<const std::uint8_t> head) {
  const auto best = best_head_identity(head);
  if (!best) return std::nullopt;
  return ContentIdentity{best->measurement_time(), best->serialNumber};
}

bool head_shows_identity(std::span<const std::uint8_t> head, const ContentIdentity& identity) {
  const auto best = best_head_identity(head);
  return best && best->serialNumber == identity.serialNumber && best->measurement_time() == identity.measurementTime;
}

std::optional<ContentIdentity> probe_companion_identity(const std::string& path) {
  Result<ReadFile> f = ReadFile::open(path);
  if (!f.ok()) return std::nullopt;
  Result<std::vector<std::uint8_t>> head = f->read_prefix(kCompanionProbeBytes);
  if (!head.ok()) return std::nullopt;
  return companion_identity_from_head(*head);
}

}  // namespace korvane::readers::txv
