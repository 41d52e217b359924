// The reduction's pivot test, shared by every path of the fast solver.
#pragma once

#include <cmath>

#include "analysis/complex_arith.h"
#include "analysis/nodal_solver.h"

namespace kiv {

// |p| >= PIVOT_THRESHOLD, as the literal reduction tests it (a NaN magnitude
// passes). A part of at least twice the threshold settles it without the
// magnitude, since |p| is at least that part whatever the rounding of hypot;
// only values near the threshold pay for the hypot.
inline bool PassesPivotTest(Complex p) {
  constexpr double kSurelyAbove = 2 * PIVOT_THRESHOLD;
  if (p.re == 0.0 && p.im == 0.0) return false;  // hypot(0, 0) is 0
  if (std::fabs(p.re) >= kSurelyAbove || std::fabs(p.im) >= kSurelyAbove) return true;
  return !(Magnitude(p) < PIVOT_THRESHOLD);
}

}  // namespace kiv
