// Conversion of one block between acceleration (m/s²), velocity (mm/s) and displacement (µm) in
// the frequency domain: the block less its mean is transformed once, and each target quantity
// multiplies every bin by the matching power of j2πf and a unit factor, clears the bins outside
// the pass band and transforms back. A plan holds the transforms and buffers of one block length,
// and the bin factors of the conversions made with it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "recorder/fft.h"

namespace korvane::recorder {

// Quantity codes, equal to the measure-mode codes 0..2.
enum class VibrationQuantity : std::uint8_t { Acceleration = 0, Velocity = 1, Displacement = 2 };
std::string_view quantity_unit(VibrationQuantity q);  // "m/s²", "mm/s", "µm"
double quantity_scale(VibrationQuantity q);           // 1, 0.001, 0.000001
char quantity_letter(VibrationQuantity q);            // 'A', 'V', 'D'

// The factor H of every bin of one conversion order, for one sample rate and pair of cuts: its
// real part for an even order, its imaginary part for an odd one (the other part is 0); a bin
// outside the pass band is not kept.
struct ConversionBinFactors {
  int order = 0;
  double sample_rate_hz = 0.0, low_cut_hz = 0.0, high_cut_hz = 0.0;
  std::vector<double> h;
  std::vector<std::uint8_t> kept;
};

struct QuantityConversionPlan {
  std::size_t n = 0;
  std::shared_ptr<const ComplexFft> forward;
  std::shared_ptr<const ComplexFft> inverse;
  ComplexBuffer spectrum;                     // the transformed block of the channel in hand
  ComplexBuffer output;                       // written and back-transformed by each conversion
  std::vector<ConversionBinFactors> factors;  // made on first use, kept for the next blocks
};

// `n` at least 1.
QuantityConversionPlan plan_quantity_conversion(std::uint64_t n);
// Fills the spectrum with the transform of `samples` (n values) less their mean.
void load_block_spectrum(QuantityConversionPlan& plan, std::span<const float> samples);
// The n samples of the loaded block in quantity `to`; the spectrum stays as loaded.
std::vector<double> convert_block_quantity(QuantityConversionPlan& plan, double sample_rate_hz, VibrationQuantity from,
                                           VibrationQuantity to, double low_cut_hz, double high_cut_hz);

}  // namespace korvane::recorder
