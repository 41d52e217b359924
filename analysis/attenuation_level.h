// The level the plots and the CSV show for an attenuation A:
//
//   double d = AttenuationLevel(a, model.gain_hosei);   // 20 log10|A| - gain_hosei
//   double same = LevelOfMagnitude(Magnitude(a), model.gain_hosei);
#pragma once

#include <cmath>

#include "analysis/complex_arith.h"

namespace kiv {

constexpr double DECIBELS_PER_DECADE = 20.0;  // 20 log10 of an amplitude ratio

// The level of a magnitude |A| already taken, the same operations.
inline double LevelOfMagnitude(double magnitude, double gain_hosei) {
  return DECIBELS_PER_DECADE * std::log10(magnitude) - gain_hosei;
}

// d(A) = 20 * log10(|A|) - gain_hosei: +inf for an infinite A, -inf for 0.
inline double AttenuationLevel(Complex a, double gain_hosei) {
  return LevelOfMagnitude(Magnitude(a), gain_hosei);
}

}  // namespace kiv
