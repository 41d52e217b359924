// Complex arithmetic on kiv::Complex, the same everywhere in the program.
// Plain formulas, no rescaling, no special cases beyond the ones named here,
// so that results are the same bits on every machine (built without FMA).
#pragma once

#include <cmath>
#include <limits>

#include "model/complex_value.h"

namespace kiv {

inline Complex Add(Complex a, Complex b) { return {a.re + b.re, a.im + b.im}; }
inline Complex Sub(Complex a, Complex b) { return {a.re - b.re, a.im - b.im}; }
inline Complex Negate(Complex a) { return {-a.re, -a.im}; }

// (a + jb)(c + jd) = (ac - bd) + j(ad + bc), infinities and NaN as they fall.
inline Complex Mul(Complex a, Complex b) {
  return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

inline Complex ComplexNaN() {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  return {nan, nan};
}

// Smith's method: no overflow for large divisors. A zero or NaN divisor gives
// NaN in both parts, never an infinity.
inline Complex Div(Complex z, Complex w) {
  if (std::isnan(w.re) || std::isnan(w.im)) return ComplexNaN();
  if (std::fabs(w.im) < std::fabs(w.re)) {
    const double r = w.im / w.re;
    const double d = w.re + r * w.im;
    if (std::isnan(d) || d == 0.0) return ComplexNaN();
    return {(z.re + z.im * r) / d, (z.im - z.re * r) / d};
  }
  if (w.im == 0.0) return ComplexNaN();
  const double r = w.re / w.im;
  const double d = w.im + r * w.re;
  if (std::isnan(d) || d == 0.0) return ComplexNaN();
  return {(z.re * r + z.im) / d, (z.im * r - z.re) / d};
}

// |z| without intermediate overflow; +inf if a part is infinite (even when
// the other is NaN), else NaN if a part is NaN.
inline double Magnitude(Complex z) { return std::hypot(z.re, z.im); }

inline bool IsFinite(Complex z) { return std::isfinite(z.re) && std::isfinite(z.im); }
inline bool HasNaN(Complex z) { return std::isnan(z.re) || std::isnan(z.im); }

}  // namespace kiv
