#include "readers/ci/atfx_read_state.h"

#include <algorithm>
#include <bit>

#include "core/memory_budget.h"
#include "core/path_name.h"

namespace korvane::readers::ci {

namespace {

// The folder of the ATFX file: "" for a bare name, "." for a path without a last component.
std::string atfx_folder(const std::string& path) {
  const auto name = path_name(path);
  if (!name) return ".";
  if (name->begin == 0) return "";
  return parent_folder(path);
}

}  // namespace

AtfxReadState::AtfxReadState(const std::string& path, const AtfxDocument& document)
    : atfx_path(path), atfx_directory(atfx_folder(path)), doc(document), metadata(document.metadata) {}

std::string resolve_dat_path(const std::string& atfx_directory, const std::string& atfx_path,
                             const std::string& identifier, const TextMap& external_files) {
  const auto it = external_files.find(identifier);
  if (it != external_files.end()) {
    // An absolute file name stands for itself.
    if (it->second.starts_with('/')) return it->second;
    return join_path(atfx_directory, it->second);
  }
  return with_extension(atfx_path, "dat").value_or(atfx_path);
}

namespace {

// Reads the runs of one component through a window, so that many small runs close together cost
// few system calls; a long run of native float32 values is read straight into the output.
class DatRunReader {
 public:
  DatRunReader(const ReadFile& file, const DatPlan& plan) : file_(file), end_(plan.end) {
    // Runs far apart are read one by one, so that the bytes between them are never read.
    const std::uint64_t run_bytes = std::min(plan.valperblock, plan.length) * plan.width;
    dense_ = !plan.interleaved || plan.blocksize <= 2 * run_bytes;
  }

  // Reads the values of the run of `bytes` at `offset` to `out`, which it moves past them.
  Result<void> read(std::uint64_t offset, std::uint64_t bytes, unsigned width, float*& out) {
    while (bytes > 0) {
      if (offset >= start_ && offset < start_ + have_) {
        const std::uint64_t take = std::min<std::uint64_t>(bytes, start_ + have_ - offset) / width * width;
        if (take > 0) {
          const std::size_t at = static_cast<std::size_t>(offset - start_);
          decode_dat_samples(std::span(window_).subspan(at, static_cast<std::size_t>(take)), width, out);
          out += take / width;
          offset += take;
          bytes -= take;
          continue;
        }
      }
      if (std::endian::native == std::endian::little && width == 4 && bytes >= kWindow) {
        KORVANE_TRY_VOID(file_.read_exact_at(offset, out, static_cast<std::size_t>(bytes)));
        out += bytes / 4;
        return {};
      }
      const std::uint64_t want = std::min<std::uint64_t>(kWindow, dense_ ? end_ - offset : bytes);
      window_.resize(static_cast<std::size_t>(want));
      KORVANE_TRY_VOID(file_.read_exact_at(offset, window_.data(), window_.size()));
      start_ = offset;
      have_ = want;
    }
    return {};
  }

 private:
  static constexpr std::uint64_t kWindow = 1 << 20;
  const ReadFile& file_;
  std::uint64_t end_;
  bool dense_ = true;
  std::vector<std::uint8_t> window_;
  std::uint64_t start_ = 0;
  std::uint64_t have_ = 0;
};

Result<DatValues> read_planned_values(const ReadFile& file, const DatPlan& plan) {
  KORVANE_TRY_VOID(check_fits_in_memory(plan.length * sizeof(float)));
  DatValues values(static_cast<std::size_t>(plan.length));
  float* out = values.data();
  DatRunReader reader(file, plan);
  Result<void> read;
  plan.for_each_run([&](std::uint64_t offset, std::uint64_t bytes) {
    if (read.ok()) read = reader.read(offset, bytes, plan.width, out);
  });
  if (!read.ok()) return std::move(read).take_failure();
  return values;
}

}  // namespace

Result<DatValues> atfx_component_values(AtfxReadState& state, const AtfxExternalComponent& component,
                                        std::string_view decode_prefix) {
  std::string path =
      resolve_dat_path(state.atfx_directory, state.atfx_path, component.identifier, state.doc.external_files);
  const DatFileCache::Entry* dat = nullptr;
  for (const auto& entry : state.dat.entries)
    if (same_path(entry.path, path)) {
      dat = &entry;
      break;
    }
  if (!dat) {
    auto file = open_regular_file(path);
    if (!file.ok()) return fail(dat_unreadable_message(path, state.atfx_path, file.error()));
    state.dat.entries.push_back({std::move(path), std::move(file).value()});
    dat = &state.dat.entries.back();
  }
  auto plan = plan_dat_component(dat->file.size(), component);
  if (!plan.ok()) return fail(std::string(decode_prefix) + plan.error());
  auto values = read_planned_values(dat->file, *plan);
  if (!values.ok()) return fail(dat_unreadable_message(dat->path, state.atfx_path, values.error()));
  return values;
}

}  // namespace korvane::readers::ci
