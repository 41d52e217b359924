// The elliptic (Cauer) approximation: equal ripple in both bands, finite
// transmission zeros. low_pass_prototype.h dispatches here.
//
//   PrototypeResult p = SynthesiseElliptic(approximation, load_ratio, first);
//   EllipticLoss loss(approximation);       // for many frequencies
//   double db = loss.Db(omega);
//
// Even orders: the standard even approximation loses the full ripple at DC
// and has no transmission zero at infinity, which no ladder between
// resistors realises; SynthesiseElliptic refuses it and offers the next odd
// order and the two forms (EllipticForm) instead. A form's loss is the
// standard one at the mapped frequency (elliptic_characteristic.h), so it
// still ripples between 0 and the ripple in the pass band and keeps the stop
// band's least attenuation, beyond an edge a little higher
// (EllipticStopbandEdge gives it):
// - kHighestZeroAtInfinity: the loss is the full ripple at DC, where the
//   ladder joins source to load, so the terminations must lose that much:
//   4r/(1+r)^2 <= 1/(1 + eps^2), r = RL/Rs. The flat factor is then
//   K = (1 + eps^2) 4r/(1+r)^2, 1 at the form's own ratio.
// - kLowestReflectionZeroAtDc: no loss at DC; K = 4r/(1+r)^2, any r.
// Both realise RL/Rs <= 1 with the shunt element first and >= 1 with the
// series element first (the even ladder's DC immittance is fixed in sign);
// odd orders realise any ratio either way. A form given with an odd order
// is ignored.
//
// A stop band that begins very close to the pass band (a low attenuation
// asked of a high order) is refused too: the ladder would need a negative
// value, or digits a double cannot hold. Every ladder given out has been
// analysed in extended precision against its loss (elliptic_ladder_check.h);
// the refusal offers the order two lower and the least attenuation, in 5 dB
// steps, that can be built.
#pragma once

#include <vector>

#include "design/low_pass_prototype.h"

namespace kiv::design {

// The ladder between a 1 ohm source and load_ratio ohms; its load is the
// ratio asked for (to about 1e-9), its flat factor K as above, its zeros
// the form's transmission zeros.
PrototypeResult SynthesiseElliptic(const Approximation& approximation, double load_ratio,
                                   FirstElement first);
// 10 log10(1 + eps^2 R^2) at omega, R the form's rational function (no flat
// factor); NaN for an approximation that is not one.
double EllipticLossDb(const Approximation& approximation, double omega);
// The least order whose stop-band edge for stopband_db (which replaces
// approximation.stopband_db) is at most omega_stop, in approximation.form
// for even orders; 0 when none up to MAX_ORDER is.
int EllipticLeastOrder(Approximation approximation, double omega_stop, double stopband_db);

// The loss of one approximation at many frequencies: the characteristic is
// computed once in extended precision (about a millisecond), each frequency
// then costs a product of order/2 factors in double. EllipticLossDb is one
// of these used once.
class EllipticLoss {
 public:
  explicit EllipticLoss(const Approximation& approximation);
  bool ok() const { return ok_; }
  // 10 log10(1 + eps^2 R^2) at omega; NaN when the approximation is not
  // one or omega is negative, +infinity at a transmission zero.
  double Db(double omega) const;

 private:
  bool ok_ = false;
  bool odd_ = false;
  double eps2_ = 0, scale_ = 0;
  double a_ = 1, b_ = 0, c_ = 0;  // the form's map of w^2
  std::vector<double> zeros2_;    // z_i^2
  std::vector<double> poles2_;    // 1/(k z_i)^2
};

}  // namespace kiv::design
