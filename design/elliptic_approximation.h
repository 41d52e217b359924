// The elliptic (Cauer) approximation: equal ripple in both bands, finite
// transmission zeros. low_pass_prototype.h dispatches here.
//
//   PrototypeResult p = SynthesiseElliptic(approximation, load_ratio, first);
#pragma once

#include "design/low_pass_prototype.h"

namespace kiv::design {

PrototypeResult SynthesiseElliptic(const Approximation& approximation, double load_ratio,
                                   FirstElement first);
double EllipticLossDb(const Approximation& approximation, double omega);
int EllipticLeastOrder(Approximation approximation, double omega_stop, double stopband_db);

}  // namespace kiv::design
