#include "recorder/signal_integration.h"

#include <cmath>
#include <numbers>

namespace korvane::recorder {

std::string_view quantity_unit(VibrationQuantity q) {
  switch (q) {
    case VibrationQuantity::Acceleration: return "m/s²";
    case VibrationQuantity::Velocity: return "mm/s";
    case VibrationQuantity::Displacement: break;
  }
  return "µm";
}

double quantity_scale(VibrationQuantity q) {
  switch (q) {
    case VibrationQuantity::Acceleration: return 1.0;
    case VibrationQuantity::Velocity: return 0.001;
    case VibrationQuantity::Displacement: break;
  }
  return 0.000001;
}

char quantity_letter(VibrationQuantity q) {
  switch (q) {
    case VibrationQuantity::Acceleration: return 'A';
    case VibrationQuantity::Velocity: return 'V';
    case VibrationQuantity::Displacement: break;
  }
  return 'D';
}

QuantityConversionPlan plan_quantity_conversion(std::uint64_t n) {
  QuantityConversionPlan plan;
  plan.n = static_cast<std::size_t>(n);
  plan.forward = ComplexFft::get(plan.n, FftDirection::Forward);
  plan.inverse = ComplexFft::get(plan.n, FftDirection::Inverse);
  plan.spectrum = ComplexBuffer(plan.n);
  plan.output = ComplexBuffer(plan.n);
  return plan;
}

void load_block_spectrum(QuantityConversionPlan& plan, std::span<const float> samples) {
  const std::size_t n = plan.n;
  double sum = 0.0;
  for (std::size_t i = 0; i < n; ++i) sum += static_cast<double>(samples[i]);
  const double mean = sum / static_cast<double>(n);
  for (std::size_t i = 0; i < n; ++i) plan.spectrum[i] = {static_cast<double>(samples[i]) - mean, 0.0};
  plan.forward->execute(plan.spectrum);
}

std::vector<double> convert_block_quantity(QuantityConversionPlan& plan, double fs, VibrationQuantity from,
                                           VibrationQuantity to, double low_cut_hz, double high_cut_hz) {
  const std::size_t n = plan.n;
  const double df = fs / static_cast<double>(n);
  const int order = static_cast<int>(to) - static_cast<int>(from);
  const double low_floor = order > 0 ? (std::isnan(low_cut_hz) ? df : std::max(df, low_cut_hz)) : 0.0;
  const double nyquist = fs / 2.0;
  const double high_limit = (high_cut_hz > 0.0 && high_cut_hz < nyquist ? high_cut_hz : nyquist) + 1e-10 * df;
  const double u = quantity_scale(from) / quantity_scale(to);
  const bool odd_order = order == 1 || order == -1;

  const std::complex<double>* bins = plan.spectrum.data();
  std::complex<double>* out = plan.output.data();
  out[0] = {0.0, 0.0};
  for (std::size_t i = 1; i < n; ++i) {
    const double f = i > n / 2 ? (static_cast<double>(i) - static_cast<double>(n)) * df : static_cast<double>(i) * df;
    if (std::abs(f) < low_floor || std::abs(f) > high_limit || (n % 2 == 0 && i == n / 2 && odd_order)) {
      out[i] = {0.0, 0.0};
      continue;
    }
    const double w = 2.0 * std::numbers::pi * f;
    // H = c + jd
    double c = 0.0, d = 0.0;
    switch (order) {
      case 2: c = -1.0 / (w * w); break;
      case 1: d = -1.0 / w; break;
      case 0: c = 1.0; break;
      case -1: d = w; break;
      default: c = -(w * w); break;
    }
    const double a = bins[i].real(), b = bins[i].imag();
    out[i] = {(a * c - b * d) * u, (a * d + b * c) * u};
  }
  plan.inverse->execute(plan.output);
  std::vector<double> result(n);
  const double scale = static_cast<double>(n);
  for (std::size_t i = 0; i < n; ++i) result[i] = out[i].real() / scale;
  return result;
}

}  // namespace korvane::recorder
