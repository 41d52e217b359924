// The ladder of an input immittance whose transmission zeros all lie at
// infinity: a continued fraction about infinity (Cauer's first form).
//
//   LadderExtraction x = ExtractLadder(numerator, denominator);
//   // numerator / denominator = g[0] s + 1 / (g[1] s + 1 / (... + termination))
//
// The first quotient is an impedance (a series inductor) when the ratio is
// the input impedance, an admittance (a shunt capacitor) when it is the
// input admittance; the kinds alternate along the ladder, and the
// termination is of the kind of the last quotient.
#pragma once

#include <vector>

#include "design/extended_polynomial.h"

namespace kiv::design {

struct LadderExtraction {
  std::vector<Real> quotients;  // g[k], source side first
  Real termination;             // the remainder after the last quotient
  Real largest_residue;  // what each step should have cancelled exactly, relative to the terms
};

// numerator of degree n, denominator of degree n - 1 (a pole at infinity).
LadderExtraction ExtractLadder(RealPolynomial numerator, RealPolynomial denominator);

}  // namespace kiv::design
