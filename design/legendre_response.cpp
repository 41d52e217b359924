// Legendre (Papoulis's optimum monotonic response): D = 1 + L_n(w^2) with
//   L_n(x) = integral from -1 to 2x - 1 of g(u) du,
//   odd n = 2k + 1:  g = (sum_{i=0..k} (2i+1) P_i(u))^2 / (2 (k+1)^2),
//   even n = 2k + 2: g = (u + 1) (sum (2i+1) P_i(u))^2 / ((k+1)(k+2)), the sum
//                    over the even i <= k when k is even, the odd i when odd,
// P_i the Legendre polynomials: the steepest cut-off of a monotonic
// response, L_n(1) = 1 (-3.01 dB at 1 rad/s).
#include <array>
#include <cmath>
#include <mutex>

#include "design/all_pole_shape.h"
#include "design/low_pass_prototype.h"

namespace kiv::design {
namespace {

RealPolynomial MakeLoss(int n) {
  const int top = n % 2 == 1 ? (n - 1) / 2 : (n - 2) / 2;  // k above
  std::vector<RealPolynomial> legendre{{Real(1)}, {Real(0), Real(1)}};
  for (int i = 1; i < top; ++i) {  // (i+1) P_(i+1) = (2i+1) u P_i - i P_(i-1)
    RealPolynomial next(i + 2, Real(0));
    for (int j = 0; j <= i; ++j) next[j + 1] += Real(2 * i + 1) * legendre[i][j] / (i + 1);
    for (int j = 0; j < i; ++j) next[j] -= Real(i) * legendre[i - 1][j] / (i + 1);
    legendre.push_back(next);
  }
  RealPolynomial sum(top + 1, Real(0));
  for (int i = 0; i <= top; ++i) {
    if (n % 2 == 0 && i % 2 != top % 2) continue;
    for (std::size_t j = 0; j < legendre[i].size(); ++j) sum[j] += Real(2 * i + 1) * legendre[i][j];
  }
  RealPolynomial g = Multiply(sum, sum);
  if (n % 2 == 1) {
    for (Real& c : g) c /= 2 * Real(top + 1) * (top + 1);
  } else {
    g = Multiply(g, RealPolynomial{Real(1), Real(1)});
    for (Real& c : g) c /= Real(top + 1) * (top + 2);
  }
  RealPolynomial integral(g.size() + 1, Real(0));  // G(u) - G(-1)
  for (std::size_t j = 0; j < g.size(); ++j) integral[j + 1] = g[j] / (j + 1);
  integral[0] = -EvaluateAt(integral, Real(-1));
  RealPolynomial d = Compose(integral, Real(2), Real(-1));
  d[0] = 1;                  // L_n(0) = 0
  if (n % 2 == 0) d[1] = 0;  // and L_n'(0) = 0: g has the factor u + 1
  return d;
}

// Made once per order, when first asked for: a design asks for one.
const RealPolynomial& LossOf(int order) {
  static std::array<RealPolynomial, MAX_ORDER + 1> tables;
  static std::array<std::once_flag, MAX_ORDER + 1> made;
  std::call_once(made[order], [order] { tables[order] = MakeLoss(order); });
  return tables[order];
}

}  // namespace

AllPoleShape LegendreShape(int order) {
  const RealPolynomial& d = LossOf(order);
  const Real lead = sqrt(d[order]);
  return {PolynomialFromRoots(LeftHalfPlaneRootsInOmegaSquared(d), lead), lead};
}

std::vector<PlainComplex<Real>> LegendreReflectionZeros(int order, const Real& one_minus_k) {
  return ReflectionZerosFromLoss(LossOf(order), one_minus_k);
}

double LegendreLossDb(int order, double omega) {
  // L_n's coefficients alternate and reach 1e9 at order 20; summed in
  // extended precision they keep every digit of the loss.
  const Real w(omega);
  return static_cast<double>(10 * log10(EvaluateAt(LossOf(order), w * w)));
}

}  // namespace kiv::design
