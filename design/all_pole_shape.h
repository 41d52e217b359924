// What each all-pole approximation (Butterworth, Chebyshev, Bessel,
// Legendre) gives the synthesis: the roots of E(s) and F(s), where
//
//   |S21(jw)|^2 = K / D(w^2),   D = 1 + |characteristic|^2 = |E(jw)|^2,
//   F(s) F(-s) = E(s) E(-s) - K,
//
// and its own loss 10 log10 D(w^2) for the plots and the least order.
//
//   AllPoleShape shape = ButterworthShape(5);
//   std::vector<PlainComplex<Real>> zeros = ButterworthReflectionZeros(5, one_minus_k);
//
// The arguments are checked by the caller (low_pass_prototype.cpp).
// one_minus_k is 1 - K, taken as an argument rather than K so that nearly
// equal terminations keep their digits: ((1 - r) / (1 + r))^2.
#pragma once

#include <vector>

#include "design/extended_polynomial.h"

namespace kiv::design {

struct AllPoleShape {
  RealPolynomial e;  // E(s), its n roots in the left half-plane
  Real lead;         // E's leading coefficient, F's too: the square root of D's
};

// F's n roots: in the left half-plane or on the axis (F of least phase),
// in conjugate pairs, a root at 0 as often as D - K has one.
AllPoleShape ButterworthShape(int order);
std::vector<PlainComplex<Real>> ButterworthReflectionZeros(int order, const Real& one_minus_k);
double ButterworthLossDb(int order, double omega);

// epsilon^2 = 10^(ripple / 10) - 1; D = 1 + epsilon^2 T_n(w)^2, so D(0) is
// 1 + epsilon^2 for even orders.
Real ChebyshevEpsilonSquared(double ripple_db);
AllPoleShape ChebyshevShape(int order, double ripple_db);
std::vector<PlainComplex<Real>> ChebyshevReflectionZeros(int order, double ripple_db,
                                                         const Real& one_minus_k);
double ChebyshevLossDb(int order, double ripple_db, double omega);

// The reverse Bessel polynomial theta_n(s w0) / theta_n(0), w0 such that
// D(1) = 2 (-3.01 dB at 1 rad/s).
AllPoleShape BesselShape(int order);
std::vector<PlainComplex<Real>> BesselReflectionZeros(int order, const Real& one_minus_k);
double BesselLossDb(int order, double omega);

// Papoulis's optimum monotonic ("L") response: D = 1 + L_n(w^2), the
// steepest monotonic cut-off, L_n(1) = 1.
AllPoleShape LegendreShape(int order);
std::vector<PlainComplex<Real>> LegendreReflectionZeros(int order, const Real& one_minus_k);
double LegendreLossDb(int order, double omega);

// Shared by the responses found by polynomial roots: the roots of a
// polynomial in x = w^2 mapped to s = -sqrt(-x), with one root at 0 for
// each vanishing low coefficient (D's for the poles, D - K's for F).
std::vector<PlainComplex<Real>> LeftHalfPlaneRootsInOmegaSquared(RealPolynomial d);
std::vector<PlainComplex<Real>> ReflectionZerosFromLoss(const RealPolynomial& d,
                                                        const Real& one_minus_k);

// 10 log10 D from ln D without overflow: ln D = softplus(ln |characteristic|^2).
double LossDbFromLogOfSquare(double log_characteristic_squared);

}  // namespace kiv::design
