// Extended-precision numbers, complex numbers and real polynomials for the
// elliptic synthesis: 50 decimal digits, so that an order-20 ladder keeps
// more than 30 digits after the root products and the extraction, and
// rounds to double exactly enough at the end.
//
//   PrecisePolynomial e = PolynomialFromRoots(poles);   // ascending powers of s
//   PreciseComplex v = EvaluateAtJOmega(e, omega);      // e(j omega)
#pragma once

#include <boost/multiprecision/cpp_bin_float.hpp>
#include <vector>

namespace kiv::design {

using Precise = boost::multiprecision::cpp_bin_float_50;

struct PreciseComplex {
  Precise re;
  Precise im;
};

inline PreciseComplex operator*(const PreciseComplex& a, const PreciseComplex& b) {
  return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

inline PreciseComplex operator/(const PreciseComplex& a, const PreciseComplex& b) {
  const Precise d = b.re * b.re + b.im * b.im;
  return {(a.re * b.re + a.im * b.im) / d, (a.im * b.re - a.re * b.im) / d};
}

// Coefficients in ascending powers of s; real.
using PrecisePolynomial = std::vector<Precise>;

// The monic polynomial with these roots. Complex roots must come with their
// conjugates (each pair gives s^2 - 2 re s + |r|^2, taken once, from the
// root with im > 0); roots with im == 0 are real.
PrecisePolynomial PolynomialFromRoots(const std::vector<PreciseComplex>& roots);

PreciseComplex EvaluateAtJOmega(const PrecisePolynomial& p, const Precise& omega);

// p * (s^2 + omega^2)^-1, the quotient only: callers divide where the
// remainder is zero in exact arithmetic.
PrecisePolynomial DivideBySquarePlus(const PrecisePolynomial& p, const Precise& omega);

// Removes leading coefficients whose magnitude is below tiny times the
// largest one: they are rounding left over from a cancelled term.
void TrimPolynomial(PrecisePolynomial& p, const Precise& tiny);

}  // namespace kiv::design
