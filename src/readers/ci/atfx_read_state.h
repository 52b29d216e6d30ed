// The state of one ATFX read: the document, the DAT files read so far (each read whole, once per
// read, keyed by its path compared component by component), and the channels, readings, warnings
// and metadata being built. Also where a component's DAT file lies (resolve_dat_path).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/metadata_map.h"
#include "core/result.h"
#include "readers/ci/atfx_document.h"
#include "readers/ci/ci_records.h"

namespace korvane::readers::ci {

// The whole content of a DAT file, in storage that floats may be read from in place.
class DatBuffer {
 public:
  explicit DatBuffer(std::size_t size) : data_(new std::byte[size == 0 ? 1 : size]), size_(size) {}
  std::span<const std::uint8_t> bytes() const {
    return {reinterpret_cast<const std::uint8_t*>(data_.get()), size_};
  }

 private:
  friend Result<DatBuffer> read_dat_file(const std::string& path);
  std::unique_ptr<std::byte[]> data_;
  std::size_t size_;
};

// Reads a DAT file whole; anything but a regular file is refused without blocking.
Result<DatBuffer> read_dat_file(const std::string& path);

struct DatFileCache {
  struct Entry {
    std::string path;  // as resolved; paths are compared component by component
    DatBuffer bytes;
  };
  std::vector<Entry> entries;  // in the order first read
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

// The bytes of the DAT file that holds `component`, read on first use; a DAT file that cannot be
// read (missing, a folder, a FIFO or device) fails with "Could not read DAT '…' referenced by '…': …".
Result<std::span<const std::uint8_t>> atfx_dat_bytes(AtfxReadState& state, const AtfxExternalComponent& component);

}  // namespace korvane::readers::ci
