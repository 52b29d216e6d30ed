#include "core/os_error.h"

#include <cerrno>
#include <cstring>

#include "core/number_format.h"

namespace korvane {

std::string os_error_text(int errnum) {
  char buf[256];
  // The GNU variant returns a pointer that may or may not be buf.
  const char* text = strerror_r(errnum, buf, sizeof buf);
  std::string out = text ? text : "Unknown error";
  out += " (os error ";
  append_i64(out, errnum);
  out += ')';
  return out;
}

std::string last_os_error() { return os_error_text(errno); }

}  // namespace korvane
