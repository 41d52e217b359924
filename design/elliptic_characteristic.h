// The elliptic rational function R_n and the polynomials that follow from
// it, in extended precision: what the loss, the stop-band edge and the
// ladder of an elliptic approximation are computed from.
//
//   EllipticCharacteristic c = MakeEllipticCharacteristic(approximation);
//   Precise loss = c.LossDb(omega);                       // 10 log10(1 + eps^2 R^2)
//   std::vector<PreciseComplex> poles = c.LossRoots(c.eps);  // left half plane
//
// The standard function (order n, L = floor(n/2) zero pairs, r = n mod 2):
//   R_n(w) = C w^r prod_i (w^2 - z_i^2) / (w^2 - (1/(k z_i))^2),
//   z_i = cd((2i - 1) K / n, k),  i = 1 ... L,  R_n(1)^2 = 1,
// with the selectivity k from the degree equation n K'/K = K1'/K1,
// k1 = eps / eps_s (eps^2 = 10^(ripple/10) - 1, eps_s likewise for the stop
// band), solved through the nome: q = q1^(1/n).
//
// The even-order forms are R_n of a new frequency w, through
//   w_n^2 = (a w^2 + c) / (1 + b w^2),
// which keeps w = 1 at 1 and maps w = infinity to the highest transmission
// zero W of R_n (b = (1 - c) / (W^2 - 1), a = b W^2): the "b" form has c = 0
// (DC stays at DC), the "c" form c = z_L^2, the lowest reflection zero, which
// moves to DC. Equal ripple survives a monotonic map of frequency, so both
// keep the ripple and the least stop-band attenuation; the stop-band edge
// moves up a little.
#pragma once

#include <string>
#include <vector>

#include "design/elliptic_precise.h"
#include "design/low_pass_prototype.h"

namespace kiv::design {

struct EllipticCharacteristic {
  std::string error;  // why the approximation is not one; empty when it is
  int order = 0;
  EllipticForm form = EllipticForm::kStandard;
  Precise eps;                  // pass-band ripple factor
  Precise k, kp;                // selectivity 1/omega_s of R_n and its complement
  Precise k1p, big_k1;          // k1' and K(k1)
  std::vector<Precise> landen;  // descending Landen moduli of k
  std::vector<Precise> zeros;   // z_i of R_n, decreasing
  Precise scale;                // C above
  Precise a = 1, b = 0, c = 0;  // the form's frequency map (identity for kStandard)

  // 10 log10(1 + eps^2 R^2) at omega of the form's own frequency; +infinity
  // at a transmission zero.
  Precise LossDb(const Precise& omega) const;
  // The form's stop-band edge.
  Precise StopbandEdge() const;
  // The form's finite transmission zeros, increasing.
  std::vector<Precise> TransmissionZeros() const;
  // The n roots in the closed left half plane of 1 + eps_x^2 R^2 in
  // s = j omega, conjugate pairs both listed, given 1/eps_x: with
  // eps_x = eps the poles, with eps_x = eps / sqrt(1 - K) the zeros of the
  // reflection S11; 1/eps_x = 0 (K = 1) gives the reflection zeros on the
  // j omega axis.
  std::vector<PreciseComplex> LossRoots(const Precise& inverse_eps_x) const;
};

EllipticCharacteristic MakeEllipticCharacteristic(const Approximation& approximation);

// The ripple factors of an approximation, or why it is not one.
std::string CheckEllipticRequirement(const Approximation& approximation, Precise& eps,
                                     Precise& eps_s);

// ln q1 = -pi K(k1')/K(k1), the nome of k1 = eps / eps_s: order n has the
// nome q = q1^(1/n).
Precise NomeLogarithm(const Precise& eps, const Precise& eps_s);

// The selectivity k = 1/omega_s of an order, with its complement k'
// computed without cancellation.
void ModulusOfOrder(int order, const Precise& log_q1, Precise& k, Precise& kp);

// The stop-band edge of an order in a form (the standard one for odd
// orders), without the rest of the characteristic.
Precise EdgeOfOrder(int order, EllipticForm form, const Precise& log_q1);

}  // namespace kiv::design
