/*
 * Turns a parsed ATFX document into one measurement, going submatrix by submatrix: the X column
 * gives start, step and unit, and each Y column is classified, read from its DAT file and built
 * into a channel. A counting pass over the document runs first and refuses oversized files before
 * a DAT file is opened. Counting and assembly share the helpers for column choice, axis and
 * classification, so a changed skip rule in one pass must be matched in the other. AtfxReadState
 * gathers channels, readings, warnings and open DAT files. Skipped columns and submatrices leave
 * warnings in it, while a failed DAT read ends the whole read.
 */
#include "readers/ci/atfx_signals.h"

#include <cmath>
#include <set>
#include <variant>

#include "core/number_format.h"
#include "core/number_parse.h"
#include "core/text.h"
#include "readers/ci/atfx_read_state.h"
#include "readers/ci/atfx_vdc.h"
#include "readers/ci/ci_channel_names.h"
#include "readers/ci/ci_parameters.h"
#include "readers/ci/ci_spectrum.h"
#include "readers/ci/ci_waveform.h"

namespace korvane::readers::ci {
namespace {

// Lets ColumnSignal::parameters point at something valid when a quantity has no parameter set, so
// users dereference it without a null test.
const MetadataMap kNoParameters;

bool is_x_axis_type(const std::string& axistype) { return ascii_iequals(axistype, "xaxis"); }

// Time and Rpm go to the same channel builder, but count_output caps the points of Time alone.
// Unsupported leads to a warning instead of a channel.
enum class SignalKind { Spectrum, Time, Rpm, Unsupported };

// The first matching test wins, on lower-cased copies: types are searched for a part, names mostly
// by prefix. For example, type "Equidistant" with name "Block(Ch1)" gives Time with unit "V" but
// Rpm with unit "RPM".
SignalKind classify(const std::string& name, const std::string& nvh_type, const std::string& data_type,
                    const std::string& unit) {
  const std::string n = ascii_lower(name), t = ascii_lower(nvh_type), d = ascii_lower(data_type), u = ascii_lower(unit);
  const auto has = [](const std::string& s, const char* part) { return s.find(part) != std::string::npos; };
  // The two autopower tests come before the complex data type test, so an autopower spectrum
  // stored as complex is still accepted.
  if (has(t, "autopower spectrum")) return SignalKind::Spectrum;
  if (n.starts_with("aps(")) return SignalKind::Spectrum;
  if (has(t, "crosspower") || has(t, "frequency response") || has(t, "coherence")) return SignalKind::Unsupported;
  if (n.starts_with("cps(") || n.starts_with("coh(") || n.starts_with("h(")) return SignalKind::Unsupported;
  if (has(d, "complex")) return SignalKind::Unsupported;
  // Must precede the plain equidistant test, which would otherwise claim these signals as Time.
  // The name may contain "rpm" anywhere, but the unit has to be exactly that.
  if (has(t, "equidistant") && (has(n, "rpm") || u == "rpm")) return SignalKind::Rpm;
  if (has(t, "equidistant")) return SignalKind::Time;
  return SignalKind::Unsupported;
}

// Once returned by x_axis_of, step is finite and above zero. The unit stays empty when the
// quantity or unit cannot be found.
struct XAxis {
  double start = 0;
  double step = 0;
  std::string unit;
};

// The X axis of a submatrix, or the warning that skips the submatrix.
std::variant<XAxis, std::string> x_axis_of(const AtfxSubmatrix& sm, const AtfxLocalColumn& x, const AtfxDocument& doc) {
  const auto& gp = x.GenerationParameters;
  XAxis axis;
  // Missing parameters become 0 here, and a step of 0 is rejected below: {0, 0.001} gives start 0
  // and step 0.001, while {5} alone ends in the increment warning.
  if (ascii_iequals(x.SequenceRepresentation, "implicit_linear")) {
    axis.start = gp.size() > 0 ? gp[0] : 0.0;
    axis.step = gp.size() > 1 ? gp[1] : 0.0;
  } else if (ascii_iequals(x.SequenceRepresentation, "explicit") && !x.component && gp.size() >= 2) {
    // An explicit axis is taken only when it has no DAT component and at least two generation
    // parameters, which are then used as start and step just as for a linear axis.
    axis.start = gp[0];
    axis.step = gp[1];
  } else {
    return "ATFX submatrix " + sm.Id + " uses unsupported X representation '" + x.SequenceRepresentation + "'.";
  }
  // Infinity would pass the comparison with zero, so finiteness is tested as well. Zero, negative
  // and NaN steps are refused too.
  if (!std::isfinite(axis.step) || !(axis.step > 0))
    return "ATFX submatrix " + sm.Id + " has invalid X increment " + format_double(axis.step) + ".";
  const auto mq = doc.measurement_quantities.find(x.MeaQuantity);
  if (mq != doc.measurement_quantities.end()) {
    const auto unit = doc.units.find(mq->second.Unit);
    if (unit != doc.units.end()) axis.unit = unit->second == "S" ? "s" : unit->second;
  }
  return axis;
}

// What a Y column's measurement quantity says of its signal.
struct ColumnSignal {
  // Points into the document or at kNoParameters, so it is never null but must not outlive the
  // document.
  const MetadataMap* parameters = &kNoParameters;
  std::string name;
  std::string nvh_type;
  std::optional<std::string> quantity_name;
  std::string unit;
  SignalKind kind = SignalKind::Unsupported;
};

// None when the column names no measurement quantity.
std::optional<ColumnSignal> column_signal(const AtfxLocalColumn& column, const AtfxDocument& doc) {
  const auto mq_it = doc.measurement_quantities.find(column.MeaQuantity);
  if (mq_it == doc.measurement_quantities.end()) return std::nullopt;
  const AtfxMeasurementQuantity& mq = mq_it->second;
  ColumnSignal signal;
  if (const auto set = doc.parameter_sets.find(mq.ParameterSet); set != doc.parameter_sets.end())
    signal.parameters = &set->second;
  // Trimmed before classify, whose prefix tests such as "aps(" would miss a name with leading
  // white space.
  signal.name = std::string(trim_unicode(mq.Name));
  signal.nvh_type = find_ci_parameter(*signal.parameters, "nvh_type").value_or("");
  if (const auto q = doc.quantities.find(mq.Quantity); q != doc.quantities.end()) signal.quantity_name = q->second;
  if (const auto u = doc.units.find(mq.Unit); u != doc.units.end()) signal.unit = u->second;
  // Comes last because it depends on the name, type and unit filled in above. Missing lookups have
  // left the type or unit empty, which classify accepts.
  signal.kind = classify(signal.name, signal.nvh_type, mq.DataType, signal.unit);
  return signal;
}

// Builds the channel of one Y column, or adds the warning that skips it.
Result<void> build_column(const AtfxLocalColumn& column, const XAxis& axis, AtfxReadState& state) {
  const auto signal = column_signal(column, state.doc);
  if (!signal) {
    state.warnings.push_back("ATFX Y column " + column.Id + " has no measurement quantity and was skipped.");
    return {};
  }
  const std::string& name = signal->name;
  const MetadataMap& parameters = *signal->parameters;
  // Kind and component are checked before any values are requested, so a skipped column never
  // causes its DAT file to be opened.
  if (signal->kind == SignalKind::Unsupported) {
    state.warnings.push_back("Signal '" + name + "' (" +
                             (signal->nvh_type.empty() ? std::string("unknown type") : signal->nvh_type) +
                             ") is outside the current reader scope and was skipped.");
    return {};
  }
  if (!column.component) {
    state.warnings.push_back("Signal '" + name + "' has no supported external DAT component and was skipped.");
    return {};
  }
  // A failure here is passed up and ends the read, unlike the skips above. The signal's name goes
  // into the prefix of decoding errors.
  KORVANE_TRY(const DatValues values, atfx_component_values(state, *column.component, signal_decode_message(name, "")));
  if (values.empty()) {
    state.warnings.push_back("Signal '" + name + "' contains no samples.");
    return {};
  }
  std::optional<double> sample_rate;
  if (const auto rate = find_ci_parameter(parameters, "_CI_sample rate"))
    sample_rate = parse_decimal(trim_unicode(*rate));

  // The number handed to the builder is the count of channels built so far: 0 for the first, with
  // skipped columns using none.
  const size_t count = state.channels.size();
  if (signal->kind == SignalKind::Spectrum) {
    state.channels.push_back(build_ci_aps_channel(count, name, signal->quantity_name, values.values(), axis.start,
                                                  axis.step, axis.unit, signal->unit, sample_rate, parameters,
                                                  *column.component, state.warnings));
  } else {
    state.channels.push_back(build_ci_equidistant_channel(count, name, signal->kind == SignalKind::Rpm ? "rpm" : "time",
                                                          values.values(), axis.start, axis.step, axis.unit,
                                                          signal->unit, sample_rate, parameters, *column.component));
  }
  return {};
}

// The columns a submatrix lists (a column listed twice counts twice): its X column, none when it
// has none, and its Y columns.
struct SubmatrixColumns {
  // Both members point into the document's local columns. When x is null, y is empty as well.
  const AtfxLocalColumn* x = nullptr;
  std::vector<const AtfxLocalColumn*> y;
};

SubmatrixColumns submatrix_columns(const AtfxSubmatrix& sm, const AtfxDocument& doc) {
  std::vector<const AtfxLocalColumn*> listed;
  // Ids without a local column are dropped silently, and list order is kept because it decides
  // which X column wins.
  for (const std::string& id : sm.LocalColumns) {
    const auto it = doc.local_columns.find(id);
    if (it != doc.local_columns.end()) listed.push_back(&it->second);
  }
  SubmatrixColumns columns;
  for (const AtfxLocalColumn* c : listed) {
    if (c->Independent || is_x_axis_type(c->axistype)) {
      columns.x = c;
      break;
    }
  }
  if (!columns.x) return columns;
  for (const AtfxLocalColumn* c : listed) {
    // Passes over every column marked as X, not just the chosen one: a list of t1, t2 and a, with
    // both t columns marked, gives x = t1 and y = {a}.
    if (c->Independent || is_x_axis_type(c->axistype)) continue;
    // A column that names another submatrix is left out, while one that names none belongs
    // wherever it is listed.
    if (!c->Submatrix.empty() && c->Submatrix != sm.Id) continue;
    columns.y.push_back(c);
  }
  return columns;
}

Result<void> assemble_submatrix(const AtfxSubmatrix& sm, AtfxReadState& state) {
  // An empty submatrix is passed over without the missing X axis warning.
  if (sm.LocalColumns.empty()) return {};
  const SubmatrixColumns columns = submatrix_columns(sm, state.doc);
  if (!columns.x) {
    state.warnings.push_back("ATFX submatrix " + sm.Id + " has no supported X axis and was skipped.");
    return {};
  }
  // Runs before the axis is examined, so a submatrix taken as readings needs an X column but not a
  // usable increment. A true result means none of its columns become channels.
  KORVANE_TRY(const bool vdc, collect_vdc_readings(columns.y, state));
  if (vdc) return {};
  const auto axis = x_axis_of(sm, *columns.x, state.doc);
  if (const auto* warning = std::get_if<std::string>(&axis)) {
    state.warnings.push_back(*warning);
    return {};
  }
  for (const AtfxLocalColumn* c : columns.y) KORVANE_TRY_VOID(build_column(*c, std::get<XAxis>(axis), state));
  return {};
}

// A wrapped sum could slip under the points limit. With a = UINT64_MAX - 1 and b = 2, only 1 is
// left before overflow, so the result stays at UINT64_MAX.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

// Whether the component's values have a size at all: the bound tests that need no DAT file (value
// type, overflow, block size) pass. One that fails them ends the read with its own message when
// the assembly reaches it, so its length counts toward no bound.
bool size_well_defined(const AtfxExternalComponent& component) {
  // With the largest possible file size, the end of the file cannot be what makes the plan fail.
  return plan_dat_component(UINT64_MAX, component).ok();
}

// What the document would make, counted from its columns before any DAT file is read: the
// signals (channels and readings) and the points of their replies (a time waveform shows at most
// kCiDisplayPoints of its values), as the assembly would build them.
struct AtfxOutput {
  std::uint64_t signals = 0;
  std::uint64_t points = 0;
};

// Follows the branches of assemble_submatrix without reading values. An RPM column of 500 values
// and a spectrum of 1000 under one valid axis add 2 signals and 1500 points.
AtfxOutput count_output(const AtfxDocument& doc) {
  AtfxOutput out;
  for (const AtfxSubmatrix& sm : doc.submatrices) {
    const SubmatrixColumns columns = submatrix_columns(sm, doc);
    if (!columns.x) continue;
    bool vdc = false;
    for (const AtfxLocalColumn* c : columns.y) {
      if (!c->component || !vdc_measurement_quantity(*c, doc)) continue;
      vdc = true;
      ++out.signals;
      if (size_well_defined(*c->component)) out.points = saturating_add(out.points, c->component->length);
    }
    // Mirrors the early returns of the assembly: after readings, or with an unusable axis, no
    // channels are built, so nothing more is counted.
    if (vdc || !std::holds_alternative<XAxis>(x_axis_of(sm, *columns.x, doc))) continue;
    for (const AtfxLocalColumn* c : columns.y) {
      const auto signal = column_signal(*c, doc);
      if (!c->component || !signal || signal->kind == SignalKind::Unsupported) continue;
      // Window blocks that are dropped after assembly count as well, since their values are read
      // before the drop.
      ++out.signals;
      if (!size_well_defined(*c->component)) continue;
      const std::uint64_t n = c->component->length;
      out.points = saturating_add(out.points,
                                  signal->kind == SignalKind::Time ? std::min<std::uint64_t>(n, kCiDisplayPoints) : n);
    }
  }
  return out;
}

// Drops the windowed time blocks BlockWin(ChN) whose plain Block(ChN) is present.
void drop_paired_window_blocks(std::vector<CiMeasurementChannel>& channels) {
  // Collected in a pass of its own because a window block may come before its plain block. With
  // Block(Ch1), BlockWin(Ch1) and BlockWin(Ch2), only BlockWin(Ch1) is removed.
  std::set<std::uint64_t> plain;
  for (const auto& c : channels)
    if (c.dataType == "time")
      if (const auto n = parse_indexed_name(c.name, "block")) plain.insert(*n);
  if (plain.empty()) return;
  std::erase_if(channels, [&](const CiMeasurementChannel& c) {
    if (c.dataType != "time") return false;
    const auto n = parse_indexed_name(c.name, "blockwin");
    return n && plain.count(*n) > 0;
  });
}

}  // namespace

// Checks the limits, assembles every submatrix in document order, drops paired window blocks and
// only then tests and counts the channels. The first failing submatrix ends the read without a
// partial measurement.
Result<CiMeasurement> assemble_atfx_measurement(const std::string& path, const std::string& format,
                                                const AtfxDocument& doc) {
  const AtfxOutput output = count_output(doc);
  if (output.signals > kMaxAtfxSignals) {
    return fail("The ATFX file lists " + std::to_string(output.signals) + " signals; a file of more than " +
                std::to_string(kMaxAtfxSignals) + " is refused.");
  }
  if (output.points > kMaxAtfxPoints) {
    return fail("The ATFX file's signals would give " + std::to_string(output.points) +
                " points; a file that gives more than " + std::to_string(kMaxAtfxPoints) + " is refused.");
  }
  AtfxReadState state(path, doc);
  for (const AtfxSubmatrix& sm : doc.submatrices) KORVANE_TRY_VOID(assemble_submatrix(sm, state));
  drop_paired_window_blocks(state.channels);
  // Only channels are tested, so a document that yields nothing but readings ends here too.
  if (state.channels.empty())
    return fail("No supported time waveform, RPM, or APS signals were found in the ATFX file.");
  if (!state.dat.entries.empty()) {
    std::string names;
    // Names appear in the order the files were first opened, including a file whose columns gave
    // no channel.
    for (const auto& entry : state.dat.entries) {
      if (!names.empty()) names += ", ";
      names += ci_file_name(entry.path);
    }
    state.metadata["datFile"] = names;
  }
  // Counts the channels left after the drop, without readings, and has to be set before the
  // channels are moved out below.
  state.metadata["supportedSignals"] = std::to_string(state.channels.size());

  CiMeasurement m;
  m.fileName = ci_file_name(path);
  m.format = format;
  m.channels = std::move(state.channels);
  m.readings = std::move(state.readings);
  m.metadata = std::move(state.metadata);
  m.warnings = std::move(state.warnings);
  return m;
}

// The document lives here for the whole assembly, whose state keeps references to it and to the
// path.
Result<CiMeasurement> read_atfx_file(const std::string& path, const std::string& format) {
  KORVANE_TRY(const AtfxDocument doc, read_atfx_document(path));
  return assemble_atfx_measurement(path, format, doc);
}

}  // namespace korvane::readers::ci
