/*
 * Maps between frequencies in hertz and the normalised low-pass prototype's frequency for the four
 * filter types, in both directions, and finds a band's two edges from its centre and bandwidth.
 * EdgesOf and FrequenciesAt solve the same quadratic in the same form, free of cancellation.
 */
#include "design/frequency_band.h"

#include <cmath>
#include <limits>

namespace kiv::design {

bool IsBandType(FilterType type) {
  return type == FilterType::kBandPass || type == FilterType::kBandStop;
}

BandLimits EdgesOf(const FrequencyBand& band) {
  if (!IsBandType(band.type)) return {band.cutoff_hz, band.cutoff_hz};
  // f1 = (sqrt(BW^2 + 4 f0^2) - BW) / 2, written so that a narrow band
  // loses no digits to the subtraction: f1 = 2 f0^2 / (sqrt(BW^2 + 4 f0^2) + BW).
  const double f0 = band.center_hz;
  const double bw = band.bandwidth_hz;
  const double root = std::sqrt(bw * bw + 4.0 * f0 * f0);
  // For f0 = 2 and BW = 3: root = 5, lower = 8 / 8 = 1, upper = 4, with 1 x 4 = f0^2 and 4 - 1 =
  // BW.
  const double lower = 2.0 * f0 * f0 / (root + bw);
  return {lower, lower + bw};
}

double NormalisedFrequency(const FrequencyBand& band, double f_hz) {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  const double f0 = band.center_hz;
  const double bw = band.bandwidth_hz;
  switch (band.type) {
    case FilterType::kLowPass:
      return f_hz / band.cutoff_hz;
    case FilterType::kHighPass:
      // 0 Hz would divide by zero, so the prototype's infinity is returned directly, as for
      // band-pass at 0 Hz and band-stop at f0.
      return f_hz == 0.0 ? kInfinity : band.cutoff_hz / f_hz;
    case FilterType::kBandPass:
      // With f0 = 2 and BW = 3, the edge f = 4 gives |16 - 4| / 12 = 1, the prototype's cut-off.
      return f_hz == 0.0 ? kInfinity : std::abs((f_hz - f0) * (f_hz + f0)) / (f_hz * bw);
    case FilterType::kBandStop: {
      const double d = std::abs((f_hz - f0) * (f_hz + f0));
      return d == 0.0 ? kInfinity : f_hz * bw / d;
    }
  }
  // Reached only for a value outside the enumeration.
  return kInfinity;
}

std::vector<double> FrequenciesAt(const FrequencyBand& band, double omega) {
  const double f0 = band.center_hz;
  // Both band types come to |f^2 - f0^2| = f w: f = (sqrt(w^2 + 4 f0^2) -+ w) / 2.
  const auto pair = [f0](double w) {
    const double root = std::sqrt(w * w + 4.0 * f0 * f0);
    // lower is the smaller root and upper = lower + w, so the pair comes out increasing.
    const double lower = 2.0 * f0 * f0 / (root + w);
    return std::vector<double>{lower, lower + w};
  };
  switch (band.type) {
    case FilterType::kLowPass:
      return {omega * band.cutoff_hz};
    case FilterType::kHighPass:
      return {band.cutoff_hz / omega};
    case FilterType::kBandPass:
      // Band-pass sits at omega where |f^2 - f0^2| = f (omega BW); band-stop sits where it equals
      // f (BW / omega).
      return pair(omega * band.bandwidth_hz);
    case FilterType::kBandStop:
      return pair(band.bandwidth_hz / omega);
  }
  return {};
}

}  // namespace kiv::design
