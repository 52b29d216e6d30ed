// The state of one ATFX read: the document, the DAT files read so far (each read whole, once per
// read, keyed by its path compared component by component), and the channels, readings, warnings
// and metadata being built. Also where a component's DAT file lies (resolve_dat_path).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/metadata_map.h"
#include "core/result.h"
#include "readers/ci/atfx_document.h"
#include "readers/ci/ci_records.h"

namespace korvane::readers::ci {

struct DatFileCache {
  struct Entry {
    std::string key;   // path_compare_key of the path
    std::string path;  // as resolved
    std::vector<std::uint8_t> bytes;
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
