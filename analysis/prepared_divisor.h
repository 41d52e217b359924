// Division of many values by one complex divisor, with the divisor's share
// of Smith's method worked out once:
//
//   PreparedDivisor p(pivot);
//   for (...) row[c] = p.Divide(row[c]);   // the same bits as Div(row[c], pivot)
//
// Smith's method takes r and d from the divisor alone; only the last two
// divisions involve the dividend. The operations and their order are those
// of Div in complex_arith.h, so every quotient is bit for bit the same.
#pragma once

#include <cmath>

#include "analysis/complex_arith.h"

namespace kiv {

class PreparedDivisor {
 public:
  PreparedDivisor() = default;  // a divisor whose every quotient is NaN
  explicit PreparedDivisor(Complex w) {
    if (std::isnan(w.re) || std::isnan(w.im)) return;  // NaN divisor: every quotient NaN
    if (std::fabs(w.im) < std::fabs(w.re)) {
      r_ = w.im / w.re;  // |r| < 1
      d_ = w.re + r_ * w.im;
      real_larger_ = true;
    } else {
      if (w.im == 0.0) return;  // zero divisor
      r_ = w.re / w.im;
      d_ = w.im + r_ * w.re;
    }
    all_nan_ = std::isnan(d_) || d_ == 0.0;
  }

  // True when every quotient is NaN + jNaN (a NaN or zero divisor, or a d
  // of NaN or zero).
  bool AllNaN() const { return all_nan_; }

  // The divisor's share, for code that divides several values at once.
  double r() const { return r_; }
  double d() const { return d_; }
  bool real_larger() const { return real_larger_; }

  Complex Divide(Complex z) const {
    if (all_nan_) return ComplexNaN();
    if (real_larger_) return {(z.re + z.im * r_) / d_, (z.im - z.re * r_) / d_};
    return {(z.re * r_ + z.im) / d_, (z.im * r_ - z.re) / d_};
  }

 private:
  double r_ = 0.0;            // Im w / Re w, or Re w / Im w
  double d_ = 0.0;            // Re w + r Im w, or Im w + r Re w
  bool real_larger_ = false;  // |Im w| < |Re w|: the first form of Smith's method
  bool all_nan_ = true;
};

}  // namespace kiv
