// Reading JSON text without building a tree: where one value ends (its syntax checked on the
// way), the top-level members of an object as views of their text, and an array of byte values
// decoded straight into its bytes. For request lines and argument bodies whose size is in one
// big array, such as a saved file's content.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace korvane {

// The end of the JSON value that begins at `text[at]`, or none when no well-formed value begins
// there (or it nests deeper than `max_depth`; then `*too_deep`, when given, is set). Strings are
// checked for their escapes and for control characters, not for valid UTF-8. With `well_formed`
// (the text is known to be well-formed JSON, as an earlier scan found it), runs of numbers in
// arrays are passed over without their grammar followed; the nesting is still counted.
std::optional<std::size_t> scan_json_value(std::string_view text, std::size_t at, std::size_t max_depth,
                                           bool* too_deep = nullptr, bool well_formed = false);

struct JsonMember {
  std::string_view key;    // between the quotes, escapes as written
  std::string_view value;  // the value's text
  // The values of an array that decode_json_byte_array reads, when it was decoded on the way.
  std::optional<std::vector<std::uint8_t>> bytes;
};

struct JsonObjectScan {
  enum class Status {
    object,      // exactly one well-formed object, white space around it allowed
    not_object,  // the text does not begin with an object
    malformed,   // the object is not well-formed; `members` holds those before the fault
    too_deep,    // the object nests deeper than the scan's depth; `members` holds those before
    trailing,    // a well-formed object with more text after it
  };
  Status status = Status::not_object;
  std::vector<JsonMember> members;  // in the order written
};

// Member values that are arrays of at least `byte_arrays_from` characters are decoded as byte
// arrays on the way when they are such (into their member's `bytes`), so that their text is read
// once. `well_formed` as for scan_json_value.
JsonObjectScan scan_json_object(std::string_view text, std::size_t max_depth, std::size_t byte_arrays_from = SIZE_MAX,
                                bool well_formed = false);

// The values of a JSON array written as integers from 0 to 255 in plain digits (and white
// space), or none when the array holds anything else.
std::optional<std::vector<std::uint8_t>> decode_json_byte_array(std::string_view array);
// The values of a JSON array whose elements are all numbers within the double range (each the
// double nearest to it, "-0" a negative zero, an integer as a float of its value) or null (NaN),
// or none when the array holds anything else, is not well-formed or does not fit in memory. A
// long array is read in pieces side by side.
std::optional<std::vector<double>> decode_json_number_array(std::string_view array);
// The first number of the well-formed JSON text `json` that is too large for an f64 (beyond
// ±1.7976931348623157e308, as 1e400 is; a number too small for one reads as 0), or none.
std::optional<std::string_view> first_number_beyond_f64(std::string_view json);

// The text of the first element of the well-formed JSON array `array` that is no integer from 0
// to 255 in plain digits; none when every element is one.
std::optional<std::string_view> first_non_byte_element(std::string_view array, std::size_t max_depth);

}  // namespace korvane
