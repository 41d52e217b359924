// Bessel (Thomson): E(s) = theta_n(w0 s) / theta_n(0), theta_n the reverse
// Bessel polynomial, theta_n(s) = sum (2n - k)! / (2^(n-k) k! (n-k)!) s^k,
// scaled so that |S21|^2 falls to one half at 1 rad/s.
#include <array>
#include <cmath>
#include <mutex>

#include "design/all_pole_shape.h"
#include "design/low_pass_prototype.h"

namespace kiv::design {
namespace {

struct BesselTable {
  RealPolynomial theta;                // theta_n(s)
  Real w0;                             // the scale: |theta(j w0)|^2 = 2 theta(0)^2
  RealPolynomial loss;                 // D(x) = |theta(j w0 sqrt x)|^2 / theta(0)^2
  std::vector<long double> fast_loss;  // the same, for the plots
};

Real Factorial(int m) {
  Real f = 1;
  for (int i = 2; i <= m; ++i) f *= i;
  return f;
}

BesselTable MakeTable(int n) {
  BesselTable t;
  for (int k = 0; k <= n; ++k)
    t.theta.push_back(Factorial(2 * n - k) /
                      (pow(Real(2), n - k) * Factorial(k) * Factorial(n - k)));
  const RealPolynomial p = SquaredMagnitudeInOmegaSquared(t.theta);
  // P(x) has positive coefficients, so it is increasing and convex for
  // x > 0: Newton's method from above P(x) = 2 P(0) falls monotonically.
  RealPolynomial slope(p.size() - 1);
  for (std::size_t k = 1; k < p.size(); ++k) slope[k - 1] = p[k] * k;
  const Real target = 2 * p[0];
  Real x = 1;
  while (EvaluateAt(p, x) < target) x *= 2;
  for (int step = 0; step < 200; ++step) {
    const Real change = (EvaluateAt(p, x) - target) / EvaluateAt(slope, x);
    x -= change;
    if (change <= x * Real("1e-95")) break;  // from above until the rounding noise
  }
  t.w0 = sqrt(x);
  Real power = 1;
  for (std::size_t k = 0; k < p.size(); ++k, power *= x) {
    t.loss.push_back(p[k] * power / p[0]);
    t.fast_loss.push_back(static_cast<long double>(t.loss.back()));
  }
  t.loss[0] = 1;
  return t;
}

// Made once per order, when first asked for: a design asks for one.
const BesselTable& TableOf(int order) {
  static std::array<BesselTable, MAX_ORDER + 1> tables;
  static std::array<std::once_flag, MAX_ORDER + 1> made;
  std::call_once(made[order], [order] { tables[order] = MakeTable(order); });
  return tables[order];
}

}  // namespace

AllPoleShape BesselShape(int order) {
  const BesselTable& t = TableOf(order);
  AllPoleShape shape;  // E(s) = theta(w0 s) / theta(0), no roots needed
  Real power = 1;
  for (int k = 0; k <= order; ++k, power *= t.w0)
    shape.e.push_back(t.theta[k] * power / t.theta[0]);
  shape.lead = shape.e.back();
  return shape;
}

std::vector<PlainComplex<Real>> BesselReflectionZeros(int order, const Real& one_minus_k) {
  return ReflectionZerosFromLoss(TableOf(order).loss, one_minus_k);
}

double BesselLossDb(int order, double omega) {
  const std::vector<long double>& d = TableOf(order).fast_loss;
  const long double x = static_cast<long double>(omega) * omega;
  if (x <= 1) {
    long double v = 0;
    for (auto k = d.size(); k-- > 0;) v = v * x + d[k];
    return static_cast<double>(10 * std::log10(v));
  }
  // D(x) = x^n (d_n + d_(n-1) / x + ...): no overflow however far out.
  long double v = 0;
  for (const long double c : d) v = v / x + c;
  return static_cast<double>(10 * std::log10(v) + 10 * (d.size() - 1) * std::log10(x));
}

}  // namespace kiv::design
