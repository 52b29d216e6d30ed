/*
 * Turns one data buffer of a parsed TXV file into a display-ready channel. The slot's
 * configuration selects the stored codes, then the measurement function and the buffer size decide
 * between spectrum, float32 waveform and int16 waveform. Identity and common metadata are filled
 * in first; each branch then decodes its values and sets axes and units. Waveforms pass through
 * the display reduction, while a spectrum is not reduced.
 */
#include "readers/txv/txv_channels.h"

#include <cmath>

#include "core/number_format.h"
#include "readers/display_decimation.h"

namespace korvane::readers::txv {
namespace {

std::string num(std::uint64_t v) { return std::to_string(v); }

// Moves a reduced waveform into the channel and records its display metadata.
void take_display_series(MeasurementChannel& ch, DecimatedSeries series) {
  // The size is read before the moves below empty the series; it can be smaller than the caller's
  // pointCount.
  ch.metadata["displayPointCount"] = num(series.x.size());
  if (series.note) ch.metadata["displayReduction"] = *series.note;
  ch.x = std::move(series.x);
  ch.y = std::move(series.y);
}

}  // namespace

Result<MeasurementChannel> build_txv_channel(std::span<const std::uint8_t> bytes, const TxvParameters& p,
                                             ByteOrder order, std::uint16_t linesFFT,
                                             std::vector<std::string>& warnings, const TxvBufferRef& buf) {
  const std::size_t slot = buf.slot;
  // Index into the three-entry per-configuration arrays. A stored byte of 3 or more falls back to
  // the slot number, so byte 7 in slot 1 gives c = 1 and the lookups stay in range.
  const std::size_t c = p.slot_configuration(slot);
  const std::uint32_t physical = p.slot_physical_channel(slot);
  const std::uint8_t function = p.msrfunc[c];
  const std::uint8_t mode = p.amplitudeMode[c];
  // With pwr2 = 10, n is 1024 samples and lines is 25 << 4 = 400. The shift by pwr2 - 6 needs a
  // pwr2 of at least 6, which the header tests ensure.
  const std::uint64_t n = std::uint64_t{1} << p.pwr2;
  const std::uint64_t lines = std::uint64_t{25} << (p.pwr2 - 6);
  const std::string slot_text = num(slot + 1);

  // For pwr2 = 10 a time buffer must hold 4096 bytes (float32) or 2048 (int16), while an FFT
  // buffer only has to be a multiple of 4. Both failures return before a warning is pushed, which
  // keeps the promise that a failed call appends nothing.
  enum class Kind { spectrum, float32, int16 } kind;
  if (function == 1) {
    if (buf.size % 4 != 0)
      return fail("FFT buffer " + slot_text + " има размер " + num(buf.size) + " bytes, който не се дели на 4");
    kind = Kind::spectrum;
  } else if (buf.size == 4 * n) {
    kind = Kind::float32;
  } else if (buf.size == 2 * n) {
    kind = Kind::int16;
  } else {
    return fail("Time buffer " + slot_text + " има неочакван размер " + num(buf.size) +
                " bytes: при pwr2=" + num(p.pwr2) + " се очакват " + num(4 * n) + " bytes (" + num(n) +
                " float32 samples) или " + num(2 * n) + " bytes (legacy int16).");
  }

  MeasurementChannel ch;
  MetadataMap& md = ch.metadata;
  md["dataSlot"] = slot_text;
  md["physicalChannel"] = num(physical + 1);
  md["configurationIndex"] = num(c + 1);
  md["measurementFunction"] = std::string(measurement_function_text(function));
  md["amplitudeMode"] = std::string(amplitude_letter(mode));
  md["window"] = std::string(window_text(p.window[c]));
  md["sensitivity"] = format_fixed(p.sensitivity[c], 9);
  md["storedRms"] = format_fixed(p.storedRms[c], 9);
  md["storedPeakToPeak"] = format_fixed(p.storedPeakToPeak[c], 9);
  md["hpfCode"] = num(p.hpfCode[c]);

  const char* kind_word = kind == Kind::spectrum ? "spectrum" : "time";
  ch.id = "ch" + num(physical + 1) + "-" + kind_word + "-data" + slot_text;
  ch.name = "Channel " + num(physical + 1);
  ch.dataType = kind_word;
  const double stored_rms = p.storedRms[c];
  // A NaN, infinite or negative value leaves the channel's field unset, though its metadata entry
  // above is written either way.
  if (std::isfinite(stored_rms) && stored_rms >= 0) ch.storedRms = stored_rms;

  const std::span<const std::uint8_t> data = bytes.subspan(buf.start, buf.size);
  const std::string letter(amplitude_letter(mode));
  if (kind == Kind::spectrum) {
    const std::size_t values = buf.size / 4;
    if (values != lines) {
      warnings.push_back("Data " + slot_text + ": pwr2=" + num(p.pwr2) + " дава " + num(lines) +
                         " FFT линии, но буферът съдържа " + num(values) +
                         " float32 стойности; използван е реалният размер на буфера.");
    }
    if (linesFFT != 0 && linesFFT != values) {
      warnings.push_back("Data " + slot_text + ": deprecated linesFFT=" + num(linesFFT) + " не съвпада с " +
                         num(values) + " стойности в буфера.");
    }
    // Raw value 0 is skipped and point k takes raw value k + 1, so 400 values give 399 points.
    // Point 0 is set to 0 without a read; point 1 sits at dF and comes from raw value 2, at byte
    // 8.
    const std::size_t points = values - 1;
    ch.x.resize(points);
    ch.y.resize(points);
    const double df = p.dF;
    for (std::size_t k = 0; k < points; ++k) {
      ch.x[k] = static_cast<double>(k) * df;
      ch.y[k] = k == 0 ? 0.0 : static_cast<double>(read_f32(data, 4 * (k + 1), order));
    }
    md["spectrumType"] = mode == 3 ? "Envelope" : "Spectrum";
    md["pointCount"] = num(points);
    md["rawPointCount"] = num(values);
    md["skippedRawIndex"] = "0";
    md["dF"] = format_fixed(p.dF, 9);
    md["linesFromPwr2"] = num(lines);
    ch.xUnit = "Hz";
    ch.yUnit = std::string(amplitude_unit(mode));
    ch.amplitudeType = "Peak";
    ch.description = std::string("TXV ") + (mode == 3 ? "Envelope spectrum" : "FFT spectrum") + " · " + letter +
                     " mode · data buffer " + slot_text;
    return ch;
  }

  const std::size_t count = static_cast<std::size_t>(n);
  std::vector<float> samples(count);
  md["pointCount"] = num(n);
  md["fullSampleCount"] = num(n);
  if (kind == Kind::float32) {
    // For a time waveform dF is the sampling interval in seconds: 0.0001 gives an axis step of 0.1
    // ms and a rate of 10000 Hz. The header tests require dF above 0, so the division is defined.
    const double dt = p.dF;
    for (std::size_t i = 0; i < count; ++i) samples[i] = read_f32(data, 4 * i, order);
    take_display_series(ch, decimate_min_max_envelope(samples, 0.0, dt * 1000.0, kDisplayPoints));
    md["sampleFormat"] = "float32";
    md["engineeringScaling"] = "stored in payload";
    md["timeStep_s"] = format_fixed(dt, 12);
    md["timeStep_ms"] = format_fixed(1000.0 * dt, 9);
    md["sampleRate_Hz"] = format_fixed(1.0 / dt, 6);
    md["samplingLength_ms"] = format_fixed(static_cast<double>(n - 1) * 1000.0 * dt, 6);
    ch.xUnit = "ms";
    ch.yUnit = std::string(amplitude_unit(mode));
    ch.sampleRate = 1.0 / dt;
    ch.description = "TXV time waveform · " + letter + " mode · data buffer " + slot_text;
    return ch;
  }

  warnings.push_back("Data " + slot_text + ": разпознат е legacy int16 time waveform (" + num(n) +
                     " samples). Инженерното мащабиране не е потвърдено; данните се показват като raw.");
  // The cast through int16_t restores the sign: 0xFFFF becomes -1, not 65535.
  for (std::size_t i = 0; i < count; ++i)
    samples[i] = static_cast<float>(static_cast<std::int16_t>(read_u16(data, 2 * i, order)));
  take_display_series(ch, decimate_min_max_envelope(samples, 0.0, 1.0, kDisplayPoints));
  md["sampleFormat"] = "int16 legacy";
  md["note"] =
      "Legacy C911 int16 payload; engineering scaling/time axis is not applied because it is not yet verified.";
  ch.xUnit = "sample";
  ch.yUnit = "raw";
  ch.description = "TXV legacy time waveform · data buffer " + slot_text;
  return ch;
}

}  // namespace korvane::readers::txv
