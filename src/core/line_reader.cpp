#include "core/line_reader.h"

#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/memory_budget.h"
#include "core/os_error.h"
#include "core/text.h"
#include "core/text_file.h"

namespace korvane {
namespace {

std::string_view strip_line_end(std::string_view s) {
  if (!s.empty() && s.back() == '\n') s.remove_suffix(1);
  if (!s.empty() && s.back() == '\r') s.remove_suffix(1);
  return s;
}

}  // namespace

LineReader::LineReader(int fd, std::size_t buffer_size, LineBytes bytes)
    : fd_(fd), buf_(buffer_size == 0 ? 1 : buffer_size), text_(bytes == LineBytes::text) {
  if (!text_) return;
  if (auto hole = check_no_hole(fd_); !hole.ok()) error_ = hole.error();
}

bool LineReader::refill() {
  pos_ = 0;
  len_ = 0;
  for (;;) {
    const ssize_t r = ::read(fd_, buf_.data(), buf_.size());
    if (r < 0) {
      if (errno == EINTR) continue;
      error_ = last_os_error();
      return false;
    }
    if (r == 0) {
      eof_ = true;
      return false;
    }
    len_ = static_cast<std::size_t>(r);
    if (text_) {
      if (auto text = check_no_nul(std::string_view(buf_.data(), len_)); !text.ok()) {
        error_ = text.error();
        return false;
      }
    }
    return true;
  }
}

bool LineReader::next(std::string_view& line) {
  if (!next_line(line)) return false;
  if (!text_) return true;
  if (line.size() > kMaxTextLineBytes) {
    error_ = long_line_error();
    return false;
  }
  if (!is_valid_utf8(line)) {
    error_ = kNotUtf8Error;
    return false;
  }
  return true;
}

bool LineReader::carry(const char* bytes, std::size_t n) {
  const std::size_t need = carry_.size() + n;
  // A line of text is refused once it has grown past the longest one (with its line end).
  if (text_ && need > kMaxTextLineBytes + 2) {
    error_ = long_line_error();
    return false;
  }
  if (need > carry_.capacity()) {
    // Grow as a string would, but never past what fits in memory; a line that does not fit
    // fails the read.
    std::uint64_t grown = std::max<std::uint64_t>(need, 2 * std::uint64_t{carry_.capacity()});
    if (!check_fits_in_memory(grown).ok()) {
      // The last growth: up to all that fits, so that the line never grows by small steps.
      grown = memory_budget();
      if (grown < need) {
        error_ = os_error_text(EFBIG);
        return false;
      }
    }
    carry_.reserve(static_cast<std::size_t>(grown));  // exactly that much, unlike a string's reserve
  }
  carry_.insert(carry_.end(), bytes, bytes + n);
  return true;
}

bool LineReader::next_line(std::string_view& line) {
  if (failed()) return false;
  carry_.clear();
  for (;;) {
    if (pos_ == len_) {
      if (eof_ || failed() || !refill()) {
        if (failed() || carry_.empty()) return false;
        line = strip_line_end(std::string_view(carry_.data(), carry_.size()));
        return true;
      }
    }
    const char* start = buf_.data() + pos_;
    const std::size_t avail = len_ - pos_;
    const void* lf = std::memchr(start, '\n', avail);
    if (lf) {
      const std::size_t n = static_cast<std::size_t>(static_cast<const char*>(lf) - start) + 1;
      pos_ += n;
      if (carry_.empty()) {
        line = strip_line_end(std::string_view(start, n));
      } else {
        if (!carry(start, n)) return false;
        line = strip_line_end(std::string_view(carry_.data(), carry_.size()));
      }
      return true;
    }
    if (!carry(start, avail)) return false;
    pos_ = len_;
  }
}

}  // namespace korvane
