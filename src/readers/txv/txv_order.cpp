/*
 * Sorts the channels of a measurement and lists their physical numbers, with both reading the
 * number through `channel_physical_number`, so a channel without a usable one is treated alike in
 * each.
 */
#include "readers/txv/txv_order.h"

#include <algorithm>

#include "core/number_parse.h"

namespace korvane::readers::txv {

std::optional<std::uint64_t> channel_physical_number(const MeasurementChannel& c) {
  const auto it = c.metadata.find("physicalChannel");
  if (it == c.metadata.end()) return std::nullopt;
  const auto v = parse_unsigned_decimal(it->second);
  if (!v || *v == 0) return std::nullopt;
  return v;
}

namespace {
// Time ranks before spectrum here, the reverse of `MeasurementOrderKey`, so the two rankings
// cannot be swapped.
int kind_rank(const std::string& data_type) {
  if (data_type == "time") return 0;
  if (data_type == "spectrum") return 1;
  return 2;
}
}  // namespace

std::weak_ordering compare_measurement_channels(const MeasurementChannel& a, const MeasurementChannel& b) {
  if (auto k = kind_rank(a.dataType) <=> kind_rank(b.dataType); k != 0) return k;
  const auto pa = channel_physical_number(a), pb = channel_physical_number(b);
  if (pa && pb) {
    if (auto k = *pa <=> *pb; k != 0) return k;
  } else if (pa || pb) {
    return pa ? std::weak_ordering::less : std::weak_ordering::greater;
  }
  // Reached when both numbers are equal or both absent. The comparison is by characters, so "10"
  // precedes "2".
  return std::string_view(a.id) <=> std::string_view(b.id);
}

void order_measurement_channels(std::vector<MeasurementChannel>& channels) {
  std::stable_sort(channels.begin(), channels.end(), [](const MeasurementChannel& a, const MeasurementChannel& b) {
    return compare_measurement_channels(a, b) < 0;
  });
}

std::vector<std::uint64_t> physical_channel_numbers(std::span<const MeasurementChannel> channels) {
  std::vector<std::uint64_t> out;
  for (const auto& c : channels)
    if (auto n = channel_physical_number(c)) out.push_back(*n);
  std::sort(out.begin(), out.end());
  // `std::unique` drops only equal neighbours, hence the sort first: 3, 1, 3 becomes 1, 3, 3, then
  // 1, 3.
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace korvane::readers::txv
