// What makes a file's bytes no text for the text readers (the CSV tables, the ATFX XML), found as
// they are read, from the first bytes on and in constant memory: a NUL byte (binary data; a hole
// in a file reads as NUL bytes), bytes that are not UTF-8, a line longer than any table has. The
// failures are the I/O error descriptions that the readers put into their read messages.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/file_read.h"
#include "core/result.h"

namespace korvane {

// A text line longer than this (line end not counted) ends the read.
inline constexpr std::size_t kMaxTextLineBytes = std::size_t{1} << 20;
// How much of a file read whole as text is looked at before the rest is read.
inline constexpr std::size_t kTextStartBytes = std::size_t{64} << 10;

extern const char* const kNotTextError;  // "stream did not contain text (a NUL byte)"
extern const char* const kNotUtf8Error;  // "stream did not contain valid UTF-8"
// "stream contained a line longer than 1048576 bytes"
std::string long_line_error();

// Fails with kNotTextError when `bytes` hold a NUL byte.
Result<void> check_no_nul(std::string_view bytes);
// Fails with kNotTextError when the open file holds a hole (anything but a regular file has none).
Result<void> check_no_hole(int fd);
// The first kTextStartBytes of a regular file that is then read whole as text, when they can be
// text: no hole anywhere in the file, no NUL byte, valid UTF-8 (a sequence that the end of these
// bytes cuts short counts while the file goes on past them).
Result<std::string> read_text_start(const ReadFile& file);

}  // namespace korvane
