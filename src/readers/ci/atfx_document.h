// ATFX document reading: the XML of a Crystal Instruments ASAM ODS ATFX file collected into one
// AtfxDocument (units, quantities, measurement quantities, parameter sets, local columns with
// their DAT components, external files, submatrices, file metadata). Elements are found by local
// name anywhere in the tree; missing children take defaults and records without identifier are
// left out. Also the white-space split of element texts. Numbers in element texts: unsigned ones
// as parse_unsigned_decimal reads them, decimal floats as parse_decimal does. The file is read
// whole, after its first bytes have shown that it can be text (core/text_file.h) and begin an
// XML document.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/metadata_map.h"
#include "core/result.h"
#include "readers/ci/dat_decoding.h"
#include "readers/ci/xml_dom.h"

namespace korvane::readers::ci {

struct AtfxMeasurementQuantity {
  std::string Name;
  std::string DataType;
  std::string Quantity;
  std::string Unit;
  std::string ParameterSet;
};

struct AtfxLocalColumn {
  std::string Id;
  std::string SequenceRepresentation;
  std::vector<double> GenerationParameters;
  std::string MeaQuantity;
  std::string Submatrix;
  std::string axistype;
  std::optional<AtfxExternalComponent> component;
  bool Independent = false;
};

struct AtfxSubmatrix {
  std::string Id;
  std::vector<std::string> LocalColumns;
};

using TextMap = std::unordered_map<std::string, std::string>;

struct AtfxDocument {
  TextMap units;
  TextMap quantities;
  std::unordered_map<std::string, AtfxMeasurementQuantity> measurement_quantities;
  std::unordered_map<std::string, MetadataMap> parameter_sets;
  std::unordered_map<std::string, AtfxLocalColumn> local_columns;
  TextMap external_files;
  std::vector<AtfxSubmatrix> submatrices;
  MetadataMap metadata;
};

Result<AtfxDocument> read_atfx_document(const std::string& path);
// The document part of read_atfx_document, from the file's text (valid UTF-8, no BOM).
Result<AtfxDocument> read_atfx_document_text(std::string_view text, const std::string& path);

TextMap read_atfx_units(const XmlDocument& doc);
TextMap read_atfx_quantities(const XmlDocument& doc);
std::unordered_map<std::string, AtfxMeasurementQuantity> read_atfx_measurement_quantities(const XmlDocument& doc);

// The pieces of `text` between runs of Unicode white space (no empty pieces).
std::vector<std::string_view> split_unicode_whitespace(std::string_view text);

}  // namespace korvane::readers::ci
