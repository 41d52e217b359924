#include "design/polynomial_roots.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kiv::design {
namespace {

constexpr int MAX_FAST_STEPS = 500;   // long double sweeps; a few dozen usually
constexpr int MAX_POLISH_STEPS = 10;  // extended sweeps; two or three usually
// A sweep's largest |step|^2 / |root|^2. Below SETTLED the roots are as
// good as the precision makes them; the rounding noise of the polynomial's
// value stops the steps from shrinking further, and a sweep whose steps
// have not halved (once below NEAR) has reached that noise.
constexpr long double FAST_SETTLED = 1e-34L;
constexpr long double FAST_NEAR = 1e-12L;
// Made at first use, not before main: parsing allocates, and an allocation
// that fails before main cannot end with kiv's out-of-memory message.
const Real& PolishSettled() {  // steps of 1e-60: the next error is below the noise
  static const Real value("1e-120");
  return value;
}
const Real& PolishNear() {
  static const Real value("1e-40");
  return value;
}

// One Aberth sweep, updating each root in turn; returns the largest
// |step|^2 / |root|^2.
template <typename T, typename C>
T AberthSweep(const std::vector<C>& p, std::vector<PlainComplex<T>>& z) {
  std::vector<C> derivative(p.size() - 1);
  for (std::size_t k = 1; k < p.size(); ++k) derivative[k - 1] = p[k] * C(k);
  T largest = 0;
  for (std::size_t i = 0; i < z.size(); ++i) {
    const PlainComplex<T> value = EvaluateAt(p, z[i]);
    if (value.re == 0 && value.im == 0) continue;
    const PlainComplex<T> newton = value / EvaluateAt(derivative, z[i]);
    PlainComplex<T> repulsion;
    for (std::size_t j = 0; j < z.size(); ++j)
      if (j != i) repulsion = repulsion + PlainComplex<T>{T(1), T(0)} / (z[i] - z[j]);
    const PlainComplex<T> step = newton / (PlainComplex<T>{T(1), T(0)} - newton * repulsion);
    z[i] = z[i] - step;
    const T scale = std::max(Norm(z[i]), T(1e-300L));
    largest = std::max(largest, T(Norm(step) / scale));
  }
  return largest;
}

// Newton's method on each root alone: a tenth of an Aberth sweep's work.
// False when two roots end up together (a start in the wrong basin).
bool PolishEachByNewton(const RealPolynomial& p, std::vector<PlainComplex<Real>>& z) {
  RealPolynomial derivative(p.size() - 1);
  for (std::size_t k = 1; k < p.size(); ++k) derivative[k - 1] = p[k] * k;
  for (PlainComplex<Real>& root : z) {
    Real previous = 1;
    for (int step = 0; step < MAX_POLISH_STEPS; ++step) {
      const PlainComplex<Real> value = EvaluateAt(p, root);
      if (value.re == 0 && value.im == 0) break;
      const PlainComplex<Real> change = value / EvaluateAt(derivative, root);
      root = root - change;
      const Real largest = Norm(change) / Norm(root);
      if (largest < PolishSettled() || (largest < PolishNear() && largest > previous / 4)) break;
      previous = largest;
    }
  }
  for (std::size_t i = 0; i < z.size(); ++i)
    for (std::size_t j = i + 1; j < z.size(); ++j)
      if (Norm(z[i] - z[j]) <= PolishNear() * std::max(Norm(z[i]), Norm(z[j]))) return false;
  return true;
}

// Pairs each root with its nearest conjugate and makes them exact
// conjugates; a root nearest its own conjugate is real.
void MakeConjugatePairs(std::vector<PlainComplex<Real>>& z) {
  std::vector<bool> done(z.size(), false);
  for (std::size_t i = 0; i < z.size(); ++i) {
    if (done[i]) continue;
    done[i] = true;
    const PlainComplex<Real> conjugate{z[i].re, -z[i].im};
    std::size_t best = i;
    Real best_distance = Norm(z[i] - conjugate);
    for (std::size_t j = i + 1; j < z.size(); ++j) {
      if (done[j]) continue;
      const Real d = Norm(z[j] - conjugate);
      if (d < best_distance) best = j, best_distance = d;
    }
    if (best == i) {
      z[i].im = 0;
      continue;
    }
    done[best] = true;
    const Real re = (z[i].re + z[best].re) / 2;
    const Real im = (z[i].im - z[best].im) / 2;
    z[i] = {re, im};
    z[best] = {re, Real(-im)};
  }
}

}  // namespace

std::vector<PlainComplex<Real>> PolynomialRoots(const RealPolynomial& p) {
  const std::size_t n = p.size() - 1;
  std::vector<long double> fast_p(p.size());
  for (std::size_t k = 0; k < p.size(); ++k) fast_p[k] = static_cast<long double>(p[k]);

  // Start on a circle of the roots' geometric mean radius, off the axes.
  const long double radius =
      std::pow(std::fabs(fast_p[0] / fast_p[n]), 1.0L / static_cast<long double>(n));
  std::vector<PlainComplex<long double>> fast(n);
  for (std::size_t k = 0; k < n; ++k) {
    const long double angle =
        2 * std::numbers::pi_v<long double> * k / static_cast<long double>(n) + 0.4L;
    fast[k] = {radius * std::cos(angle), radius * std::sin(angle)};
  }
  long double previous = INFINITY;
  for (int step = 0; step < MAX_FAST_STEPS; ++step) {
    const long double largest = AberthSweep(fast_p, fast);
    if (largest < FAST_SETTLED || (largest < FAST_NEAR && largest > previous / 4)) break;
    previous = largest;
  }

  std::vector<PlainComplex<Real>> roots(n);
  for (std::size_t k = 0; k < n; ++k) roots[k] = {Real(fast[k].re), Real(fast[k].im)};
  if (!PolishEachByNewton(p, roots)) {
    // Two roots closer than the long double ones could tell apart: polish
    // them all together, where each keeps the others away.
    for (std::size_t k = 0; k < n; ++k) roots[k] = {Real(fast[k].re), Real(fast[k].im)};
    Real previous_polish = 1;
    for (int step = 0; step < MAX_POLISH_STEPS; ++step) {
      const Real largest = AberthSweep(p, roots);
      if (largest < PolishSettled() || (largest < PolishNear() && largest > previous_polish / 4))
        break;
      previous_polish = largest;
    }
  }
  MakeConjugatePairs(roots);
  return roots;
}

}  // namespace kiv::design
