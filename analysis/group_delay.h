// Group delay by numerical differentiation of the exact solver's phase.
//
//   std::vector<double> tau = ComputeGroupDelays(batch, frequencies, attenuations);
//
// tau(f) = d(arg A)/d(omega) with omega = f * TWO_PI. The phase of A is a
// smooth function of f away from transmission zeros, and the solver gives it
// to a few units in the last place, so a central difference of the phase at
// f - d and f + d, extrapolated to d -> 0, reaches the delay to about 1e-12
// relative. The steps are powers of two, d = |f| 2^-11 .. |f| 2^-10 at
// first, so f +- d are exact and the difference is truly central. Each
// round halves d and extends a Richardson table (Ridders' method: the
// central difference's error is a series in d^2); a point stops when the
// table's error estimate falls below 1e-12 of its value, or when it starts
// to grow again because rounding of the phase, amplified by 1/d, takes over
// (a narrow resonance needs small steps; most points finish in three
// rounds). The solver is asked for every point still open at once in each
// round, so its threads share the work.
//
// A second solve of the sensitivity system would give the derivative
// analytically, but only through a solver of our own beside the exact one;
// differences of the exact solver need nothing but its values.
#pragma once

#include <span>
#include <vector>

#include "analysis/attenuation_batch.h"
#include "model/complex_value.h"

namespace kiv {

// Upper bound of the solves per frequency beyond its own, for progress.
constexpr int GROUP_DELAY_MAX_SOLVES = 32;

// attenuations[i] = A(frequencies[i]) from the batch. NaN where f is 0 (the
// solver's 0 Hz network is not the limit of its others), not finite, or
// where A is 0 or not finite at f or a point of the stencil. progress, if
// given, gets the solves done so far out of frequencies.size() *
// GROUP_DELAY_MAX_SOLVES.
std::vector<double> ComputeGroupDelays(const AttenuationBatch& batch,
                                       std::span<const double> frequencies,
                                       std::span<const Complex> attenuations,
                                       const ProgressFn& progress = {});

}  // namespace kiv
