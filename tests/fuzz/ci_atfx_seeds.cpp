// Seeds for ci_atfx_fuzz: ATFX documents written by the fixture writer.
#include <fstream>
#include <string>

#include "fixtures/ci_fixtures.h"

using namespace korvane::testing;

// Expects the corpus folder as its only argument and leaves two seeds there, one from the fixture
// writer and one typed out below.
int main(int argc, char** argv) {
  if (argc < 2) return 1;
  CiFixture f;
  CiSubmatrix sm;
  CiSignal s;
  s.name = "APS(Ch1)";
  s.nvh_type = "Autopower Spectrum";
  s.unit = "g^2";
  s.quantity = "Acceleration";
  s.parameters = {{"window type", "Hanning"}, {"amplitude scaling", "RMS"}};
  s.values = {1, 2, 3};
  sm.signals = {s};
  f.submatrices = {sm};
  f.layout = DatLayout::Interleaved;
  std::ofstream(std::string(argv[1]) + "/measurement") << ci_fixture_files("m", f).atfx;
  // Typed by hand to pack several XML and number forms into one small document: prefixed and plain
  // element names, an entity beside CDATA, a comment inside an Id, and floats such as .5, 1e-3 and
  // inf.
  std::ofstream(std::string(argv[1]) + "/elements")
      << "<a xmlns:ods='urn:x'><ods:NVHUnit><Id> 1 </Id><Name>g &amp; <![CDATA[x]]></Name></ods:NVHUnit>"
         "<NVHLocalColumn><Id><!--c-->2</Id><GenerationParameters>0 .5 1e-3 "
         "inf</GenerationParameters></NVHLocalColumn></a>";
  return 0;
}
