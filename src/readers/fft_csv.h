// The plain spectrum text reader (.csv or .txt): one spectral line per text line, frequency in the
// first field and amplitude in the second (";" separates the fields when the line has one, else
// ","). Lines that do not give two numbers are passed over; only a file that cannot be opened or
// read (or a line that is not UTF-8) fails.
#pragma once

#include <string>
#include <vector>

#include "core/json_writer.h"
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

// {"data":[{"frequency":…,"amplitude":…},…]}, non-finite values as null.
void write_json(JsonWriter& w, const FftCsvSpectrum& spectrum);
std::string fft_csv_spectrum_json(const FftCsvSpectrum& spectrum);

}  // namespace korvane::readers
