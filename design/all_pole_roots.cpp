// The parts the responses found by polynomial roots share.
#include <cmath>
#include <numbers>

#include "design/all_pole_shape.h"
#include "design/polynomial_roots.h"

namespace kiv::design {

std::vector<PlainComplex<Real>> LeftHalfPlaneRootsInOmegaSquared(RealPolynomial d) {
  // A low coefficient that is exactly 0 is a root at x = 0, hence at s = 0
  // (one F zero for each power of x, as F F* has (-s^2)^m).
  std::size_t at_zero = 0;
  while (at_zero + 1 < d.size() && d[at_zero] == 0) ++at_zero;
  d.erase(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(at_zero));
  std::vector<PlainComplex<Real>> roots(at_zero);
  if (d.size() > 1) {
    for (const PlainComplex<Real>& x : PolynomialRoots(d)) {
      // s^2 = -x; of the two square roots, the one with Re s <= 0.
      const PlainComplex<Real> root = PrincipalSqrt({Real(-x.re), Real(-x.im)});
      roots.push_back({Real(-root.re), Real(-root.im)});
    }
  }
  return roots;
}

std::vector<PlainComplex<Real>> ReflectionZerosFromLoss(const RealPolynomial& d,
                                                        const Real& one_minus_k) {
  RealPolynomial excess = d;  // D - K = (D - 1) + (1 - K), D(0) = 1
  excess[0] = one_minus_k;
  return LeftHalfPlaneRootsInOmegaSquared(excess);
}

double LossDbFromLogOfSquare(double log_characteristic_squared) {
  const double u = log_characteristic_squared;
  const double log_d = u > 0 ? u + std::log1p(std::exp(-u)) : std::log1p(std::exp(u));
  return 10.0 / std::numbers::ln10 * log_d;
}

}  // namespace kiv::design
