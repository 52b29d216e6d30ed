#include "core/text_file.h"

#include <unistd.h>

#include <cstring>

#include "core/text.h"

namespace korvane {

const char* const kNotTextError = "stream did not contain text (a NUL byte)";
const char* const kNotUtf8Error = "stream did not contain valid UTF-8";

std::string long_line_error() {
  return "stream contained a line longer than " + std::to_string(kMaxTextLineBytes) + " bytes";
}

Result<void> check_no_nul(std::string_view bytes) {
  if (std::memchr(bytes.data(), '\0', bytes.size())) return fail(kNotTextError);
  return {};
}

Result<void> check_no_hole(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return {};
  // The end of the file counts as the first hole of a file without any; a file system that
  // knows no holes says so. The search moves the file's position, which is put back.
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  const off_t hole = ::lseek(fd, 0, SEEK_HOLE);
  if (at >= 0) ::lseek(fd, at, SEEK_SET);
  if (hole >= 0 && hole < st.st_size) return fail(kNotTextError);
  return {};
}

namespace {

// Whether `s` is valid UTF-8 but for a sequence at its end that is cut short.
bool valid_utf8_start(std::string_view s) {
  std::size_t lead = s.size();
  while (lead > 0 && s.size() - lead < 4 && (static_cast<unsigned char>(s[lead - 1]) & 0xC0) == 0x80) --lead;
  if (lead > 0) {
    const auto b = static_cast<unsigned char>(s[lead - 1]);
    const std::size_t wants = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    if (s.size() - (lead - 1) < wants) s = s.substr(0, lead - 1);
  }
  return is_valid_utf8(s);
}

}  // namespace

Result<std::string> read_text_start(const ReadFile& file) {
  KORVANE_TRY_VOID(check_no_hole(file.fd()));
  std::string start(static_cast<std::size_t>(std::min<std::uint64_t>(file.size(), kTextStartBytes)), '\0');
  KORVANE_TRY(const std::size_t got, file.read_at(0, start.data(), start.size()));
  start.resize(got);
  KORVANE_TRY_VOID(check_no_nul(start));
  if (got < file.size() ? !valid_utf8_start(start) : !is_valid_utf8(start)) return fail(kNotUtf8Error);
  return start;
}

}  // namespace korvane
