// For the reader fuzz targets: a private folder for the process's lifetime and a file in it
// rewritten with each input; for the seed programs: a seed file written into the corpus folder.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

namespace korvane::fuzzing {

// Kept for the whole run (never freed) so that the exit handler can still remove the folder.
inline const std::string& fuzz_folder() {
  static const std::string* folder = [] {
    auto* templ = new std::string((std::filesystem::temp_directory_path() / "korvane-fuzz-XXXXXX").string());
    if (!mkdtemp(templ->data())) std::abort();
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(fuzz_folder(), ec);
    });
    return templ;
  }();
  return *folder;
}

inline std::string write_fuzz_file(const std::string& name, std::span<const std::uint8_t> bytes) {
  const std::string path = fuzz_folder() + "/" + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return path;
}

inline void write_seed_file(const std::string& folder, const std::string& name, std::span<const std::uint8_t> bytes) {
  std::FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
  if (!f) std::abort();
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

}  // namespace korvane::fuzzing
