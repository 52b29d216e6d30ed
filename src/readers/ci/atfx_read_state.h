// The state of one ATFX read: the document, the DAT files opened so far (each once per read, kept
// open while the read lasts, keyed by its path compared component by component), and the
// channels, readings, warnings and metadata being built. Also where a component's DAT file lies
// (resolve_dat_path) and the reading of a component's values from it: only the byte runs that
// hold them are read, by positional reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_read.h"
#include "core/metadata_map.h"
#include "core/result.h"
#include "readers/ci/atfx_document.h"
#include "readers/ci/ci_records.h"

namespace korvane::readers::ci {

// The values of one component, in storage that is read into without being zero-filled first.
class DatValues {
 public:
  explicit DatValues(std::size_t size) : data_(std::make_unique_for_overwrite<float[]>(size)), size_(size) {}
  float* data() { return data_.get(); }
  std::span<const float> values() const { return {data_.get(), size_}; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  std::unique_ptr<float[]> data_;
  std::size_t size_;
};

struct DatFileCache {
  struct Entry {
    std::string path;  // as resolved; paths are compared component by component
    ReadFile file;
  };
  std::vector<Entry> entries;  // in the order first opened
};

struct AtfxReadState {
  AtfxReadState(const std::string& path, const AtfxDocument& document);

  const std::string& atfx_path;
  std::string atfx_directory;
  const AtfxDocument& doc;
  DatFileCache dat;
  std::vector<CiMeasurementChannel> channels;
  std::vector<VdcReading> readings;
  std::vector<std::string> warnings;
  MetadataMap metadata;
};

// The file named for `identifier` in the external files (beside the ATFX file unless absolute),
// else the ATFX path with the extension "dat".
std::string resolve_dat_path(const std::string& atfx_directory, const std::string& atfx_path,
                             const std::string& identifier, const TextMap& external_files);

// The values of `component`, read from its DAT file (opened on first use). A DAT file that cannot
// be opened or read (missing, a folder, a FIFO or device, values too many to hold) fails with
// "Could not read DAT '…' referenced by '…': …"; a failed bound test of the decoding with
// `decode_prefix` followed by its message.
Result<DatValues> atfx_component_values(AtfxReadState& state, const AtfxExternalComponent& component,
                                        std::string_view decode_prefix);

}  // namespace korvane::readers::ci
