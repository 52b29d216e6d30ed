// The pass over a request body's number tokens before simdjson reads it. simdjson takes "-0" as
// the integer 0 and refuses integers beyond the 64-bit range; the command interface reads both
// as floats. The pass gives each such token a ".0" and copies everything else, strings included,
// unchanged.
#pragma once

#include <string>
#include <string_view>

namespace korvane {

// Writes `in` with "-0" and the integers beyond 64 bits rewritten into `out`; returns false when
// nothing changed (`out` then holds a copy).
bool normalize_numbers(std::string_view in, std::string& out);

// Whether `text` may hold a "-0" number token (not the tail of an exponent such as "1e-05" nor
// the start of "-0.5" or "-01"): only then is the rewrite worth doing before the first parse.
bool may_hold_negative_zero(std::string_view text);

}  // namespace korvane
