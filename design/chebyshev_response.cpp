// Chebyshev: D = 1 + epsilon^2 T_n(w)^2, equal ripple up to 1 rad/s.
// Poles and reflection zeros in closed form: both solve
// T_n(w) = +-j c / epsilon (c = 1 for the poles, sqrt(1 - K) for F), whose
// roots lie on an ellipse: s = -sinh(a) sin(theta_k) + j cosh(a) cos(theta_k),
// a = asinh(c / epsilon) / n, theta_k = (2k - 1) pi / 2n.
#include <boost/math/constants/constants.hpp>
#include <cmath>
#include <numbers>

#include "design/all_pole_shape.h"

namespace kiv::design {
namespace {

std::vector<PlainComplex<Real>> EllipseRoots(int n, const Real& c_over_epsilon) {
  const Real pi = boost::math::constants::pi<Real>();
  const Real a = log(c_over_epsilon + sqrt(c_over_epsilon * c_over_epsilon + 1)) / n;
  const Real sinh_a = sinh(a);
  const Real cosh_a = cosh(a);
  std::vector<PlainComplex<Real>> roots;
  for (int k = 1; k <= n; ++k) {
    const Real theta = pi * (2 * k - 1) / (2 * n);
    Real re = -sinh_a * sin(theta);
    Real im = cosh_a * cos(theta);
    if (2 * k - 1 == n) im = 0;  // theta = pi/2: the real root, exactly
    roots.push_back({re, im});
  }
  return roots;
}

}  // namespace

Real ChebyshevEpsilonSquared(double ripple_db) {
  return exp(Real(ripple_db) * log(Real(10)) / 10) - 1;
}

AllPoleShape ChebyshevShape(int order, double ripple_db) {
  const Real epsilon = sqrt(ChebyshevEpsilonSquared(ripple_db));
  // D's leading coefficient is epsilon^2 4^(n-1): T_n leads with 2^(n-1).
  const Real lead = epsilon * pow(Real(2), order - 1);
  return {PolynomialFromRoots(EllipseRoots(order, 1 / epsilon), lead), lead};
}

std::vector<PlainComplex<Real>> ChebyshevReflectionZeros(int order, double ripple_db,
                                                         const Real& one_minus_k) {
  const Real epsilon = sqrt(ChebyshevEpsilonSquared(ripple_db));
  return EllipseRoots(order, sqrt(one_minus_k) / epsilon);
}

double ChebyshevLossDb(int order, double ripple_db, double omega) {
  const double log_epsilon_squared = std::log(std::expm1(ripple_db * std::numbers::ln10 / 10));
  const double w = std::fabs(omega);
  double log_t;  // ln |T_n(w)|
  if (w <= 1) {
    log_t = std::log(std::fabs(std::cos(order * std::acos(w))));
  } else {
    // cosh(n acosh w) = e^(nA) (1 + e^(-2nA)) / 2, without overflow.
    const double n_a = order * std::acosh(w);
    log_t = n_a + std::log1p(std::exp(-2 * n_a)) - std::numbers::ln2;
  }
  return LossDbFromLogOfSquare(log_epsilon_squared + 2 * log_t);
}

}  // namespace kiv::design
