// Where a filter's band lies, and how a real frequency maps onto the
// normalised low-pass prototype (cut-off 1 rad/s).
//
//   FrequencyBand band{FilterType::kBandPass, 0, 10.7e6, 200e3};
//   double omega = NormalisedFrequency(band, 11.2e6);   // the prototype's frequency there
//   BandEdges e = EdgesOf(band);                        // 10.6e6 ... 10.8e6
//
// Low-pass:  omega = f / fc            high-pass: omega = fc / f
// Band-pass: omega = |f^2 - f0^2| / (f BW)
// Band-stop: omega = f BW / |f^2 - f0^2|
// with the geometric centre f0 = sqrt(f1 f2) and the bandwidth BW = f2 - f1,
// so that the prototype's cut-off lands on both edges f1 and f2.
#pragma once

#include <vector>

namespace kiv::design {

enum class FilterType { kLowPass, kHighPass, kBandPass, kBandStop };

struct FrequencyBand {
  FilterType type = FilterType::kLowPass;
  double cutoff_hz = 0.0;     // low-pass and high-pass
  double center_hz = 0.0;     // band-pass and band-stop: the geometric centre f0
  double bandwidth_hz = 0.0;  // band-pass and band-stop: f2 - f1
};

struct BandLimits {
  double lower_hz = 0.0;  // f1 (the cut-off for low-pass and high-pass)
  double upper_hz = 0.0;  // f2 (the cut-off for low-pass and high-pass)
};

bool IsBandType(FilterType type);

// The edges f1 < f2 with f1 f2 = f0^2 and f2 - f1 = BW (the cut-off twice
// for low-pass and high-pass).
BandLimits EdgesOf(const FrequencyBand& band);

// The prototype's frequency (rad/s, >= 0) where the filter is at f_hz;
// infinity where the prototype is at infinity (f0 for band-stop, 0 Hz for
// high-pass and band-pass).
double NormalisedFrequency(const FrequencyBand& band, double f_hz);

// The frequencies (Hz, increasing) where the prototype is at omega > 0:
// one for low-pass and high-pass, two for the band types.
std::vector<double> FrequenciesAt(const FrequencyBand& band, double omega);

}  // namespace kiv::design
