#include "core/json_writer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "core/number_format.h"
#include "core/text.h"

namespace korvane {

namespace {

char* put(char* p, std::string_view s) {
  std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

// A number as value() writes it: at most 24 bytes.
char* put_number(char* p, double v) {
  if (std::isfinite(v)) return std::to_chars(p, p + JsonWriter::kNumberBound - 1, v).ptr;
  return put(p, "null");
}

// Text at least this long has its pages made present side by side.
constexpr std::size_t kPopulateBytes = std::size_t{4} << 20;
constexpr std::size_t kMaxRowValues = 8;
// Rows are formatted side by side in parts of at least this many numbers (a millisecond or so of
// formatting each), at most this many parts to an array.
constexpr std::size_t kNumbersPerPart = std::size_t{1} << 14;
constexpr std::size_t kMaxParts = 64;
// Bytes claimed at a time when rows are written into the writer's own buffer.
constexpr std::size_t kClaimBytes = 16 * 1024;

// Makes the pages of [data, data + bytes) present, for a range that is about to be written whole:
// several threads populating their own slices fault the pages in side by side. Advice only.
void populate(char* data, std::size_t bytes) {
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(page - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
}

// Helpers every long array gets, for tests; below 0, as many as cores are idle.
std::atomic<int> g_helpers_for_tests{-1};

// Cores with nothing to run at this moment, by the kernel's count of runnable tasks (this thread
// among them); none when that count cannot be read.
unsigned idle_cores() {
  char text[256];
  const int fd = ::open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return 0;
  text[n] = '\0';
  const char* slash = std::strchr(text, '/');  // "0.52 0.58 0.59 3/467 12345": runnable/all tasks
  if (!slash) return 0;
  const char* number = slash;
  while (number > text && number[-1] >= '0' && number[-1] <= '9') --number;
  unsigned runnable = 0;
  if (std::from_chars(number, slash, runnable).ec != std::errc()) return 0;
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > runnable ? cores - runnable : 0;
}

// The threads that format long arrays with the thread that writes them, as many as there are idle
// cores when an array begins: on a busy machine a second formatting pass would only cost, so the
// writing thread works alone. It takes parts like its helpers do and waits only for parts a helper
// has begun, never for a helper that has not been given a core. One array at a time.
class FormatTeam {
 public:
  static FormatTeam& shared() {
    static FormatTeam team(std::min(std::thread::hardware_concurrency(), kMaxThreads));
    return team;
  }

  // The team for one array: its helpers, none when another writer has the team or no core is idle.
  class Lease {
   public:
    explicit Lease(FormatTeam& team) : team_(team), alone_(team.busy_, std::try_to_lock) {
      if (!alone_ || team.helpers_.empty()) return;
      const int forced = g_helpers_for_tests.load();
      helpers_ = std::min(forced >= 0 ? static_cast<unsigned>(forced) : idle_cores(),
                          static_cast<unsigned>(team.helpers_.size()));
    }
    unsigned helpers() const { return helpers_; }
    // Runs part(k) for every k < parts.
    template <typename Part>
    void run(std::size_t parts, const Part& part) const {
      if (helpers_ == 0) {
        for (std::size_t k = 0; k < parts; ++k) part(k);
        return;
      }
      team_.run(parts, part, helpers_);
    }

   private:
    FormatTeam& team_;
    std::unique_lock<std::mutex> alone_;
    unsigned helpers_ = 0;
  };

  ~FormatTeam() {
    {
      std::lock_guard l(m_);
      stop_ = true;
    }
    wake_.notify_all();
  }

 private:
  static constexpr unsigned kMaxThreads = 8;

  struct Job {
    Job(std::size_t n, unsigned helpers, void (*f)(const void*, std::size_t), const void* p)
        : parts(n), run(f), part(p), seats(static_cast<int>(helpers)) {}
    const std::size_t parts;
    void (*const run)(const void*, std::size_t);
    const void* const part;
    std::atomic<std::size_t> next{0}, done{0};
    std::atomic<int> seats;  // helpers still to join
  };

  explicit FormatTeam(unsigned threads) {
    for (unsigned i = 1; i < threads; ++i) {
      try {
        helpers_.emplace_back([this] { help(); });
      } catch (const std::exception&) {
        break;  // fewer helpers
      }
    }
  }

  template <typename Part>
  void run(std::size_t parts, const Part& part, unsigned helpers) {
    // A helper that comes late keeps the job alive but finds no part left: `part` is called only
    // for parts taken before the last one is done.
    const auto job = std::make_shared<Job>(
        parts, helpers, [](const void* p, std::size_t k) { (*static_cast<const Part*>(p))(k); }, &part);
    {
      std::lock_guard l(m_);
      job_ = job;
    }
    wake_.notify_all();
    take_parts(*job);
    std::unique_lock l(m_);
    finished_.wait(l, [&] { return job->done == parts; });
    job_.reset();
  }

  // Takes parts until none is left; true when this thread finished the job's last part.
  static bool take_parts(Job& job) {
    bool last = false;
    for (std::size_t k; (k = job.next.fetch_add(1)) < job.parts;) {
      job.run(job.part, k);
      last = job.done.fetch_add(1) + 1 == job.parts;
    }
    return last;
  }

  void help() {
    std::unique_lock l(m_);
    std::shared_ptr<Job> seen;
    for (;;) {
      wake_.wait(l, [&] { return stop_ || (job_ && job_ != seen); });
      if (stop_) return;
      seen = job_;
      l.unlock();
      const bool last = seen->seats.fetch_sub(1) > 0 && take_parts(*seen);
      l.lock();
      if (last) finished_.notify_all();
    }
  }

  std::mutex busy_;  // held by the lease of the writer whose array the team formats
  std::mutex m_;
  std::condition_variable wake_, finished_;
  std::shared_ptr<Job> job_;  // the open job, under m_
  bool stop_ = false;
  std::vector<std::jthread> helpers_;  // last: joined first
};

}  // namespace

JsonWriter& JsonWriter::begin_object() {
  separate();
  out_ += '{';
  need_comma_ = false;
  return *this;
}

JsonWriter& JsonWriter::end_object() {
  out_ += '}';
  need_comma_ = true;
  return *this;
}

JsonWriter& JsonWriter::begin_array() {
  separate();
  out_ += '[';
  need_comma_ = false;
  return *this;
}

JsonWriter& JsonWriter::end_array() {
  out_ += ']';
  need_comma_ = true;
  return *this;
}

JsonWriter& JsonWriter::key(std::string_view k) {
  separate();
  append_json_string(out_, k);
  out_ += ':';
  need_comma_ = false;
  return *this;
}

JsonWriter& JsonWriter::null() {
  separate();
  out_ += "null";
  need_comma_ = true;
  return *this;
}

JsonWriter& JsonWriter::value(double v) {
  separate();
  if (std::isfinite(v)) {
    append_json_number(out_, v);
  } else {
    out_ += "null";
  }
  need_comma_ = true;
  return *this;
}

JsonWriter& JsonWriter::value(std::string_view s) {
  separate();
  append_json_string(out_, s);
  need_comma_ = true;
  return *this;
}

JsonWriter& JsonWriter::boolean(bool v) {
  separate();
  out_ += v ? "true" : "false";
  need_comma_ = true;
  return *this;
}

JsonWriter& JsonWriter::u64(std::uint64_t v) {
  separate();
  append_u64(out_, v);
  need_comma_ = true;
  return *this;
}

JsonWriter& JsonWriter::i64(std::int64_t v) {
  separate();
  append_i64(out_, v);
  need_comma_ = true;
  return *this;
}

JsonWriter& JsonWriter::raw(std::string_view json) {
  separate();
  out_ += json;
  need_comma_ = true;
  return *this;
}

struct JsonWriter::RowSource {
  RowShape shape;
  RowFill fill;
  const void* source;

  // Writes rows [first, end) at `p`, each but the array's first after a comma; returns the end.
  char* write(char* p, std::size_t first, std::size_t end) const {
    double v[kMaxRowValues];
    for (std::size_t i = first; i < end; ++i) {
      if (i) *p++ = ',';
      fill(source, i, v);
      p = put(p, shape.pieces[0]);
      for (std::size_t k = 0; k < shape.values; ++k) {
        p = put_number(p, v[k]);
        p = put(p, shape.pieces[k + 1]);
      }
    }
    return p;
  }
};

void JsonWriter::append_rows(const RowSource& source, std::size_t first, std::size_t end) {
  const std::size_t per_row = source.shape.bound();
  const std::size_t rows_per_claim = std::max<std::size_t>(1, kClaimBytes / per_row);
  for (std::size_t i = first; i < end;) {
    const std::size_t stop = std::min(end, i + rows_per_claim);
    const std::size_t at = out_.size();
    const std::size_t n = (stop - i) * per_row;
    // Grows as std::string does (at least doubling) when the writer was sized too small.
    if (out_.capacity() - at < n) out_.reserve(std::max(at + n, 2 * out_.capacity()));
    out_.resize(at + n);
    char* p = source.write(out_.data() + at, i, stop);
    out_.resize(static_cast<std::size_t>(p - out_.data()));
    i = stop;
  }
}

JsonWriter& JsonWriter::rows(std::size_t count, RowShape shape, RowFill fill, const void* source) {
  separate();
  out_ += '[';
  const RowSource rows_of{shape, fill, source};
  const std::size_t parts = std::min(count * shape.values / kNumbersPerPart, kMaxParts);
  const auto team = parts > 1 ? std::optional<FormatTeam::Lease>(FormatTeam::shared()) : std::nullopt;
  if (!team || team->helpers() == 0) {
    append_rows(rows_of, 0, count);
  } else {
    // Formatted twice, side by side in parts: once to learn each part's length, once into its
    // place, so that the text is written straight into the buffer, which grows to its final size
    // once, its pages made present by every part at the same time.
    const auto first_row = [&](std::size_t k) { return count * k / parts; };
    std::vector<std::size_t> offset(parts + 1, 0);
    team->run(parts, [&](std::size_t k) {
      char scratch[kClaimBytes];
      const std::size_t per_claim = std::max<std::size_t>(1, kClaimBytes / shape.bound());
      std::size_t bytes = 0;
      for (std::size_t i = first_row(k), end = first_row(k + 1); i < end; i += per_claim)
        bytes += static_cast<std::size_t>(rows_of.write(scratch, i, std::min(end, i + per_claim)) - scratch);
      offset[k + 1] = bytes;
    });
    for (std::size_t k = 0; k < parts; ++k) offset[k + 1] += offset[k];
    const std::size_t at = out_.size();
    if (out_.capacity() - at < offset[parts]) out_.reserve(std::max(at + offset[parts], 2 * out_.capacity()));
    if (offset[parts] >= kPopulateBytes)
      team->run(parts, [&](std::size_t k) { populate(out_.data() + at + offset[k], offset[k + 1] - offset[k]); });
    out_.resize(at + offset[parts]);
    team->run(parts, [&](std::size_t k) { rows_of.write(out_.data() + at + offset[k], first_row(k), first_row(k + 1)); });
  }
  out_ += ']';
  need_comma_ = true;
  return *this;
}

void JsonWriter::set_helpers_for_tests(std::optional<unsigned> helpers) {
  g_helpers_for_tests = helpers ? static_cast<int>(*helpers) : -1;
}

JsonWriter& JsonWriter::number_array(std::span<const double> values) {
  static constexpr std::string_view kBare[] = {"", ""};
  const RowFill fill = [](const void* source, std::size_t i, double* out) {
    *out = (*static_cast<const std::span<const double>*>(source))[i];
  };
  return rows(values.size(), RowShape{1, kBare}, fill, &values);
}

JsonWriter& JsonWriter::number_array(std::vector<double>&& values) {
  number_array(std::span<const double>(values));
  std::vector<double>().swap(values);
  return *this;
}

JsonWriter& JsonWriter::string_array(std::span<const std::string> values) {
  begin_array();
  for (const auto& s : values) value(s);
  return end_array();
}

JsonWriter& JsonWriter::string_map(const std::map<std::string, std::string>& m) {
  begin_object();
  for (const auto& [k, v] : m) field(k, v);
  return end_object();
}

std::size_t JsonWriter::string_array_bound(std::span<const std::string> values) {
  std::size_t n = 3;
  for (const std::string& s : values) n += string_bound(s);
  return n;
}

std::size_t JsonWriter::string_map_bound(const std::map<std::string, std::string>& m) {
  std::size_t n = 3;
  for (const auto& [k, v] : m) n += string_bound(k) + string_bound(v);
  return n;
}

void append_json_string(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    // Copy the longest run that needs no escaping and is plain ASCII.
    size_t j = i;
    while (j < n) {
      const unsigned char c = static_cast<unsigned char>(s[j]);
      if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) break;
      ++j;
    }
    out.append(s.data() + i, j - i);
    i = j;
    if (i >= n) break;
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      const size_t len = utf8_sequence_length(s, i);
      if (len == 0) {
        out += "\xEF\xBF\xBD";  // U+FFFD for a byte that starts no valid sequence
        ++i;
      } else {
        out.append(s.data() + i, len);
        i += len;
      }
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    ++i;
  }
  out += '"';
}

}  // namespace korvane
