// The operating system's description of an error: "{strerror text} (os error {errno})".
#pragma once

#include <string>

namespace korvane {

std::string os_error_text(int errnum);
// The description of the current errno.
std::string last_os_error();

}  // namespace korvane
