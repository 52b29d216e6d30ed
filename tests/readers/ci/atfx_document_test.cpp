/*
 * Feeds small ATFX documents to the reader, as text or as files on disk, and compares the parsed
 * records or the exact error text. Helpers wrap a body in a valid root element and unwrap the
 * result, so the record tests state just the elements they are about. The failure tests go through
 * real files instead, because encoding checks, size limits and the path in the message belong to
 * that route. Expected values are mostly whole maps, so an entry that should have been dropped
 * fails a test as surely as a missing one.
 */
#include "readers/ci/atfx_document.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/memory_budget.h"
#include "fixtures/temp_dir.h"

namespace korvane::readers::ci {
namespace {

std::string doc_text(const std::string& body) {
  return "<?xml version=\"1.0\"?>\n<atfx_file xmlns=\"http://www.asam.net/ODS/5.2.0/Schema\" "
         "xmlns:ods=\"urn:ods\">\n" +
         body + "</atfx_file>\n";
}

// A failed read is reported without ending the test, and an empty document is returned; a later
// at() on one of its maps then throws. The folder /m need not exist, since the text is passed in
// and the path only names it: its last part comes back as the atfxFile metadata.
AtfxDocument read_ok(const std::string& body) {
  auto r = read_atfx_document_text(doc_text(body), "/m/run.atfx");
  EXPECT_TRUE(r.ok()) << r.error();
  return r.ok() ? std::move(r).value() : AtfxDocument{};
}

TEST(AtfxDocument, ReadFailures) {
  testing::TempDir dir;
  const std::string good = doc_text("<NVHUnit><Id>1</Id><Name>g</Name></NVHUnit>");
  struct Case {
    std::string name;
    std::string bytes;
    std::string message;  // with {} for the path; empty: reads
  };
  // Columns count from 1 and point at the offending token. In the doctype case "<!DOCTYPE
  // atfx_file " takes 20 characters, so the bracket is at column 21; in the broken case 11 + 9
  // characters precede "</", which puts the mismatched name at column 23. The utf16 bytes are no
  // valid UTF-8 either, but the NUL is what gets reported. Their length of 6 is given because a
  // plain literal would end at the first NUL.
  const Case cases[] = {
      {"bom.atfx", "\xEF\xBB\xBF" + good, ""},
      {"bom2.atfx", "\xEF\xBB\xBF\xEF\xBB\xBF" + good, ""},
      {"utf16.atfx", std::string("\xFF\xFE<\0?\0", 6),
       "Could not read ATFX '{}': stream did not contain text (a NUL byte)"},
      {"bad_byte.atfx", doc_text("<NVHUnit><Id>\xC3</Id></NVHUnit>"),
       "Could not read ATFX '{}': stream did not contain valid UTF-8"},
      {"doctype.atfx", "<?xml version=\"1.0\"?>\n<!DOCTYPE atfx_file [<!ENTITY a \"b\">]>\n<atfx_file/>",
       "Invalid ATFX XML '{}': document type declaration is not allowed at line 2, column 21"},
      {"prefix.atfx", "<atfx_file><x:NVHUnit/></atfx_file>",
       "Invalid ATFX XML '{}': unbound prefix at line 1, column 12"},
      {"broken.atfx", "<atfx_file><NVHUnit></atfx_file>", "Invalid ATFX XML '{}': mismatched tag at line 1, column 23"},
      {"entity.atfx", "<atfx_file>&undefined;</atfx_file>",
       "Invalid ATFX XML '{}': undefined entity at line 1, column 12"},
      {"empty.atfx", "", "Invalid ATFX XML '{}': no element found at line 1, column 1"},
  };
  for (const Case& c : cases) {
    const std::string path = dir.write(c.name, c.bytes);
    const auto r = read_atfx_document(path);
    if (c.message.empty()) {
      ASSERT_TRUE(r.ok()) << c.name << ": " << r.error();
      EXPECT_EQ(r->units.at("1"), "g");
    } else {
      std::string expected = c.message;
      // Messages quote the full path, which is known only once the temporary file is written, so
      // the placeholder is filled in here.
      expected.replace(expected.find("{}"), 2, path);
      ASSERT_FALSE(r.ok()) << c.name;
      EXPECT_EQ(r.error(), expected);
    }
  }
}

// A file whose first bytes already show it is no XML document is refused before it is read whole
// (here whole would not fit in memory); one that starts well is read whole as before.
TEST(AtfxDocument, FirstBytesThatAreNoXmlAreRefusedBeforeTheFileIsRead) {
  testing::TempDir dir;
  // The filler is 2 MiB, twice the memory budget set below, so a file that contains it cannot be
  // held whole.
  const std::string filler(2u << 20, 'a');
  const std::string huge = dir.write("huge-start.atfx", "<?xml version=\"1.0\"?>\n<atfx_file>");
  // The size is 4 GiB, but the unwritten part of a sparse file takes next to no disk space and
  // reads as zero bytes. That is why the expected message for this file speaks of a NUL byte
  // although its start is good XML.
  ASSERT_FALSE(dir.sparse("huge-start.atfx", std::uint64_t{1} << 32).empty());
  struct Case {
    std::string path;
    std::string message;  // with {} for the path
  };
  const Case cases[] = {
      {dir.write("words.atfx", "measurement export\n" + filler),
       "Invalid ATFX XML '{}': syntax error at line 1, column 1"},
      {dir.write("late-root.atfx", "<?xml version=\"1.0\"?>\n<a></a><b>" + filler),
       "Invalid ATFX XML '{}': junk after document element at line 2, column 8"},
      {dir.write("binary.atfx", std::string("<atfx_file>\0", 12) + filler),
       "Could not read ATFX '{}': stream did not contain text (a NUL byte)"},
      {dir.write("latin1.atfx", "<atfx_file>\xE9" + filler),
       "Could not read ATFX '{}': stream did not contain valid UTF-8"},
      {huge, "Could not read ATFX '{}': stream did not contain text (a NUL byte)"},
      // Good as far as its start shows: read whole, which does not fit.
      {dir.write("good-start.atfx", "<atfx_file>" + filler), "Could not read ATFX '{}': File too large (os error 27)"},
  };
  // The budget is set after the files are written and covers the reads below. With 1 MiB a full
  // read of the good-start file fails with "File too large", so a different message from the
  // others shows that they were refused earlier.
  ScopedMemoryBudget budget(1u << 20);
  for (const Case& c : cases) {
    std::string expected = c.message;
    expected.replace(expected.find("{}"), 2, c.path);
    EXPECT_EQ(read_atfx_document(c.path).error(), expected);
  }
}

TEST(AtfxDocument, RecordsAndDefaults) {
  const AtfxDocument d = read_ok(R"(
    <ods:NVHUnit><Id>3</Id></ods:NVHUnit>
    <nvhunit><Id>4</Id><Name>ignored</Name></nvhunit>
    <NVHUnit><Id> 12 </Id><Name>m/s</Name></NVHUnit>
    <NVHUnit><Id/><Name>no id</Name></NVHUnit>
    <NVHUnit><Id><!-- c -->12</Id><Name>commented</Name></NVHUnit>
    <NVHUnit><Id>  </Id><Name>blank id</Name></NVHUnit>
    <NVHQuantity><Id>q1</Id><Name></Name></NVHQuantity>
    <NVHQuantity><Id>q2</Id><Name>Velocity</Name></NVHQuantity>
    <NVHParameter><ParameterSet>p</ParameterSet><Name>window type</Name></NVHParameter>
    <NVHParameter><ParameterSet>p</ParameterSet><Name> </Name><Value>x</Value></NVHParameter>
    <NVHParameter><ParameterSet>p</ParameterSet><Name>Window Type</Name><Value>Hanning </Value></NVHParameter>
    <NVHMeasurementQuantity><Id>mq</Id><Name>a &amp; <![CDATA[<b>]]></Name><Unit>12</Unit></NVHMeasurementQuantity>
    <NVHSubmatrix><Id>sm</Id><LocalColumns> c1
       c2&#x2003;c3 </LocalColumns></NVHSubmatrix>
    <NVHSubmatrix><Name>no columns</Name></NVHSubmatrix>
    <ods:NVHUnit><Id>3</Id><Name>replaced</Name></ods:NVHUnit>
  )");
  // Id " 12 " is trimmed to "12", and an Id of blanks gives the empty key. The lower-case nvhunit
  // leaves no entry for 4, so element names are matched by case. Id 3 ends up with the name from
  // its second record.
  EXPECT_EQ(d.units, (TextMap{{"3", "replaced"}, {"12", "m/s"}, {"", "blank id"}}));
  // q1 has an empty Name and therefore gets no entry.
  EXPECT_EQ(d.quantities, (TextMap{{"q2", "Velocity"}}));
  // Parameter names keep their case, so "window type" and "Window Type" are two entries. A missing
  // Value gives an empty text, a blank Name drops the parameter, and "Hanning " loses its trailing
  // blank.
  EXPECT_EQ(d.parameter_sets.at("p"), (MetadataMap{{"Window Type", "Hanning"}, {"window type", ""}}));
  const AtfxMeasurementQuantity& mq = d.measurement_quantities.at("mq");
  // Entity and CDATA pieces are joined into one text, and the markup inside CDATA stays literal.
  EXPECT_EQ(mq.Name, "a & <b>");
  EXPECT_EQ(mq.Unit, "12");
  EXPECT_EQ(mq.ParameterSet, "");
  ASSERT_EQ(d.submatrices.size(), 2u);
  // Column ids are split at any run of white space, here including a line break and the em space
  // U+2003.
  EXPECT_EQ(d.submatrices[0].LocalColumns, (std::vector<std::string>{"c1", "c2", "c3"}));
  // Unlike a column without an Id, a submatrix without one is kept, with an empty Id.
  EXPECT_EQ(d.submatrices[1].Id, "");
  EXPECT_TRUE(d.submatrices[1].LocalColumns.empty());
}

TEST(AtfxDocument, LocalColumns) {
  const auto column = [](const std::string& id, const std::string& inner) {
    return "<NVHLocalColumn><Id>" + id + "</Id>" + inner + "</NVHLocalColumn>";
  };
  // Builds a Values element with a single component; length is the text under test, and extra goes
  // in behind the offset.
  const auto values = [](const std::string& length, const std::string& extra = "") {
    return "<Values><component><identifier>f</identifier><datatype>ieeefloat4</datatype><length>" + length +
           "</length><inioffset>16</inioffset>" + extra + "</component></Values>";
  };
  // The "two" case cuts the 8 characters of "<Values>" off the second block, so both components
  // land in one Values element. The "big" length is 2^64, one more than 64 bits can hold.
  const AtfxDocument d =
      read_ok(column("gp",
                     "<GenerationParameters>0 0.5 abc 1e-3</GenerationParameters><Independent> 1 </Independent>"
                     "<SequenceRepresentation>IMPLICIT_LINEAR</SequenceRepresentation><axistype>XAxis</axistype>") +
              column("plus", values("+1024",
                                    "<blocksize>x</blocksize><valperblock>20</valperblock>"
                                    "<valoffsets>8 16 24</valoffsets>")) +
              column("neg", values("-1")) + column("inner", values("1 024")) + column("empty", values("")) +
              column("big", values("18446744073709551616")) +
              column("two", "<Values><component><length>1</length><inioffset>0</inioffset></component>" +
                                values("5").substr(8)) +
              column("t1", "<Independent>true</Independent>") + column("t2", "<Independent>01</Independent>") +
              "<NVHLocalColumn><Name>no id</Name></NVHLocalColumn>");
  // Ten columns are written; the one without an Id is not stored.
  EXPECT_EQ(d.local_columns.size(), 9u);
  const AtfxLocalColumn& gp = d.local_columns.at("gp");
  // The word "abc" is passed over and the numbers around it keep their order.
  EXPECT_EQ(gp.GenerationParameters, (std::vector<double>{0, 0.5, 0.001}));
  EXPECT_TRUE(gp.Independent);
  EXPECT_EQ(gp.SequenceRepresentation, "IMPLICIT_LINEAR");
  EXPECT_EQ(gp.axistype, "XAxis");
  EXPECT_FALSE(gp.component);
  const auto& plus = d.local_columns.at("plus").component;
  ASSERT_TRUE(plus);
  EXPECT_EQ(plus->identifier, "f");
  EXPECT_EQ(plus->length, 1024u);
  EXPECT_EQ(plus->inioffset, 16u);
  // A blocksize that is no number falls back to 0, whereas a bad length costs the whole component.
  // From a list of valoffsets the first, 8, is taken.
  EXPECT_EQ(plus->blocksize, 0u);
  EXPECT_EQ(plus->valperblock, 20u);
  EXPECT_EQ(plus->valoffsets, 8u);
  // The column itself stays in the map, so at() does not throw; just its component is left unset.
  for (const char* id : {"neg", "inner", "empty", "big", "two"}) EXPECT_FALSE(d.local_columns.at(id).component) << id;
  // Independent holds for the text "1" after trimming; neither "true" nor "01" counts.
  EXPECT_FALSE(d.local_columns.at("t1").Independent);
  EXPECT_FALSE(d.local_columns.at("t2").Independent);
}

TEST(AtfxDocument, FilesAndMetadata) {
  const AtfxDocument d = read_ok(R"(
    <documentation><exporter>EDM</exporter><exporter_version> 11.2 </exporter_version>
      <export_date_time>20240131</export_date_time><exported_by></exported_by></documentation>
    <documentation><exporter>second</exporter></documentation>
    <files><component><identifier>a</identifier><filename>a.dat</filename></component>
      <component><identifier>b</identifier><filename> </filename></component>
      <x><component><identifier>c</identifier><filename>c.dat</filename></component></x></files>
    <files><component><identifier>d</identifier><filename>d.dat</filename></component></files>
    <NVHMeasurement><Name>Run 7</Name><StartTime>20240131123045</StartTime><EndTime>later</EndTime>
      <EDMVersion>EDM 11</EDMVersion></NVHMeasurement>
    <NVHMeasurement><Name>second</Name><MeasurementType>x</MeasurementType></NVHMeasurement>
  )");
  // Entry b has a blank file name, c sits one level too deep, and d belongs to a second files
  // element; none of them is taken.
  EXPECT_EQ(d.external_files, (TextMap{{"a", "a.dat"}}));
  // The first documentation and the first NVHMeasurement win, and the empty exported_by adds no
  // key. A 14-digit time is rewritten as day, month, year and clock time with the raw text kept
  // beside it; "later" does not fit that form and appears unchanged in both entries.
  EXPECT_EQ(d.metadata, (MetadataMap{{"atfxFile", "run.atfx"},
                                     {"edmVersion", "EDM 11"},
                                     {"exportDateTime", "20240131"},
                                     {"exporter", "EDM"},
                                     {"exporterVersion", "11.2"},
                                     {"measurementEndTime", "later"},
                                     {"measurementEndTimeRaw", "later"},
                                     {"measurementTime", "31.01.2024 12:30:45"},
                                     {"measurementTimeRaw", "20240131123045"},
                                     {"recordingName", "Run 7"},
                                     {"sourceFormat", "ASAM ODS ATFX + DAT"}}));
}

}  // namespace
}  // namespace korvane::readers::ci
