// The ladder's transducer loss from its chain matrix, in extended precision.
#include "design/elliptic_ladder_check.h"

#include <algorithm>
#include <cmath>

namespace kiv::design {

namespace {

// Below this the comparison says nothing about the design: a double solve
// of the ladder itself is no closer there.
const double DEEPEST_CHECKED_DB = 120.0;

PreciseComplex Add(const PreciseComplex& a, const PreciseComplex& b) {
  return {a.re + b.re, a.im + b.im};
}

PreciseComplex Inverse(const PreciseComplex& a) {
  return PreciseComplex{Precise(1), Precise(0)} / a;
}

// 20 log10 |(A RL + B + C RL + D) / (2 sqrt(RL))| for a 1 ohm source: the
// loss against the power available from the source.
Precise TransducerLossDb(const LowPassPrototype& p, const Precise& omega) {
  const PreciseComplex s{Precise(0), omega};
  PreciseComplex a{1, 0}, b{0, 0}, c{0, 0}, d{1, 0};
  for (const PrototypeArm& arm : p.arms) {
    const PreciseComplex sl = s * PreciseComplex{Precise(arm.inductance), 0};
    const PreciseComplex sc = s * PreciseComplex{Precise(arm.capacitance), 0};
    if (arm.series) {
      // L parallel C: Z = 1 / (1/(sL) + sC).
      PreciseComplex y{0, 0};
      if (arm.inductance > 0) y = Add(y, Inverse(sl));
      if (arm.capacitance > 0) y = Add(y, sc);
      const PreciseComplex z = Inverse(y);
      b = Add(a * z, b);
      d = Add(c * z, d);
    } else {
      // L in series with C: Y = 1 / (sL + 1/(sC)).
      PreciseComplex z{0, 0};
      if (arm.inductance > 0) z = Add(z, sl);
      if (arm.capacitance > 0) z = Add(z, Inverse(sc));
      const PreciseComplex y = Inverse(z);
      a = Add(a, b * y);
      c = Add(c, d * y);
    }
  }
  const PreciseComplex rl{Precise(p.load), 0};
  const PreciseComplex sum = Add(Add(a * rl, b), Add(c * rl, d));
  return 10 * log10((sum.re * sum.re + sum.im * sum.im) / (4 * rl.re));
}

}  // namespace

double LadderDeviationDb(const LowPassPrototype& prototype, const EllipticCharacteristic& e) {
  std::vector<Precise> omegas{0.1, 0.3, 0.5, 0.7, 0.9, 0.99, 0.999, 0.999999, 1};
  // The stop band from just past its edge, between and beyond the zeros.
  const Precise edge = e.StopbandEdge();
  for (const double f : {1.0, 1.000001, 1.001, 1.1, 2.0, 10.0}) omegas.push_back(edge * f);
  const std::vector<Precise> zeros = e.TransmissionZeros();
  for (std::size_t i = 0; i + 1 < zeros.size(); ++i)
    omegas.push_back((zeros[i] + zeros[i + 1]) / 2);
  const Precise flat_db = -10 * log10(Precise(prototype.flat_factor));
  double worst = 0;
  for (const Precise& w : omegas) {
    const Precise expected = e.LossDb(w) + flat_db;
    if (expected > DEEPEST_CHECKED_DB) continue;
    const double deviation = static_cast<double>(abs(TransducerLossDb(prototype, w) - expected));
    if (std::isnan(deviation)) return deviation;
    worst = std::max(worst, deviation);
  }
  return worst;
}

}  // namespace kiv::design
