// Butterworth: D = 1 + w^(2n). Poles and reflection zeros in closed form.
#include <boost/math/constants/constants.hpp>
#include <cmath>

#include "design/all_pole_shape.h"

namespace kiv::design {
namespace {

// exp(j pi (2k + n - 1) / 2n), k = 1 ... n: the left half of the unit circle.
std::vector<PlainComplex<Real>> UnitCirclePoles(int n, const Real& radius) {
  const Real pi = boost::math::constants::pi<Real>();
  std::vector<PlainComplex<Real>> poles;
  for (int k = 1; k <= n; ++k) {
    const Real theta = pi * (2 * k - 1) / (2 * n);
    // theta = pi/2 (odd n): the real root, exactly.
    const Real im = 2 * k - 1 == n ? Real(0) : Real(radius * cos(theta));
    poles.push_back({Real(-radius * sin(theta)), im});
  }
  return poles;
}

}  // namespace

AllPoleShape ButterworthShape(int order) {
  return {PolynomialFromRoots(UnitCirclePoles(order, Real(1)), Real(1)), Real(1)};
}

// F F* = (1 - K) + (-s^2)^n: the poles' circle shrunk to (1 - K)^(1/2n).
std::vector<PlainComplex<Real>> ButterworthReflectionZeros(int order, const Real& one_minus_k) {
  if (one_minus_k == 0) return std::vector<PlainComplex<Real>>(order);
  return UnitCirclePoles(order, pow(one_minus_k, Real(1) / (2 * order)));
}

double ButterworthLossDb(int order, double omega) {
  return LossDbFromLogOfSquare(2.0 * order * std::log(std::fabs(omega)));
}

}  // namespace kiv::design
