// The ladders of the all-pole approximations (Butterworth, Chebyshev,
// Bessel, Legendre), for low_pass_prototype.cpp, which checks the order,
// the ripple and the load ratio first.
//
//   PrototypeResult p = SynthesiseAllPole(approximation, load_ratio, FirstElement::kShunt);
#pragma once

#include "design/low_pass_prototype.h"

namespace kiv::design {

PrototypeResult SynthesiseAllPole(const Approximation& approximation, double load_ratio,
                                  FirstElement first);
double AllPoleLossDb(const Approximation& approximation, double omega);

}  // namespace kiv::design
