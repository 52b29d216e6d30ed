// Sequential line reading from an open file descriptor through a fixed buffer, holding one line
// at a time: a line ends at a line feed and loses it and then one carriage return; the last line
// needs no line feed, and an empty remainder after the last line feed is no line. Works on pipes
// and FIFOs as well as regular files (plain read(2), no seeking). A reader of text stops at what
// is no text (core/text_file.h): a line that is not valid UTF-8, a NUL byte anywhere (a hole in
// the file, found before the first read), a line longer than kMaxTextLineBytes; so it never holds
// more than such a line. Any other line too long to fit in memory stops reading with the os
// error EFBIG.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

enum class LineBytes { any, text };

class LineReader {
 public:
  // Does not own `fd`.
  explicit LineReader(int fd, std::size_t buffer_size = 8192, LineBytes bytes = LineBytes::any);

  // Sets `line` to the next line (valid until the next call) and returns true, or returns false
  // at the end of the file or on a read error or invalid line (then `failed()` is true and
  // `error()` tells why).
  bool next(std::string_view& line);
  bool failed() const { return !error_.empty(); }

  // For a caller that reads the complete lines among them where they stand: the bytes after the
  // last line handed out that the buffer already holds (none once the read has failed). They are
  // checked as next() checks them on a refill (no NUL byte in a reader of text), not yet line by
  // line. consume(n) passes over the first n of them, which end just after a line feed; next()
  // goes on after them.
  std::string_view buffered() const {
    return failed() ? std::string_view() : std::string_view(buf_.data() + pos_, len_ - pos_);
  }
  void consume(std::size_t n) { pos_ += n; }
  const std::string& error() const { return error_; }

 private:
  bool refill();
  bool next_line(std::string_view& line);
  // Adds to the line that spans refills; false (with the error) when it would not fit in memory.
  bool carry(const char* bytes, std::size_t n);

  int fd_;
  std::vector<char> buf_;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  bool eof_ = false;
  bool text_;
  std::vector<char> carry_;  // a line that spans buffer refills
  std::string error_;
};

}  // namespace korvane
