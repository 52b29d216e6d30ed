/*
 * Checks parse_rucd_wav on WAV files assembled chunk by chunk, from plain headers to damaged ones.
 * The good cases turn the parsed metadata into JSON and compare that, which also shows whether the
 * optional koh_ fields were left out. The bad cases compare the exact error text. The last test
 * places a koh_ chunk behind almost 4 GB of declared data to prove that chunks are reached by
 * offset.
 */
#include "readers/rucd_wav.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "fixtures/json_equal.h"
#include "fixtures/temp_dir.h"
#include "fixtures/wav_writer.h"

namespace korvane::readers {
namespace {

using testing::FmtChunk;
using testing::KohChunk;
using testing::WavFile;

// The byte value is mere filler: the expectations depend on how many data bytes there are, not on
// what they hold.
std::vector<std::uint8_t> samples(size_t n) { return std::vector<std::uint8_t>(n, 0x11); }

// The untouched defaults are format 3 and 32 bits, so two channels give a byte rate of 48000 × 2 ×
// 4 = 384000, the divisor in most of the durations below.
FmtChunk float_fmt(std::uint16_t channels = 2) {
  FmtChunk f;
  f.channels = channels;
  f.sample_rate = 48000;
  return f;
}

std::string json_of(const RucdWavMetadata& m) {
  JsonWriter w;
  write_json(w, m);
  return w.take();
}

TEST(RucdWav, ReadsTheHeaderFacts) {
  KohChunk short_koh;
  // A koh_ chunk of 16 bytes is too short to be used. It is skipped without an error, and the JSON
  // has no customVersion or later keys.
  short_koh.size = 16;
  FmtChunk pcm = float_fmt(1);
  pcm.audio_format = 1;
  // One 16-bit channel at 48000 Hz gives 96000 bytes per second, so 100 data bytes last 100 /
  // 96000 = 0.00104 s.
  pcm.bits_per_sample = 16;
  KohChunk koh;
  koh.options = 0x0201;
  koh.version = 0x45;
  koh.high_pass_hz = 2;
  koh.low_pass_hz = 5000;
  KohChunk koh7;
  // Low byte 00 and high byte 07: addRpm is false and integratorMode is passed on as 7, with opts1
  // keeping the whole value, 1792.
  koh7.options = 0x0700;
  FmtChunk zero_rate = float_fmt();
  // The duration is data bytes divided by the header's byte rate; a rate of 0 must yield 0 instead
  // of an infinite value JSON cannot hold.
  zero_rate.byte_rate = 0;
  FmtChunk rate_192k = float_fmt(1);
  rate_192k.byte_rate = 192000;
  auto no_pad = WavFile().fmt(pcm).data(samples(3)).bytes();
  // Chunks are padded to an even length, so 3 data bytes occupy 4. A file that ends right after
  // the third byte must still be accepted, with dataBytes staying 3.
  no_pad.pop_back();  // the last chunk's pad byte is missing

  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* json;
  };
  // Order is free: koh_ may stand before or after data, and of two fmt or data chunks the later
  // one counts, so 6 bytes at 384000 per second give 0.000015625 s. The three trailing bytes there
  // are fewer than an 8-byte chunk header and are ignored. The odd LIST chunk checks that its pad
  // byte is stepped over; otherwise the data header would be read one byte early.
  const Case cases[] = {
      {"canonical 44-byte header", WavFile().fmt(pcm).data(samples(100)).bytes(),
       R"({"audioFormat":1,"numChannels":1,"sampleRate":48000,"bitDepth":16,"byteRate":96000,"dataBytes":100,)"
       R"("durationSeconds":0.0010416666666666667})"},
      {"koh_ options 0x0201", WavFile().fmt(float_fmt()).koh(koh).data(samples(8)).bytes(),
       R"({"audioFormat":3,"numChannels":2,"sampleRate":48000,"bitDepth":32,"byteRate":384000,"dataBytes":8,)"
       R"("durationSeconds":0.000020833333333333333,"customVersion":69,"opts1":513,"addRpm":true,)"
       R"("integratorMode":2,"hpfHz":2,"lpfHz":5000})"},
      {"koh_ options 0x0700", WavFile().fmt(float_fmt()).data(samples(8)).koh(koh7).bytes(),
       R"({"audioFormat":3,"numChannels":2,"sampleRate":48000,"bitDepth":32,"byteRate":384000,"dataBytes":8,)"
       R"("durationSeconds":0.000020833333333333333,"customVersion":68,"opts1":1792,"addRpm":false,)"
       R"("integratorMode":7,"hpfHz":1,"lpfHz":10000})"},
      {"koh_ of 16 bytes", WavFile().fmt(float_fmt()).koh(short_koh).data(samples(0)).bytes(),
       R"({"audioFormat":3,"numChannels":2,"sampleRate":48000,"bitDepth":32,"byteRate":384000,"dataBytes":0,)"
       R"("durationSeconds":0})"},
      {"odd LIST chunk and its pad byte", WavFile().fmt(float_fmt()).chunk("LIST", samples(3)).data(samples(4)).bytes(),
       R"({"audioFormat":3,"numChannels":2,"sampleRate":48000,"bitDepth":32,"byteRate":384000,"dataBytes":4,)"
       R"("durationSeconds":0.000010416666666666667})"},
      {"byte rate 0", WavFile().fmt(zero_rate).data(samples(8)).bytes(),
       R"({"audioFormat":3,"numChannels":2,"sampleRate":48000,"bitDepth":32,"byteRate":0,"dataBytes":8,)"
       R"("durationSeconds":0})"},
      {"five seconds", WavFile().fmt(rate_192k).data(samples(960000)).bytes(),
       R"({"audioFormat":3,"numChannels":1,"sampleRate":48000,"bitDepth":32,"byteRate":192000,"dataBytes":960000,)"
       R"("durationSeconds":5})"},
      {"a later chunk replaces an earlier one",
       WavFile().fmt(pcm).data(samples(2)).fmt(float_fmt()).data(samples(6)).trailing({1, 2, 3}).bytes(),
       R"({"audioFormat":3,"numChannels":2,"sampleRate":48000,"bitDepth":32,"byteRate":384000,"dataBytes":6,)"
       R"("durationSeconds":0.000015625})"},
      {"missing final pad byte", no_pad,
       R"({"audioFormat":1,"numChannels":1,"sampleRate":48000,"bitDepth":16,"byteRate":96000,"dataBytes":3,)"
       R"("durationSeconds":0.00003125})"},
  };
  testing::TempDir dir;
  for (const Case& c : cases) {
    const auto r = parse_rucd_wav(dir.write("r.wav", c.bytes));
    ASSERT_TRUE(r.ok()) << c.what << ": " << r.error();
    EXPECT_TRUE(testing::json_equal(c.json, json_of(*r))) << c.what;
  }
}

TEST(RucdWav, RefusesBrokenHeadersWithTheirMessages) {
  FmtChunk short_fmt = float_fmt();
  auto fmt14 = short_fmt.body();
  // Fourteen bytes still include the byte rate but lose the bit depth at the end. The reader
  // refuses such a chunk with the same message as when fmt is absent.
  fmt14.resize(14);
  std::vector<std::uint8_t> riff16 = WavFile().bytes();
  // The bare RIFF/WAVE header takes 12 bytes. The 4 zero bytes added are too few for a chunk
  // header, so the walk ends without having found fmt.
  riff16.resize(16, 0);
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* message;
  };
  // A chunk running past the end is an error even when fmt and data have already been read. The
  // two sizes near 2^32 guard the end calculation: in 32 bits, 0xFFFFFFF8 plus the 8-byte header
  // wraps to 0 and would seem to fit. The fmt message has two spaces because the identifier itself
  // ends in one. In the last case each invalid byte becomes one U+FFFD, while zz stays.
  const Case cases[] = {
      {"empty", {}, "RUCD WAV: файлът не е валиден RIFF/WAVE."},
      {"11 bytes", std::vector<std::uint8_t>{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V'},
       "RUCD WAV: файлът не е валиден RIFF/WAVE."},
      {"RIFX", WavFile().magic("RIFX").fmt(float_fmt()).data(samples(4)).bytes(),
       "RUCD WAV: файлът не е валиден RIFF/WAVE."},
      {"AVI", WavFile().magic("RIFF", "AVI ").fmt(float_fmt()).data(samples(4)).bytes(),
       "RUCD WAV: файлът не е валиден RIFF/WAVE."},
      {"16 bytes", riff16, "RUCD WAV: липсва fmt byte_rate."},
      {"fmt of 14 bytes", WavFile().chunk("fmt ", fmt14).data(samples(4)).bytes(), "RUCD WAV: липсва fmt byte_rate."},
      {"no fmt", WavFile().data(samples(40)).bytes(), "RUCD WAV: липсва fmt byte_rate."},
      {"no data", WavFile().fmt(float_fmt()).chunk("LIST", samples(4)).bytes(), "RUCD WAV: липсва data chunk."},
      {"data cut short", WavFile().fmt(float_fmt()).data(samples(100), 1000).bytes(),
       "RUCD WAV: chunk data излиза извън файла."},
      {"out of the file after fmt and data",
       WavFile().fmt(float_fmt()).data(samples(4)).chunk("LIST", samples(4), 5).bytes(),
       "RUCD WAV: chunk LIST излиза извън файла."},
      {"size near 2^32", WavFile().fmt(float_fmt()).chunk("JUNK", samples(8), 0xFFFFFFFF).data(samples(4)).bytes(),
       "RUCD WAV: chunk JUNK излиза извън файла."},
      {"size 2^32 - 8", WavFile().chunk("fmt ", float_fmt().body(), 0xFFFFFFF8).bytes(),
       "RUCD WAV: chunk fmt  излиза извън файла."},
      {"identifier not UTF-8", WavFile().fmt(float_fmt()).chunk("\xFF\xC3zz", samples(2), 9).bytes(),
       "RUCD WAV: chunk \xEF\xBF\xBD\xEF\xBF\xBDzz излиза извън файла."},
  };
  testing::TempDir dir;
  for (const Case& c : cases) {
    const auto r = parse_rucd_wav(dir.write("r.wav", c.bytes));
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_EQ(r.error(), c.message) << c.what;
  }
}

// Mended: the chunks are visited by seeking, so a recording of several GB is never read whole;
// here a sparse file with a 4 GB "data" chunk and the "koh_" chunk after it.
TEST(RucdWav, SeeksPastAMultiGigabyteDataChunk) {
  testing::TempDir dir;
  // An even size just below the 32-bit limit, so no pad byte comes between the data and the next
  // chunk.
  const std::uint32_t data_bytes = 0xFFFFFF00u;
  // The data header declares the full size but no samples follow, which leaves head at 44 bytes.
  const auto head = WavFile().fmt(float_fmt()).data({}, data_bytes).bytes();
  const std::string path = dir.write("big.wav", head);
  KohChunk koh;
  koh.options = 0x0101;
  auto tail = WavFile().koh(koh).bytes();
  // The 12 bytes removed are the RIFF tag, its size and the WAVE tag; left in, they would be read
  // as a chunk header.
  tail.erase(tail.begin(), tail.begin() + 12);  // the chunk alone
  // Opened without O_TRUNC, so the header already written stays in place.
  const int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  // The offset is 44 + 4294967040 = 4294967084, more than a signed 32-bit off_t can hold. Writing
  // there leaves a hole in between, which takes no disk space where the file system supports
  // sparse files.
  const off_t at = static_cast<off_t>(head.size() + data_bytes);
  ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), at), static_cast<ssize_t>(tail.size()));
  ::close(fd);
  const auto r = parse_rucd_wav(path);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->dataBytes, data_bytes);
  // Finding koh at all shows that the declared data size was followed to the right offset.
  ASSERT_TRUE(r->koh);
  EXPECT_EQ(r->koh->integratorMode, 1);
  EXPECT_TRUE(r->koh->addRpm);
}

}  // namespace
}  // namespace korvane::readers
