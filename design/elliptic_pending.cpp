// Temporary: the elliptic synthesis is written elsewhere; until it is
// merged, elliptic designs are refused.
#include <cmath>

#include "design/elliptic_approximation.h"

namespace kiv::design {

PrototypeResult SynthesiseElliptic(const Approximation&, double, FirstElement) {
  PrototypeResult result;
  result.error = "elliptic designs are not built yet";
  return result;
}

double EllipticLossDb(const Approximation&, double) { return NAN; }

int EllipticLeastOrder(Approximation, double, double) { return 0; }

double EllipticStopbandEdge(const Approximation&) { return NAN; }

}  // namespace kiv::design
