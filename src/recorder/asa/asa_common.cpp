/*
 * Writes unsigned 64-bit numbers as one JSON array, in span order.
 */
#include "recorder/asa/asa_common.h"

namespace korvane::asa {

void write_u64_array(JsonWriter& w, std::span<const std::uint64_t> values) {
  w.begin_array();
  for (std::uint64_t v : values) w.u64(v);
  w.end_array();
}

}  // namespace korvane::asa
