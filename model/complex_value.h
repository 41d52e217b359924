// A complex value as the whole program uses it: a plain pair of doubles.
// The arithmetic on it lives in analysis/complex_arith.h.
#pragma once

namespace kiv {

struct Complex {
  double re = 0.0;  // real part
  double im = 0.0;  // imaginary part
};

}  // namespace kiv
