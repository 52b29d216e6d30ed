#include "readers/ci/atfx_signals.h"

#include <cmath>
#include <set>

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

const MetadataMap kNoParameters;

bool is_x_axis_type(const std::string& axistype) { return ascii_iequals(axistype, "xaxis"); }

enum class SignalKind { Spectrum, Time, Rpm, Unsupported };

SignalKind classify(const std::string& name, const std::string& nvh_type, const std::string& data_type,
                    const std::string& unit) {
  const std::string n = ascii_lower(name), t = ascii_lower(nvh_type), d = ascii_lower(data_type), u = ascii_lower(unit);
  const auto has = [](const std::string& s, const char* part) { return s.find(part) != std::string::npos; };
  if (has(t, "autopower spectrum")) return SignalKind::Spectrum;
  if (n.starts_with("aps(")) return SignalKind::Spectrum;
  if (has(t, "crosspower") || has(t, "frequency response") || has(t, "coherence")) return SignalKind::Unsupported;
  if (n.starts_with("cps(") || n.starts_with("coh(") || n.starts_with("h(")) return SignalKind::Unsupported;
  if (has(d, "complex")) return SignalKind::Unsupported;
  if (has(t, "equidistant") && (has(n, "rpm") || u == "rpm")) return SignalKind::Rpm;
  if (has(t, "equidistant")) return SignalKind::Time;
  return SignalKind::Unsupported;
}

struct XAxis {
  double start = 0;
  double step = 0;
  std::string unit;
};

// The X axis of a submatrix, or none after adding the warning that skips it.
std::optional<XAxis> read_x_axis(const AtfxSubmatrix& sm, const AtfxLocalColumn& x, AtfxReadState& state) {
  const auto& gp = x.GenerationParameters;
  XAxis axis;
  if (ascii_iequals(x.SequenceRepresentation, "implicit_linear")) {
    axis.start = gp.size() > 0 ? gp[0] : 0.0;
    axis.step = gp.size() > 1 ? gp[1] : 0.0;
  } else if (ascii_iequals(x.SequenceRepresentation, "explicit") && !x.component && gp.size() >= 2) {
    axis.start = gp[0];
    axis.step = gp[1];
  } else {
    state.warnings.push_back("ATFX submatrix " + sm.Id + " uses unsupported X representation '" +
                             x.SequenceRepresentation + "'.");
    return std::nullopt;
  }
  if (!std::isfinite(axis.step) || !(axis.step > 0)) {
    state.warnings.push_back("ATFX submatrix " + sm.Id + " has invalid X increment " + format_double(axis.step) + ".");
    return std::nullopt;
  }
  const auto mq = state.doc.measurement_quantities.find(x.MeaQuantity);
  if (mq != state.doc.measurement_quantities.end()) {
    const auto unit = state.doc.units.find(mq->second.Unit);
    if (unit != state.doc.units.end()) axis.unit = unit->second == "S" ? "s" : unit->second;
  }
  return axis;
}

// Builds the channel of one Y column, or adds the warning that skips it.
Result<void> build_column(const AtfxLocalColumn& column, const XAxis& axis, AtfxReadState& state) {
  const AtfxDocument& doc = state.doc;
  const auto mq_it = doc.measurement_quantities.find(column.MeaQuantity);
  if (mq_it == doc.measurement_quantities.end()) {
    state.warnings.push_back("ATFX Y column " + column.Id + " has no measurement quantity and was skipped.");
    return {};
  }
  const AtfxMeasurementQuantity& mq = mq_it->second;
  const auto set = doc.parameter_sets.find(mq.ParameterSet);
  const MetadataMap& parameters = set == doc.parameter_sets.end() ? kNoParameters : set->second;
  const std::string name(trim_unicode(mq.Name));
  const std::string nvh_type = find_ci_parameter(parameters, "nvh_type").value_or("");
  std::optional<std::string> quantity_name;
  if (const auto q = doc.quantities.find(mq.Quantity); q != doc.quantities.end()) quantity_name = q->second;
  std::string unit;
  if (const auto u = doc.units.find(mq.Unit); u != doc.units.end()) unit = u->second;

  const SignalKind kind = classify(name, nvh_type, mq.DataType, unit);
  if (kind == SignalKind::Unsupported) {
    state.warnings.push_back("Signal '" + name + "' (" + (nvh_type.empty() ? std::string("unknown type") : nvh_type) +
                             ") is outside the current reader scope and was skipped.");
    return {};
  }
  if (!column.component) {
    state.warnings.push_back("Signal '" + name + "' has no supported external DAT component and was skipped.");
    return {};
  }
  KORVANE_TRY(const DatValues values, atfx_component_values(state, *column.component, signal_decode_message(name, "")));
  if (values.empty()) {
    state.warnings.push_back("Signal '" + name + "' contains no samples.");
    return {};
  }
  std::optional<double> sample_rate;
  if (const auto rate = find_ci_parameter(parameters, "_CI_sample rate"))
    sample_rate = parse_decimal(trim_unicode(*rate));

  const size_t count = state.channels.size();
  if (kind == SignalKind::Spectrum) {
    state.channels.push_back(build_ci_aps_channel(count, name, quantity_name, values.values(), axis.start, axis.step,
                                                  axis.unit, unit, sample_rate, parameters, *column.component,
                                                  state.warnings));
  } else {
    state.channels.push_back(build_ci_equidistant_channel(count, name, kind == SignalKind::Rpm ? "rpm" : "time",
                                                          values.values(), axis.start, axis.step, axis.unit, unit,
                                                          sample_rate, parameters, *column.component));
  }
  return {};
}

Result<void> assemble_submatrix(const AtfxSubmatrix& sm, AtfxReadState& state) {
  if (sm.LocalColumns.empty()) return {};
  std::vector<const AtfxLocalColumn*> listed;
  for (const std::string& id : sm.LocalColumns) {
    const auto it = state.doc.local_columns.find(id);
    if (it != state.doc.local_columns.end()) listed.push_back(&it->second);
  }
  const AtfxLocalColumn* x = nullptr;
  for (const AtfxLocalColumn* c : listed) {
    if (c->Independent || is_x_axis_type(c->axistype)) {
      x = c;
      break;
    }
  }
  if (!x) {
    state.warnings.push_back("ATFX submatrix " + sm.Id + " has no supported X axis and was skipped.");
    return {};
  }
  std::vector<const AtfxLocalColumn*> y_columns;
  for (const AtfxLocalColumn* c : listed) {
    if (c->Independent || is_x_axis_type(c->axistype)) continue;
    if (!c->Submatrix.empty() && c->Submatrix != sm.Id) continue;
    y_columns.push_back(c);
  }
  KORVANE_TRY(const bool vdc, collect_vdc_readings(y_columns, state));
  if (vdc) return {};
  const auto axis = read_x_axis(sm, *x, state);
  if (!axis) return {};
  for (const AtfxLocalColumn* c : y_columns) KORVANE_TRY_VOID(build_column(*c, *axis, state));
  return {};
}

// Drops the windowed time blocks BlockWin(ChN) whose plain Block(ChN) is present.
void drop_paired_window_blocks(std::vector<CiMeasurementChannel>& channels) {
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

Result<CiMeasurement> assemble_atfx_measurement(const std::string& path, const std::string& format,
                                                const AtfxDocument& doc) {
  AtfxReadState state(path, doc);
  for (const AtfxSubmatrix& sm : doc.submatrices) KORVANE_TRY_VOID(assemble_submatrix(sm, state));
  drop_paired_window_blocks(state.channels);
  if (state.channels.empty())
    return fail("No supported time waveform, RPM, or APS signals were found in the ATFX file.");
  if (!state.dat.entries.empty()) {
    std::string names;
    for (const auto& entry : state.dat.entries) {
      if (!names.empty()) names += ", ";
      names += ci_file_name(entry.path);
    }
    state.metadata["datFile"] = names;
  }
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

Result<CiMeasurement> read_atfx_file(const std::string& path, const std::string& format) {
  KORVANE_TRY(const AtfxDocument doc, read_atfx_document(path));
  return assemble_atfx_measurement(path, format, doc);
}

}  // namespace korvane::readers::ci
