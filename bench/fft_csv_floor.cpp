// The floor of the read_fft_csv benchmark: a plain reader of a two-column spectrum text on one
// thread, over the file mapped into memory, with std::from_chars (correctly rounded, a
// fast_float-class parser in GCC 12). Each line's fields are split at ";" when the line has one,
// else at ","; a line whose first two fields are not both numbers is passed over. The points go
// into a growing vector; the program prints their count and the sum of their values.
//   fft_csv_floor FILE
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

struct Point {
  double frequency;
  double amplitude;
};

// The number that fills [begin, end) exactly, or false.
bool number(const char* begin, const char* end, double& v) {
  const auto r = std::from_chars(begin, end, v);
  return r.ec == std::errc() && r.ptr == end;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fft_csv_floor FILE\n");
    return 2;
  }
  const int fd = ::open(argv[1], O_RDONLY);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  const auto size = static_cast<std::size_t>(st.st_size);
  const char* text = size ? static_cast<const char*>(::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0)) : "";
  if (text == MAP_FAILED) {
    std::perror("mmap");
    return 1;
  }
  ::madvise(const_cast<char*>(text), size, MADV_SEQUENTIAL);

  std::vector<Point> points;
  const char* p = text;
  const char* const end = text + size;
  while (p < end) {
    const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    if (!eol) eol = end;
    const char* line_end = eol > p && eol[-1] == '\r' ? eol - 1 : eol;
    const auto length = static_cast<std::size_t>(line_end - p);
    const char delimiter = std::memchr(p, ';', length) ? ';' : ',';
    const char* first = static_cast<const char*>(std::memchr(p, delimiter, length));
    if (first) {
      const char* second =
          static_cast<const char*>(std::memchr(first + 1, delimiter, static_cast<std::size_t>(line_end - first - 1)));
      if (!second) second = line_end;
      Point point;
      if (number(p, first, point.frequency) && number(first + 1, second, point.amplitude)) points.push_back(point);
    }
    p = eol + 1;
  }

  double sum = 0;
  for (const Point& point : points) sum += point.frequency + point.amplitude;
  std::printf("%zu points, sum %.17g\n", points.size(), sum);
  return 0;
}
