/*
 * Arithmetic on polynomials stored as coefficient vectors, constant term first, in the
 * extended-precision Real: Horner evaluation, product, expansion from roots, substitution of a
 * linear argument and the squared magnitude on the imaginary axis. Compose and
 * SquaredMagnitudeInOmegaSquared build on Multiply, and an empty vector is the zero polynomial
 * throughout.
 */
#include "design/extended_polynomial.h"

namespace kiv::design {

PlainComplex<Real> PrincipalSqrt(const PlainComplex<Real>& z) {
  // t = sqrt((|z| + |re|) / 2) keeps both parts free of cancellation.
  const Real modulus = sqrt(Norm(z));
  if (modulus == 0) return {};
  const Real t = sqrt((modulus + abs(z.re)) / 2);
  // For z = 3 + 4i: modulus 5, t = sqrt((5 + 3) / 2) = 2, giving 2 + i. For z = -4: t = 2, giving
  // 0 + 2i, since the imaginary part takes the sign of z.im and is positive when z.im is 0.
  if (z.re >= 0) return {t, z.im / (2 * t)};
  return {abs(z.im) / (2 * t), z.im < 0 ? Real(-t) : t};
}

Real EvaluateAt(const RealPolynomial& p, const Real& x) {
  Real v = 0;
  for (auto k = p.size(); k-- > 0;) v = v * x + p[k];
  return v;
}

RealPolynomial Multiply(const RealPolynomial& a, const RealPolynomial& b) {
  if (a.empty() || b.empty()) return {};
  // A product of m and n coefficients has m + n - 1 of them; an empty factor gives the empty
  // product instead, which also keeps the size from wrapping.
  RealPolynomial c(a.size() + b.size() - 1, Real(0));
  for (std::size_t i = 0; i < a.size(); ++i)
    for (std::size_t j = 0; j < b.size(); ++j) c[i + j] += a[i] * b[j];
  return c;
}

RealPolynomial PolynomialFromRoots(const std::vector<PlainComplex<Real>>& roots, const Real& lead) {
  std::vector<PlainComplex<Real>> c{{lead, Real(0)}};
  for (const PlainComplex<Real>& root : roots) {
    c.push_back({});
    // Multiplies the running coefficients by (s - root) in place. Going downward means c[k - 1] is
    // still the old value when it is read.
    for (auto k = c.size() - 1; k > 0; --k) c[k] = c[k - 1] - root * c[k];
    c[0] = PlainComplex<Real>{} - root * c[0];
  }
  RealPolynomial p(c.size());
  // Only the real parts are kept.
  for (std::size_t k = 0; k < c.size(); ++k) p[k] = c[k].re;
  return p;
}

RealPolynomial Compose(const RealPolynomial& p, const Real& a, const Real& b) {
  // Horner's rule on polynomials: q = (...(p_n (a x + b) + p_{n-1}) ...).
  RealPolynomial q;
  const RealPolynomial linear{b, a};
  for (auto k = p.size(); k-- > 0;) {
    // Before the first step q is empty, so it stays empty here and is seeded with 0 for p's top
    // coefficient. Each later step raises it one degree, so q ends with as many coefficients as p.
    q = q.empty() ? RealPolynomial{} : Multiply(q, linear);
    if (q.empty()) q.push_back(Real(0));
    q[0] += p[k];
  }
  return q;
}

RealPolynomial SquaredMagnitudeInOmegaSquared(const RealPolynomial& p) {
  RealPolynomial mirrored = p;  // p(-s)
  for (std::size_t k = 1; k < mirrored.size(); k += 2) mirrored[k] = -mirrored[k];
  const RealPolynomial product = Multiply(p, mirrored);  // even in s
  RealPolynomial x((product.size() + 1) / 2);
  for (std::size_t i = 0; i < x.size(); ++i)  // s^(2i) = (-x)^i
    x[i] = i % 2 == 0 ? product[2 * i] : Real(-product[2 * i]);
  return x;
}

}  // namespace kiv::design
