// Seeds for fft_csv_fuzz: spectrum files with headers, both delimiters, CR LF and odd lines.
#include <fstream>
#include <string>

#include "fixtures/rucd_csv_writer.h"

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  const std::string texts[] = {
      "Frequency;Amplitude\n10;0.5\n20;0,25\n",
      "f,a\r\n1,2\r\n3,4, 5\r\nnan,inf\r\n",
      "\xEF\xBB\xBF"
      "1e3,.5\n-2.,+1E-3\n\n  \t\n",
      korvane::testing::rucd_csv_text({2, 3, ',', true, "\n"}),
  };
  int i = 0;
  for (const std::string& t : texts) {
    std::ofstream(std::string(argv[1]) + "/seed" + std::to_string(i++), std::ios::binary) << t;
  }
  return 0;
}
