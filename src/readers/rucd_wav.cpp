/*
 * Reads the header facts of a RUCD WAV by walking its RIFF chunks once, from byte 12 to the end of
 * the file. parse_rucd_wav fetches each chunk header through Window, picks fields from "fmt " and
 * "koh_", and notes only the size of "data", whose samples are not read. "fmt " and "data" must
 * both turn up, in either order, while "koh_" is optional. write_json then writes the fields in a
 * fixed order.
 */
#include "readers/rucd_wav.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/byte_reader.h"
#include "core/file_read.h"
#include "core/text.h"

namespace korvane::readers {
namespace {

constexpr const char* kNotRiff = "RUCD WAV: файлът не е валиден RIFF/WAVE.";
constexpr const char* kNoFmt = "RUCD WAV: липсва fmt byte_rate.";
constexpr const char* kNoData = "RUCD WAV: липсва data chunk.";
constexpr std::size_t kWindow = 64 * 1024;

std::string read_error(const std::string& description) { return "Не може да се прочете RUCD WAV: " + description; }

// Reads through a window of the file so that a run of small chunks costs few system calls and a
// large chunk is skipped by seeking.
class Window {
 public:
  Window(const ReadFile& file, std::uint64_t length) : file_(file), length_(length), buf_(kWindow) {}

  // The `n` bytes at `offset` (which the caller has checked lie inside the file).
  Result<const std::uint8_t*> at(std::uint64_t offset, std::size_t n) {
    // The first test keeps the unsigned subtraction in the second from wrapping. With 65536 bytes
    // held from offset 0, a header at 65532 needs 8 bytes, 65540 in all, so the window is refilled
    // from 65532.
    if (offset < start_ || offset - start_ + n > have_) {
      const std::uint64_t want = std::min<std::uint64_t>(kWindow, length_ - offset);
      KORVANE_TRY(std::size_t got, file_.read_at(offset, buf_.data(), static_cast<std::size_t>(want)));
      start_ = offset;
      have_ = got;
      if (got < n) return fail("failed to fill whole buffer");  // the file shrank meanwhile
    }
    // The pointer holds only until a later call refills the buffer, so callers copy what they need
    // before asking again. `n` may not exceed kWindow.
    return buf_.data() + (offset - start_);
  }

 private:
  const ReadFile& file_;
  std::uint64_t length_;
  std::vector<std::uint8_t> buf_;
  // The buffer holds the file's bytes from start_ up to start_ + have_; have_ begins at 0, so the
  // first request reads.
  std::uint64_t start_ = 0;
  std::size_t have_ = 0;
};

}  // namespace

Result<RucdWavMetadata> parse_rucd_wav(const std::string& path) {
  auto opened = open_regular_file(path);
  if (!opened.ok()) return fail(read_error(opened.error()));
  const ReadFile& file = *opened;
  const std::uint64_t length = file.size();

  Window window(file, length);
  if (length < 12) return fail(kNotRiff);
  {
    auto head = window.at(0, 12);
    if (!head.ok()) return fail(read_error(head.error()));
    if (std::memcmp(*head, "RIFF", 4) != 0 || std::memcmp(*head + 8, "WAVE", 4) != 0) return fail(kNotRiff);
  }
  // 12 bytes of RIFF header and 8 of one chunk header are the least that can hold a chunk.
  if (length < 20) return fail(kNoFmt);

  RucdWavMetadata m;
  bool have_fmt = false;
  bool have_data = false;
  std::uint64_t o = 12;
  while (length - o >= 8) {  // o never exceeds length + 1 (a pad byte), checked below
    auto header = window.at(o, 8);
    if (!header.ok()) return fail(read_error(header.error()));
    char id[4];
    std::memcpy(id, *header, 4);
    const std::uint32_t size = load_le32(*header + 4);
    const std::uint64_t body = o + 8;
    // The loop condition puts `body` within the file, so the subtraction can't wrap. A chunk of
    // any kind that runs past the end fails the whole parse, even after "fmt " and "data" were
    // read.
    if (size > length - body) {
      return fail("RUCD WAV: chunk " + to_valid_utf8(std::string_view(id, 4)) + " излиза извън файла.");
    }
    // A shorter "fmt " chunk is skipped like an unknown one and ends in kNoFmt unless a full one
    // follows. If a chunk is repeated, the last one's values stand.
    if (std::memcmp(id, "fmt ", 4) == 0 && size >= 16) {
      auto f = window.at(body, 16);
      if (!f.ok()) return fail(read_error(f.error()));
      m.audioFormat = load_le16(*f);
      m.numChannels = load_le16(*f + 2);
      m.sampleRate = load_le32(*f + 4);
      m.byteRate = load_le32(*f + 8);
      m.bitDepth = load_le16(*f + 14);
      have_fmt = true;
    } else if (std::memcmp(id, "koh_", 4) == 0 && size >= 20) {
      auto k = window.at(body, 8);
      if (!k.ok()) return fail(read_error(k.error()));
      RucdKohFields koh;
      koh.opts1 = load_le16(*k);
      koh.customVersion = (*k)[2];
      koh.hpfHz = load_le16(*k + 4);
      koh.lpfHz = load_le16(*k + 6);
      koh.addRpm = (koh.opts1 & 1u) != 0;
      // Bits 8 to 10 hold the mode and bit 0 the RPM flag: opts1 = 0x0101 gives addRpm true and
      // mode 1.
      koh.integratorMode = static_cast<std::uint8_t>((koh.opts1 >> 8) & 7u);
      m.koh = koh;
    } else if (std::memcmp(id, "data", 4) == 0) {
      m.dataBytes = size;
      have_data = true;
    }
    // Chunks start at even offsets, so an odd size is followed by a pad byte: a body at 20 with
    // size 5 puts the next header at 26.
    o = body + size + (size & 1u);
    // In a file of 25 bytes that same step lands past the end, and `length - o` in the loop
    // condition would wrap to a huge number without this break.
    if (o > length) break;  // the pad byte of the last chunk is missing: nothing follows
  }
  if (!have_fmt) return fail(kNoFmt);
  if (!have_data) return fail(kNoData);
  // The header's own byte rate is used: 192000 data bytes at 96000 bytes per second give 2.0
  // seconds. A rate of 0 gives 0.0 instead of a division by zero.
  m.durationSeconds = m.byteRate == 0 ? 0.0 : static_cast<double>(m.dataBytes) / static_cast<double>(m.byteRate);
  return m;
}

void write_json(JsonWriter& w, const RucdWavMetadata& m) {
  w.begin_object();
  w.field("audioFormat", m.audioFormat);
  w.field("numChannels", m.numChannels);
  w.field("sampleRate", m.sampleRate);
  w.field("bitDepth", m.bitDepth);
  w.field("byteRate", m.byteRate);
  w.field("dataBytes", m.dataBytes);
  w.field("durationSeconds", m.durationSeconds);
  // Without the chunk its six keys are left out, not written as null.
  if (m.koh) {
    w.field("customVersion", m.koh->customVersion);
    w.field("opts1", m.koh->opts1);
    w.field("addRpm", m.koh->addRpm);
    w.field("integratorMode", m.koh->integratorMode);
    w.field("hpfHz", m.koh->hpfHz);
    w.field("lpfHz", m.koh->lpfHz);
  }
  w.end_object();
}

}  // namespace korvane::readers
