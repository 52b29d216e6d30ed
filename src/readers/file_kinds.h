// The file kinds by extension: one table says which reader opens a file of each extension, for
// the readers that choose by extension (the comparison loaders, the Crystal Instruments entry)
// and, in its page route column, for the page's opening of a file: `korvane-invoke --file-kinds`
// prints the table, and the page tests check what the page does with a file of each kind against
// it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvane::readers {

enum class FileKind {
  fft,   // a TXV FFT file or a 795M107B FFT file, told apart by its content
  atfx,  // a Crystal Instruments ATFX file
  rec,   // a Crystal Instruments REC file (through its ATFX and DAT files when both lie beside it)
  csv,   // a run-up/coast-down table or a plain spectrum, told apart by its content
  txt,   // a plain two-column spectrum
  wav,   // the recording of a run-up/coast-down pair
};

struct FileKindRow {
  std::string_view extension;  // lower case, without the dot
  FileKind kind;
  // How the page opens the file: its reading command, or "rucd" (a RUCD pair) and "rucd-or-csv"
  // (a RUCD pair when the CSV is one, else a plain spectrum).
  std::string_view page_route;
};

inline constexpr FileKindRow kFileKinds[] = {
    {"fft", FileKind::fft, "read_txv_fft"},   {"atfx", FileKind::atfx, "read_ci_record"},
    {"rec", FileKind::rec, "read_ci_record"}, {"csv", FileKind::csv, "rucd-or-csv"},
    {"txt", FileKind::txt, "read_fft_csv"},   {"wav", FileKind::wav, "rucd"},
};

// The extension of the path's final name with its ASCII letters lower-cased; empty when there is
// none or it is not valid text.
std::string file_extension(std::string_view path);

// The kind of a lower-case extension; none for an extension outside the table.
std::optional<FileKind> file_kind_of_extension(std::string_view extension);

}  // namespace korvane::readers
