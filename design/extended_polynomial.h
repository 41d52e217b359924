// Polynomials with real coefficients in extended precision, and complex
// numbers over any real type, for the synthesis of the ladders.
//
//   RealPolynomial e = PolynomialFromRoots(poles, lead);   // e[k] is the s^k coefficient
//   PlainComplex<Real> v = EvaluateAt(e, z);
//   std::vector<PlainComplex<Real>> r = PolynomialRoots(p);  // polynomial_roots.h
//
// A hundred decimal digits: the continued fraction of a Bessel ladder of
// order 20 cancels about forty of them away (fifty digits left it five),
// and the ladder still rounds to the nearest double.
#pragma once

#include <boost/multiprecision/cpp_bin_float.hpp>
#include <vector>

namespace kiv::design {

using Real = boost::multiprecision::cpp_bin_float_100;
using RealPolynomial = std::vector<Real>;  // constant coefficient first

// A complex number as a pair; the same template serves long double (the
// fast first pass of a root search) and Real (its polish).
template <typename T>
struct PlainComplex {
  T re = 0;
  T im = 0;
};

template <typename T>
PlainComplex<T> operator+(const PlainComplex<T>& a, const PlainComplex<T>& b) {
  return {a.re + b.re, a.im + b.im};
}
template <typename T>
PlainComplex<T> operator-(const PlainComplex<T>& a, const PlainComplex<T>& b) {
  return {a.re - b.re, a.im - b.im};
}
template <typename T>
PlainComplex<T> operator*(const PlainComplex<T>& a, const PlainComplex<T>& b) {
  return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}
template <typename T>
PlainComplex<T> operator/(const PlainComplex<T>& a, const PlainComplex<T>& b) {
  const T d = b.re * b.re + b.im * b.im;
  return {(a.re * b.re + a.im * b.im) / d, (a.im * b.re - a.re * b.im) / d};
}
template <typename T>
T Norm(const PlainComplex<T>& a) {  // |a|^2
  return a.re * a.re + a.im * a.im;
}

// The square root with a real part of at least 0.
PlainComplex<Real> PrincipalSqrt(const PlainComplex<Real>& z);

// p(z) by Horner's rule.
template <typename T, typename C>
PlainComplex<T> EvaluateAt(const std::vector<C>& p, const PlainComplex<T>& z) {
  PlainComplex<T> v;
  for (auto k = p.size(); k-- > 0;) v = v * z + PlainComplex<T>{T(p[k]), T(0)};
  return v;
}
Real EvaluateAt(const RealPolynomial& p, const Real& x);

RealPolynomial Multiply(const RealPolynomial& a, const RealPolynomial& b);

// lead * prod (s - root). The roots come in conjugate pairs (or are real),
// so the coefficients are real; their imaginary rests are dropped.
RealPolynomial PolynomialFromRoots(const std::vector<PlainComplex<Real>>& roots, const Real& lead);

// q(x) = p(a x + b).
RealPolynomial Compose(const RealPolynomial& p, const Real& a, const Real& b);

// The polynomial in x = w^2 that p(s) p(-s) is on the imaginary axis
// (s^2 = -x): |p(jw)|^2 as a polynomial in w^2.
RealPolynomial SquaredMagnitudeInOmegaSquared(const RealPolynomial& p);

}  // namespace kiv::design
