// Real polynomials in extended precision for the elliptic synthesis.
#include "design/elliptic_precise.h"

#include <algorithm>

namespace kiv::design {

namespace {

PrecisePolynomial Multiply(const PrecisePolynomial& a, const PrecisePolynomial& b) {
  PrecisePolynomial c(a.size() + b.size() - 1, Precise(0));
  for (std::size_t i = 0; i < a.size(); ++i)
    for (std::size_t j = 0; j < b.size(); ++j) c[i + j] += a[i] * b[j];
  return c;
}

}  // namespace

// Each real root gives the factor s - re. A root with im > 0 gives the quadratic for itself and
// its conjugate, and a root with im < 0 is skipped so that pair is not counted twice. Example: -1
// ± 2j gives s^2 + 2 s + 5.
PrecisePolynomial PolynomialFromRoots(const std::vector<PreciseComplex>& roots) {
  PrecisePolynomial p{Precise(1)};
  for (const PreciseComplex& r : roots) {
    if (r.im == 0)
      p = Multiply(p, {-r.re, Precise(1)});
    else if (r.im > 0)
      p = Multiply(p, {r.re * r.re + r.im * r.im, -2 * r.re, Precise(1)});
  }
  return p;
}

PreciseComplex EvaluateAtJOmega(const PrecisePolynomial& p, const Precise& omega) {
  // Horner on the even and odd parts: p(j w) = pe(-w^2) + j w po(-w^2).
  const Precise x = -omega * omega;
  Precise even = 0;
  Precise odd = 0;
  // Runs from the top coefficient down. Even powers feed pe and odd powers feed po, both in x =
  // -w^2.
  for (std::size_t i = p.size(); i-- > 0;) {
    if (i % 2 == 0)
      even = even * x + p[i];
    else
      odd = odd * x + p[i];
  }
  return {even, omega * odd};
}

PrecisePolynomial DivideBySquarePlus(const PrecisePolynomial& p, const Precise& omega) {
  if (p.size() < 3) return {};
  const Precise w2 = omega * omega;
  PrecisePolynomial q(p.size() - 2, Precise(0));
  PrecisePolynomial rest = p;
  // Synthetic division from the top: the s^(i+2) coefficient becomes q[i], and q[i] w^2 comes off
  // s^i. The two lowest remainders are dropped. Example: s^2 + 4 with w = 2 gives q = {1},
  // remainder 0.
  for (std::size_t i = q.size(); i-- > 0;) {
    q[i] = rest[i + 2];
    rest[i] -= q[i] * w2;
  }
  return q;
}

void TrimPolynomial(PrecisePolynomial& p, const Precise& tiny) {
  Precise largest = 0;
  for (const Precise& c : p) largest = std::max(largest, Precise(abs(c)));
  while (p.size() > 1 && abs(p.back()) <= tiny * largest) p.pop_back();
}

}  // namespace kiv::design
