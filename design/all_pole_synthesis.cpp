// Darlington's synthesis of an all-pole ladder, in extended precision:
//   |S21|^2 = K / |E(jw)|^2,  F(s) F(-s) = E(s) E(-s) - K,
//   input immittance (E + F) / (E - F), expanded about infinity.
//
// The flat factor K is fixed at DC, where the ladder joins source to load
// directly, so |S21(0)|^2 = 4r / (1 + r)^2 (r = RL / Rs):
//   - Butterworth, Bessel, Legendre, odd Chebyshev (D(0) = 1):
//       K = 4r / (1 + r)^2, any r;
//   - even Chebyshev (D(0) = 1 + eps^2): K = (1 + eps^2) 4r / (1 + r)^2,
//       and K <= 1 (no gain above the source's available power) asks
//       4r / (1 + r)^2 <= 1 / (1 + eps^2).
//
// With E and F leading alike, (E + F) / (E - F) has a pole at infinity: as
// an impedance it begins with a series inductor, as an admittance with a
// shunt capacitor, and at DC it is the load as seen through a wire,
//   t = (E(0) + F(0)) / (E(0) - F(0)) = r (series first) or 1/r (shunt first).
// t > 1 needs F(0) > 0, which F of least phase has; t < 1 needs F(0) < 0,
// which F of greatest phase (every zero mirrored) has only for odd orders,
// since mirroring an even count of zeros keeps the sign. So an even-order
// ladder with a shunt first element needs RL <= Rs and one with a series
// first element RL >= Rs; the greatest-phase ladder is the least-phase one
// for 1/r turned end to end.
#include <charconv>
#include <cmath>
#include <string>

#include "design/all_pole_prototype.h"
#include "design/all_pole_shape.h"
#include "design/ladder_extraction.h"

namespace kiv::design {
namespace {

// What the continued fraction may leave where it should cancel exactly,
// relative to the terms that cancel; the hundred digits leave at most
// about 1e-62 at order 20 (Bessel, unequal terminations).
// Made at first use, not before main: parsing allocates, and an allocation
// that fails before main cannot end with kiv's out-of-memory message.
const Real& LargestResidue() {
  static const Real value("1e-30");
  return value;
}
// A load ratio printed for the user to read back is nearest-double
// rounded; K may come out that much above 1.
constexpr double K_ROUNDING = 1e-13;

std::string NumberText(double v) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, v).ptr;
  return std::string(text, end);
}

std::string NearestOddOrder(int order) {
  return "order " + std::to_string(order + 1 <= MAX_ORDER ? order + 1 : order - 1);
}

const char* FirstName(FirstElement first) {
  return first == FirstElement::kShunt ? "shunt" : "series";
}

// An even order's ladder with this first element realises RL/Rs up to
// largest_shunt_ratio (shunt first) or from its inverse (series first).
PrototypeResult RefuseEvenOrder(const Approximation& a, double r, FirstElement first,
                                double largest_shunt_ratio) {
  const FirstElement other =
      first == FirstElement::kShunt ? FirstElement::kSeries : FirstElement::kShunt;
  const double own_bound =
      first == FirstElement::kShunt ? largest_shunt_ratio : 1 / largest_shunt_ratio;
  const double other_bound =
      first == FirstElement::kShunt ? 1 / largest_shunt_ratio : largest_shunt_ratio;
  const bool other_works = first == FirstElement::kShunt ? r >= other_bound : r <= other_bound;
  PrototypeResult result;
  const std::string name = ResponseName(a.response);
  const std::string limit = first == FirstElement::kShunt ? "at most " : "at least ";
  if (other_works) {
    result.error = "an even-order " + name + " ladder with a " + FirstName(first) +
                   " first element needs RL/Rs " + limit + NumberText(own_bound);
    result.choices = {NearestOddOrder(a.order),
                      std::string("the first element ") + FirstName(other),
                      "RL/Rs = " + NumberText(1 / r)};
  } else {
    result.error =
        "an even-order Chebyshev ladder loses its ripple at DC, so the terminations "
        "must mismatch as much: RL/Rs at most " +
        NumberText(largest_shunt_ratio) + " with a shunt first element or at least " +
        NumberText(1 / largest_shunt_ratio) + " with a series first element";
    result.choices = {
        NearestOddOrder(a.order), "RL/Rs = " + NumberText(own_bound),
        "RL/Rs = " + NumberText(other_bound) + " with the first element " + FirstName(other)};
  }
  return result;
}

AllPoleShape ShapeOf(const Approximation& a) {
  switch (a.response) {
    case Response::kChebyshev:
      return ChebyshevShape(a.order, a.ripple_db);
    case Response::kBessel:
      return BesselShape(a.order);
    case Response::kLegendre:
      return LegendreShape(a.order);
    default:
      return ButterworthShape(a.order);
  }
}

std::vector<PlainComplex<Real>> ReflectionZerosOf(const Approximation& a, const Real& one_minus_k) {
  switch (a.response) {
    case Response::kChebyshev:
      return ChebyshevReflectionZeros(a.order, a.ripple_db, one_minus_k);
    case Response::kBessel:
      return BesselReflectionZeros(a.order, one_minus_k);
    case Response::kLegendre:
      return LegendreReflectionZeros(a.order, one_minus_k);
    default:
      return ButterworthReflectionZeros(a.order, one_minus_k);
  }
}

}  // namespace

PrototypeResult SynthesiseAllPole(const Approximation& a, double load_ratio, FirstElement first) {
  const int n = a.order;
  const Real r(load_ratio);
  // Both from their own formula, so neither cancels at extreme ratios:
  // 1 - 4r / (1 + r)^2 = ((1 - r) / (1 + r))^2.
  const Real mismatch = (1 - r) / (1 + r);
  Real k = 4 * r / ((1 + r) * (1 + r));
  Real one_minus_k = mismatch * mismatch;
  double largest_shunt_ratio = 1;  // for even orders
  if (a.response == Response::kChebyshev && n % 2 == 0) {
    const Real eps2 = ChebyshevEpsilonSquared(a.ripple_db);
    k *= 1 + eps2;
    one_minus_k = (1 + eps2) * mismatch * mismatch - eps2;
    // 4r / (1 + r)^2 = 1 / (1 + eps^2) at r = (sqrt(1 + eps^2) - eps)^2.
    const Real root = sqrt(1 + eps2) - sqrt(eps2);
    largest_shunt_ratio = static_cast<double>(root * root);
    if (one_minus_k < -K_ROUNDING * (1 + eps2))
      return RefuseEvenOrder(a, load_ratio, first, largest_shunt_ratio);
    // Near the bound F's zeros leave the axis as sqrt(1 - K): the printed
    // bound, a rounding away, is taken as the bound itself.
    if (abs(one_minus_k) <= K_ROUNDING * (1 + eps2)) {
      one_minus_k = 0;
      k = 1;
    }
  }

  // t as above; mirrored F when t < 1.
  const double t = first == FirstElement::kSeries ? load_ratio : 1 / load_ratio;
  const bool mirrored = t < 1;
  if (mirrored && n % 2 == 0) return RefuseEvenOrder(a, load_ratio, first, largest_shunt_ratio);

  const AllPoleShape shape = ShapeOf(a);
  std::vector<PlainComplex<Real>> zeros = ReflectionZerosOf(a, one_minus_k);
  if (mirrored)
    for (PlainComplex<Real>& z : zeros) z = {Real(-z.re), Real(-z.im)};
  const RealPolynomial& e = shape.e;
  const RealPolynomial f = PolynomialFromRoots(zeros, shape.lead);
  RealPolynomial sum(n + 1), difference(n);  // E - F loses its s^n term exactly
  for (int i = 0; i <= n; ++i) sum[i] = e[i] + f[i];
  for (int i = 0; i < n; ++i) difference[i] = e[i] - f[i];

  const LadderExtraction ladder = ExtractLadder(sum, difference);
  // The remainder is of the last arm's kind: a resistance after a series
  // arm, a conductance after a shunt one.
  const bool last_series = (n % 2 == 1) == (first == FirstElement::kSeries);
  const double termination = static_cast<double>(ladder.termination);
  const double expected = last_series ? load_ratio : 1 / load_ratio;
  PrototypeResult result;
  if (ladder.largest_residue > LargestResidue() || static_cast<int>(ladder.quotients.size()) != n ||
      !(std::fabs(termination - expected) <= 1e-9 * expected)) {
    result.error = "the ladder for these terminations could not be synthesised to full precision";
    return result;
  }
  for (int i = 0; i < n; ++i) {
    const bool series = (i % 2 == 0) == (first == FirstElement::kSeries);
    const double g = static_cast<double>(ladder.quotients[i]);
    result.prototype.arms.push_back({series, series ? g : 0.0, series ? 0.0 : g});
  }
  result.prototype.load = load_ratio;
  result.prototype.flat_factor = static_cast<double>(k);
  return result;
}

double AllPoleLossDb(const Approximation& a, double omega) {
  switch (a.response) {
    case Response::kChebyshev:
      return ChebyshevLossDb(a.order, a.ripple_db, omega);
    case Response::kBessel:
      return BesselLossDb(a.order, omega);
    case Response::kLegendre:
      return LegendreLossDb(a.order, omega);
    default:
      return ButterworthLossDb(a.order, omega);
  }
}

}  // namespace kiv::design
