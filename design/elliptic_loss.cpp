// The elliptic approximation's loss, stop-band edge and least order.
#include <limits>

#include "design/elliptic_approximation.h"
#include "design/elliptic_characteristic.h"

namespace kiv::design {

namespace {

// An order whose own edge is within this of the required edge meets it:
// the edge is computed to far better, and a requirement typed from a
// printed edge should not need the next order.
const double EDGE_SLACK = 1e-12;

}  // namespace

double EllipticLossDb(const Approximation& approximation, double omega) {
  const EllipticCharacteristic e = MakeEllipticCharacteristic(approximation);
  if (!e.error.empty() || !(omega >= 0)) return std::numeric_limits<double>::quiet_NaN();
  return static_cast<double>(e.LossDb(omega));
}

double EllipticStopbandEdge(const Approximation& approximation) {
  const EllipticCharacteristic e = MakeEllipticCharacteristic(approximation);
  if (!e.error.empty()) return std::numeric_limits<double>::quiet_NaN();
  return static_cast<double>(e.StopbandEdge());
}

int EllipticLeastOrder(Approximation approximation, double omega_stop, double stopband_db) {
  if (!(omega_stop > 1)) return 0;
  approximation.stopband_db = stopband_db;
  for (int n = 1; n <= MAX_ORDER; ++n) {
    approximation.order = n;
    const double edge = EllipticStopbandEdge(approximation);
    if (!(edge == edge)) return 0;
    if (edge <= omega_stop * (1 + EDGE_SLACK)) return n;
  }
  return 0;
}

}  // namespace kiv::design
