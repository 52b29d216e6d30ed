// The plain spectrum text reader (.csv or .txt): one spectral line per text line, frequency in the
// first field and amplitude in the second (";" separates the fields when the line has one, else
// ","). Lines that do not give two numbers are passed over; only a file that cannot be opened or
// read, or is no text (core/text_file.h: a line that is not UTF-8, a NUL byte, a line longer
// than any spectrum file has), fails.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/file_read.h"
#include "core/json_writer.h"
#include "core/line_reader.h"
#include "core/result.h"

namespace korvane::readers {

struct FftCsvPoint {
  double frequency = 0;
  double amplitude = 0;
};

struct FftCsvSpectrum {
  std::vector<FftCsvPoint> data;  // in file order
};

Result<FftCsvSpectrum> read_fft_csv(const std::string& path);

// The points of a file one at a time, in file order, holding one line: for a reader that keeps
// less than all of them. The failures are read_fft_csv's.
class FftCsvPoints {
 public:
  static Result<FftCsvPoints> open(const std::string& path);
  // The next point; false at the end of the file or when the read fails (see status()).
  bool next(FftCsvPoint& point);
  // The read's failure, once next() has returned false.
  Result<void> status() const;
  // The file's size when it was opened.
  std::uint64_t file_size() const { return file_.size(); }

 private:
  explicit FftCsvPoints(ReadFile file);
  ReadFile file_;
  LineReader lines_;
};

// {"data":[{"frequency":…,"amplitude":…},…]}, non-finite values as null.
void write_json(JsonWriter& w, const FftCsvSpectrum& spectrum);
std::string fft_csv_spectrum_json(const FftCsvSpectrum& spectrum);

}  // namespace korvane::readers
