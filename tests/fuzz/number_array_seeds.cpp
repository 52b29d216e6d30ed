// Seeds for number_array_fuzz: elements of arrays of numbers, in every form and at the range's
// edges, and some that are refused.
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  const std::string texts[] = {
      "1.5, -0, 0e0, 1E+2,null,7",
      "2.2250738585072011e-308,4.9e-324,2.4703282292062327e-324,1e-400",
      "1.7976931348623157e308,1.7976931348623158e308,1e309",
      "9007199254740993,18446744073709551616,-9223372036854775809,123456789012345678901234567890",
      "0.1000000000000000055511151231257827021181583404541015625, 3.14159265358979323846264338327950288",
      " \r\n0.5\t,\n-1.25 ",
      "01,1.,.5,+1,1e,-,NaN,true",
  };
  int i = 0;
  for (const std::string& t : texts) {
    std::ofstream(std::string(argv[1]) + "/seed" + std::to_string(i++), std::ios::binary) << t;
  }
  return 0;
}
