// Every root of a real polynomial, to the working precision.
//
//   std::vector<PlainComplex<Real>> roots = PolynomialRoots(p);   // deg p roots
//
// Aberth's simultaneous iteration: in long double until it settles, then in
// extended precision, where each step about triples the correct digits, so
// two or three steps polish the long double roots to the working precision.
#pragma once

#include <vector>

#include "design/extended_polynomial.h"

namespace kiv::design {

// p must have a non-zero leading coefficient and a non-zero constant one
// (divide out the roots at 0 first). Conjugate roots are returned as exact
// conjugates, real roots with an imaginary part of exactly 0.
std::vector<PlainComplex<Real>> PolynomialRoots(const RealPolynomial& p);

}  // namespace kiv::design
