/*
 * Turns an ATFX XML file into an AtfxDocument of lookup tables, submatrices and metadata. The file
 * is opened, its start is checked, and only then is it read whole, validated as UTF-8 and handed
 * to the text reader, which also works without a file. After parsing, elements are matched by name
 * alone, whatever their parent, in flat walks over the element list. Names resolves the element
 * names once per walk function, and child_text fetches nearly every value. Absent optional values
 * become empty strings, zeros or missing keys, while unreadable input and invalid XML fail with a
 * message that holds the path.
 */
#include "readers/ci/atfx_document.h"

#include <cstdint>
#include <limits>

#include "core/file_read.h"
#include "core/number_parse.h"
#include "core/text.h"
#include "core/text_file.h"
#include "readers/ci/ci_records.h"

namespace korvane::readers::ci {
namespace {

using Element = XmlDocument::Element;
using NameId = std::optional<std::uint32_t>;

// Gives nullopt when the name has no id, the child is absent or it has no leading text. A child
// with only white space gives an empty view instead, and callers treat the two differently. The
// result is a view, so whatever goes into the AtfxDocument is copied first.
std::optional<std::string_view> child_text(const XmlDocument& doc, const Element& e, NameId id) {
  if (!id) return std::nullopt;
  const Element* child = doc.first_child(e, *id);
  if (!child) return std::nullopt;
  const auto text = doc.leading_text(*child);
  if (!text) return std::nullopt;
  return trim_unicode(*text);
}

std::string text_or_empty(std::optional<std::string_view> t) { return t ? std::string(*t) : std::string(); }

bool present_nonempty(const std::optional<std::string_view>& t) { return t && !t->empty(); }

// Name-table entries of every element name the reader looks at.
struct Names {
  NameId files, component, identifier, filename, NVHUnit, Id, Name, NVHParameter, ParameterSet, Value,
      NVHMeasurementQuantity, DataType, Quantity, Unit, NVHQuantity, NVHLocalColumn, SequenceRepresentation,
      GenerationParameters, MeaQuantity, Submatrix, axistype, Values, datatype, length, inioffset, blocksize,
      valperblock, valoffsets, Independent, documentation, exporter, exporter_version, export_date_time, exported_by,
      NVHMeasurement, StartTime, EndTime, EDMVersion, MeasurementType, NVHSubmatrix, LocalColumns;

  // The macro turns the member's own name into the looked-up text, so each member must be spelled
  // exactly like its element, case included: `datatype` and `DataType` are two different elements.
  // Renaming a member changes what is read. The ids come from this document's name table, so a
  // Names must not be used with another document.
  explicit Names(const XmlDocument& d) {
#define KORVANE_NAME(n) n = d.name_id(#n)
    KORVANE_NAME(files);
    KORVANE_NAME(component);
    KORVANE_NAME(identifier);
    KORVANE_NAME(filename);
    KORVANE_NAME(NVHUnit);
    KORVANE_NAME(Id);
    KORVANE_NAME(Name);
    KORVANE_NAME(NVHParameter);
    KORVANE_NAME(ParameterSet);
    KORVANE_NAME(Value);
    KORVANE_NAME(NVHMeasurementQuantity);
    KORVANE_NAME(DataType);
    KORVANE_NAME(Quantity);
    KORVANE_NAME(Unit);
    KORVANE_NAME(NVHQuantity);
    KORVANE_NAME(NVHLocalColumn);
    KORVANE_NAME(SequenceRepresentation);
    KORVANE_NAME(GenerationParameters);
    KORVANE_NAME(MeaQuantity);
    KORVANE_NAME(Submatrix);
    KORVANE_NAME(axistype);
    KORVANE_NAME(Values);
    KORVANE_NAME(datatype);
    KORVANE_NAME(length);
    KORVANE_NAME(inioffset);
    KORVANE_NAME(blocksize);
    KORVANE_NAME(valperblock);
    KORVANE_NAME(valoffsets);
    KORVANE_NAME(Independent);
    KORVANE_NAME(documentation);
    KORVANE_NAME(exporter);
    KORVANE_NAME(exporter_version);
    KORVANE_NAME(export_date_time);
    KORVANE_NAME(exported_by);
    KORVANE_NAME(NVHMeasurement);
    KORVANE_NAME(StartTime);
    KORVANE_NAME(EndTime);
    KORVANE_NAME(EDMVersion);
    KORVANE_NAME(MeasurementType);
    KORVANE_NAME(NVHSubmatrix);
    KORVANE_NAME(LocalColumns);
#undef KORVANE_NAME
  }
};

// A name without an id matches no element.
bool is(const Element& e, NameId id) { return id && e.name == *id; }

// Follows Values, then component, under the column. Without an identifier, or without a length and
// inioffset that both parse, there is no component at all; the other numbers fall back to 0.
std::optional<AtfxExternalComponent> read_component(const XmlDocument& doc, const Names& n, const Element& column) {
  // Both ids are dereferenced below, so they are tested here; child_text does this test itself for
  // the other names.
  if (!n.Values || !n.component) return std::nullopt;
  const Element* values = doc.first_child(column, *n.Values);
  if (!values) return std::nullopt;
  const Element* comp = doc.first_child(*values, *n.component);
  if (!comp) return std::nullopt;
  const auto identifier = child_text(doc, *comp, n.identifier);
  if (!identifier) return std::nullopt;
  const auto length = child_text(doc, *comp, n.length);
  const auto inioffset = child_text(doc, *comp, n.inioffset);
  const auto length_value = length ? parse_unsigned_decimal(*length) : std::nullopt;
  const auto inioffset_value = inioffset ? parse_unsigned_decimal(*inioffset) : std::nullopt;
  if (!length_value || !inioffset_value) return std::nullopt;
  // Absent and unparsable text both count as 0, so the result does not tell them from a written 0.
  const auto unsigned_or_zero = [](std::optional<std::string_view> t) -> std::uint64_t {
    if (!t) return 0;
    return parse_unsigned_decimal(*t).value_or(0);
  };
  AtfxExternalComponent c;
  c.identifier = std::string(*identifier);
  c.datatype = text_or_empty(child_text(doc, *comp, n.datatype));
  c.length = *length_value;
  c.inioffset = *inioffset_value;
  c.blocksize = unsigned_or_zero(child_text(doc, *comp, n.blocksize));
  c.valperblock = unsigned_or_zero(child_text(doc, *comp, n.valperblock));
  if (const auto offsets = child_text(doc, *comp, n.valoffsets)) {
    const auto pieces = split_unicode_whitespace(*offsets);
    // Only the first offset of the list is kept: "16 24" gives 16.
    if (!pieces.empty()) c.valoffsets = parse_unsigned_decimal(pieces.front()).value_or(0);
  }
  return c;
}

// `id` is passed in because the caller has already read it as the key of its table, so the key and
// col.Id are the same text.
AtfxLocalColumn read_local_column(const XmlDocument& doc, const Names& n, const Element& e, std::string_view id) {
  AtfxLocalColumn col;
  col.Id = std::string(id);
  if (const auto gp = child_text(doc, e, n.GenerationParameters)) {
    // A piece that does not parse as a number is left out and the later ones move up, so positions
    // in the vector can differ from those in the text.
    for (std::string_view piece : split_unicode_whitespace(*gp))
      if (const auto v = parse_decimal(piece)) col.GenerationParameters.push_back(*v);
  }
  col.component = read_component(doc, n, e);
  const auto independent = child_text(doc, e, n.Independent);
  // Only the exact text "1" counts as true; "true" or an absent element gives false.
  col.Independent = independent && *independent == "1";
  col.SequenceRepresentation = text_or_empty(child_text(doc, e, n.SequenceRepresentation));
  col.MeaQuantity = text_or_empty(child_text(doc, e, n.MeaQuantity));
  col.Submatrix = text_or_empty(child_text(doc, e, n.Submatrix));
  col.axistype = text_or_empty(child_text(doc, e, n.axistype));
  return col;
}

// Leaves the key out of the map, rather than storing an empty string, when the text is absent or
// blank.
void insert_if_present(MetadataMap& m, const char* key, std::optional<std::string_view> t) {
  if (present_nonempty(t)) m[key] = std::string(*t);
}

}  // namespace

// A unit that has an Id but no Name is kept with an empty name. When an Id occurs twice, the later
// unit replaces the earlier one.
TextMap read_atfx_units(const XmlDocument& doc) {
  const Names n(doc);
  TextMap units;
  for (const Element& e : doc.elements()) {
    if (!is(e, n.NVHUnit)) continue;
    const auto id = child_text(doc, e, n.Id);
    if (id) units[std::string(*id)] = text_or_empty(child_text(doc, e, n.Name));
  }
  return units;
}

TextMap read_atfx_quantities(const XmlDocument& doc) {
  const Names n(doc);
  TextMap quantities;
  for (const Element& e : doc.elements()) {
    if (!is(e, n.NVHQuantity)) continue;
    const auto id = child_text(doc, e, n.Id);
    const auto name = child_text(doc, e, n.Name);
    // Unlike units, a quantity needs both a non-empty Id and a non-empty Name to be stored.
    if (present_nonempty(id) && present_nonempty(name)) quantities[std::string(*id)] = std::string(*name);
  }
  return quantities;
}

std::unordered_map<std::string, AtfxMeasurementQuantity> read_atfx_measurement_quantities(const XmlDocument& doc) {
  const Names n(doc);
  std::unordered_map<std::string, AtfxMeasurementQuantity> out;
  for (const Element& e : doc.elements()) {
    if (!is(e, n.NVHMeasurementQuantity)) continue;
    const auto id = child_text(doc, e, n.Id);
    if (!id) continue;
    // The members are filled by position, so this order must follow their declaration in
    // AtfxMeasurementQuantity.
    out[std::string(*id)] = AtfxMeasurementQuantity{
        text_or_empty(child_text(doc, e, n.Name)), text_or_empty(child_text(doc, e, n.DataType)),
        text_or_empty(child_text(doc, e, n.Quantity)), text_or_empty(child_text(doc, e, n.Unit)),
        text_or_empty(child_text(doc, e, n.ParameterSet))};
  }
  return out;
}

namespace {

// Removes every leading mark, not just one: text that starts with two of them loses six bytes.
std::string_view without_byte_order_marks(std::string_view text) {
  while (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return text;
}

}  // namespace

Result<AtfxDocument> read_atfx_document(const std::string& path) {
  // Read failures share this wording; failures of the XML itself say "Invalid ATFX XML" instead,
  // here and in read_atfx_document_text.
  const auto unreadable = [&](const std::string& error) {
    return fail("Could not read ATFX '" + path + "': " + error);
  };
  auto file = open_regular_file(path);
  if (!file.ok()) return unreadable(file.error());
  // What its first bytes already show is no XML document is refused before the file is read whole.
  auto start = read_text_start(*file);
  if (!start.ok()) return unreadable(start.error());
  // When the start is already the whole file, the full parse below gives the verdict, so the
  // partial check is left out.
  if (start->size() < file->size()) {
    if (auto xml = XmlDocument::check_start(without_byte_order_marks(*start)); !xml.ok())
      return fail("Invalid ATFX XML '" + path + "': " + xml.error());
  }
  auto bytes = file->read_prefix(file->size());
  if (!bytes.ok()) return unreadable(bytes.error());
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  // The earlier check covered only the first kTextStartBytes of a longer file, so the whole text
  // is validated before parsing.
  if (!is_valid_utf8(text)) return unreadable(kNotUtf8Error);
  return read_atfx_document_text(without_byte_order_marks(text), path);
}

// `path` serves only for the error message and the atfxFile entry; nothing is opened here.
Result<AtfxDocument> read_atfx_document_text(std::string_view text, const std::string& path) {
  auto parsed = XmlDocument::parse(text);
  if (!parsed.ok()) return fail("Invalid ATFX XML '" + path + "': " + parsed.error());
  const XmlDocument& doc = *parsed;
  const Names n(doc);

  AtfxDocument out;
  // These three make their own pass over the elements; the loop below handles the remaining kinds.
  out.units = read_atfx_units(doc);
  out.quantities = read_atfx_quantities(doc);
  out.measurement_quantities = read_atfx_measurement_quantities(doc);
  out.metadata["sourceFormat"] = "ASAM ODS ATFX + DAT";
  out.metadata["atfxFile"] = ci_file_name(path);

  // Only the first element of each of these three kinds counts. The flag is set before its
  // children are read, so a first one that is empty still keeps a later one from being used.
  bool seen_files = false, seen_documentation = false, seen_measurement = false;
  for (const Element& e : doc.elements()) {
    if (is(e, n.files)) {
      if (seen_files) continue;
      seen_files = true;
      // Walks the children one by one because `files` can hold many components, where a lookup by
      // name would give only one.
      for (const Element* c = doc.first_child(e); c; c = doc.next_sibling(*c)) {
        if (!is(*c, n.component)) continue;
        const auto identifier = child_text(doc, *c, n.identifier);
        const auto filename = child_text(doc, *c, n.filename);
        if (present_nonempty(identifier) && present_nonempty(filename))
          out.external_files[std::string(*identifier)] = std::string(*filename);
      }
    } else if (is(e, n.NVHParameter)) {
      const auto set = child_text(doc, e, n.ParameterSet);
      const auto name = child_text(doc, e, n.Name);
      // A parameter without a Value is stored with an empty string, so its name still shows up in
      // the set. The same name again in the same set replaces the value.
      if (present_nonempty(set) && present_nonempty(name))
        out.parameter_sets[std::string(*set)][std::string(*name)] = text_or_empty(child_text(doc, e, n.Value));
    } else if (is(e, n.NVHLocalColumn)) {
      const auto id = child_text(doc, e, n.Id);
      // A column without an Id is dropped, since the Id is its key; a repeated Id replaces the
      // earlier column.
      if (id) out.local_columns[std::string(*id)] = read_local_column(doc, n, e, *id);
    } else if (is(e, n.documentation)) {
      if (seen_documentation) continue;
      seen_documentation = true;
      insert_if_present(out.metadata, "exporter", child_text(doc, e, n.exporter));
      insert_if_present(out.metadata, "exporterVersion", child_text(doc, e, n.exporter_version));
      insert_if_present(out.metadata, "exportDateTime", child_text(doc, e, n.export_date_time));
      insert_if_present(out.metadata, "exportedBy", child_text(doc, e, n.exported_by));
    } else if (is(e, n.NVHMeasurement)) {
      if (seen_measurement) continue;
      seen_measurement = true;
      insert_if_present(out.metadata, "recordingName", child_text(doc, e, n.Name));
      const auto start = child_text(doc, e, n.StartTime);
      if (present_nonempty(start)) {
        // The text as written is kept beside the formatted time, so the source value remains
        // available whatever the formatting makes of it.
        out.metadata["measurementTimeRaw"] = std::string(*start);
        out.metadata["measurementTime"] = format_ci_timestamp(*start);
      }
      const auto end = child_text(doc, e, n.EndTime);
      if (present_nonempty(end)) {
        out.metadata["measurementEndTimeRaw"] = std::string(*end);
        out.metadata["measurementEndTime"] = format_ci_timestamp(*end);
      }
      insert_if_present(out.metadata, "edmVersion", child_text(doc, e, n.EDMVersion));
      insert_if_present(out.metadata, "measurementType", child_text(doc, e, n.MeasurementType));
    } else if (is(e, n.NVHSubmatrix)) {
      // Submatrices go into a list in document order, so one without an Id or without columns is
      // still added and repeated Ids stay separate.
      AtfxSubmatrix sm;
      sm.Id = text_or_empty(child_text(doc, e, n.Id));
      if (const auto cols = child_text(doc, e, n.LocalColumns))
        for (std::string_view piece : split_unicode_whitespace(*cols)) sm.LocalColumns.emplace_back(piece);
      out.submatrices.push_back(std::move(sm));
    }
  }
  return out;
}

// Returns views into `text`, which must outlive them. `start` is npos between pieces, so runs of
// white space and white space at the ends yield no empty pieces: "a  b" pushes "a" at i = 1, does
// nothing at i = 2, starts again at 3 and gives "b" after the loop.
std::vector<std::string_view> split_unicode_whitespace(std::string_view text) {
  std::vector<std::string_view> out;
  size_t i = 0, start = std::string_view::npos;
  while (i < text.size()) {
    size_t len = utf8_sequence_length(text, i);
    bool space = false;
    if (len == 0) {
      // An invalid byte counts as one byte of a piece, which keeps the loop moving; a length of 0
      // would never end it.
      len = 1;
    } else {
      char32_t cp;
      decode_code_point(text, i, cp);
      space = is_unicode_whitespace(cp);
    }
    if (space) {
      if (start != std::string_view::npos) out.push_back(text.substr(start, i - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = i;
    }
    i += len;
  }
  // A piece that runs to the end of the text has no space after it to close it, so it is added
  // here.
  if (start != std::string_view::npos) out.push_back(text.substr(start));
  return out;
}

}  // namespace korvane::readers::ci
