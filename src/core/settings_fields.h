// The description of a settings record for the wire: its fields in declared order, each a JSON
// key and a member, and the record written as an object of its fields in that order. The
// decoding from a request's arguments is core/json_args.h's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

#include "core/json_writer.h"

namespace korvane {

// One field of a settings record.
template <class S>
struct SettingsField {
  using Member = std::variant<double S::*, std::uint64_t S::*, std::uint32_t S::*, std::uint16_t S::*,
                              std::uint8_t S::*, bool S::*>;
  std::string_view name;
  Member member;
  // The expected-type word of an unsigned field when it differs from its width ("usize").
  std::string_view type_name = {};
};

// Writes a settings record as an object of its fields in declared order.
template <class S, size_t N>
void write_settings(JsonWriter& w, const S& s, const SettingsField<S> (&fields)[N]) {
  w.begin_object();
  for (const auto& f : fields) {
    w.key(f.name);
    std::visit([&](auto member) { w.value(s.*member); }, f.member);
  }
  w.end_object();
}

}  // namespace korvane
