// The elliptic ladder: E and F from the roots of the loss, the driving-point
// immittance (E + F) / (E - F), and the traps extracted from it.
//
// With the shape 1 / (1 + eps^2 R^2) and the flat factor K, the reflection
// is |S11|^2 = (1 - K + eps^2 R^2) / (1 + eps^2 R^2): its zeros are those of
// 1 + eps_x^2 R^2 with eps_x = eps / sqrt(1 - K), found like the poles. Both
// E and F are monic (their squares agree at infinity, where R has its pole),
// so E - F loses its top and the immittance has the pole at infinity of the
// first element.
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "design/elliptic_approximation.h"
#include "design/elliptic_characteristic.h"
#include "design/elliptic_ladder_check.h"
#include "design/elliptic_ladder_extraction.h"

namespace kiv::design {

namespace {

// A flat factor this close above 1 is 1 given in double (the b form's own
// load ratio, typed or printed).
const double FLAT_FACTOR_SLACK = 1e-9;

// Load ratios are shown to this many digits, rounded away from 1: typed
// back as shown, the ratio loses a little more than the ripple at DC, which
// the form realises exactly, where the rounded value nearer 1 loses less,
// which nothing realises.
constexpr int SHOWN_DIGITS = 5;

std::string RatioAwayFromOne(double v) {
  const double scale = std::pow(10.0, SHOWN_DIGITS - 1 - std::floor(std::log10(v)));
  const double shown = (v < 1 ? std::floor(v * scale) : std::ceil(v * scale)) / scale;
  char text[32];
  const auto r =
      std::to_chars(text, text + sizeof text, shown, std::chars_format::general, SHOWN_DIGITS);
  return std::string(text, r.ptr);
}

// The load ratio whose mismatch equals the full ripple at DC: the b form's,
// on the side the first element realises (RL < Rs with a shunt element
// first, as the DC value of (E + F) / (E - F) is above 1).
double BFormLoadRatio(const EllipticCharacteristic& e, FirstElement first) {
  const Precise rho = e.eps / sqrt(1 + e.eps * e.eps);  // |S11(0)|
  const Precise below_one = (1 - rho) / (1 + rho);
  return static_cast<double>(first == FirstElement::kShunt ? below_one : 1 / below_one);
}

PrototypeResult Refusal(std::string error, std::vector<std::string> choices) {
  PrototypeResult r;
  r.error = std::move(error);
  r.choices = std::move(choices);
  return r;
}

std::string OddOrderChoice(int order) {
  return "order " + std::to_string(order < MAX_ORDER ? order + 1 : order - 1);
}

bool RealisesSide(double load_ratio, FirstElement first) {
  return first == FirstElement::kShunt ? load_ratio <= 1 : load_ratio >= 1;
}

PrototypeResult EvenOrderChoices(const EllipticCharacteristic& e, double load_ratio,
                                 FirstElement first, std::string error) {
  const double b_ratio = BFormLoadRatio(e, first);
  std::vector<std::string> choices{
      OddOrderChoice(e.order),
      "the highest transmission zero moved to infinity, with RL/Rs = " + RatioAwayFromOne(b_ratio)};
  std::string c =
      "the highest transmission zero moved to infinity and the lowest reflection "
      "zero to DC";
  if (!RealisesSide(load_ratio, first)) c += ", with RL/Rs = 1";
  choices.push_back(c);
  return Refusal(std::move(error), std::move(choices));
}

// Attenuations tried, above the one asked for, when an order cannot be
// built: more attenuation moves the stop band away from the pass band.
constexpr int ATTENUATION_STEP_DB = 5;
constexpr int ATTENUATION_STEPS = 12;

PrototypeResult Synthesise(const Approximation& approximation, double load_ratio,
                           FirstElement first, bool& too_close);

// What to ask for instead when the stop band lies too close to the pass
// band for this order: a lower order of the same kind, or the least
// attenuation (in whole steps) that can be built.
std::vector<std::string> CloserBandChoices(const Approximation& approximation, double load_ratio,
                                           FirstElement first) {
  std::vector<std::string> choices;
  if (approximation.order > 2)
    choices.push_back("order " + std::to_string(approximation.order - 2));
  Approximation more = approximation;
  const double start = std::ceil(approximation.stopband_db / ATTENUATION_STEP_DB);
  for (int i = 0; i < ATTENUATION_STEPS; ++i) {
    more.stopband_db = (start + i + 1) * ATTENUATION_STEP_DB;
    bool too_close = false;
    if (Synthesise(more, load_ratio, first, too_close).ok()) {
      char text[32];
      const auto r = std::to_chars(text, text + sizeof text, more.stopband_db);
      choices.push_back("stop-band attenuation " + std::string(text, r.ptr) + " dB");
      break;
    }
  }
  return choices;
}

}  // namespace

PrototypeResult SynthesiseElliptic(const Approximation& approximation, double load_ratio,
                                   FirstElement first) {
  // Boost's elliptic integrals report arguments out of their reach by
  // throwing; that is a refusal like any other here.
  try {
    bool too_close = false;
    PrototypeResult result = Synthesise(approximation, load_ratio, first, too_close);
    if (too_close) result.choices = CloserBandChoices(approximation, load_ratio, first);
    return result;
  } catch (const std::domain_error&) {
  } catch (const std::runtime_error&) {
  }
  return Refusal("The elliptic functions cannot be evaluated for this ripple and attenuation.", {});
}

namespace {

// The synthesis itself; too_close tells a refusal for a stop band too
// close to the pass band, whose choices SynthesiseElliptic finds.
PrototypeResult Synthesise(const Approximation& approximation, double load_ratio,
                           FirstElement first, bool& too_close) {
  const EllipticCharacteristic e = MakeEllipticCharacteristic(approximation);
  if (!e.error.empty()) return Refusal(e.error, {});
  if (!(load_ratio > 0) || !std::isfinite(load_ratio))
    return Refusal("The load must be a resistance above 0 ohms.", {});
  const bool even = e.order % 2 == 0;
  if (even && e.form == EllipticForm::kStandard)
    return EvenOrderChoices(e, load_ratio, first,
                            "An even-order elliptic filter loses the full ripple at DC and has "
                            "no transmission zero at infinity, so no ladder between resistors "
                            "realises it.");
  if (even && !RealisesSide(load_ratio, first))
    return EvenOrderChoices(
        e, load_ratio, first,
        std::string("This even-order elliptic form needs RL/Rs ") +
            (first == FirstElement::kShunt ? "at most 1" : "at least 1") + " with the " +
            (first == FirstElement::kShunt ? "shunt" : "series") + " element first.");

  const Precise r = load_ratio;
  Precise flat = 4 * r / ((1 + r) * (1 + r));
  if (e.form == EllipticForm::kHighestZeroAtInfinity) flat *= 1 + e.eps * e.eps;
  if (flat > 1) {
    if (flat - 1 > FLAT_FACTOR_SLACK)
      return EvenOrderChoices(e, load_ratio, first,
                              "With the highest transmission zero moved to infinity, the "
                              "terminations must lose at least the ripple at DC: RL/Rs = " +
                                  RatioAwayFromOne(BFormLoadRatio(e, first)) +
                                  " or further from 1.");
    flat = 1;
  }

  const std::vector<PreciseComplex> poles = e.LossRoots(1 / e.eps);
  std::vector<PreciseComplex> reflection_zeros = e.LossRoots(sqrt(1 - flat) / e.eps);
  const PrecisePolynomial ep = PolynomialFromRoots(poles);
  PrecisePolynomial fp = PolynomialFromRoots(reflection_zeros);
  // The immittance the extraction reads: admittance (shunt first) or
  // impedance (series first), whose DC value is the load's conductance or
  // resistance. An odd order chooses the side by the sign of its real zero.
  const Precise target = first == FirstElement::kShunt ? 1 / r : r;
  auto above_one = [&](const PrecisePolynomial& f) { return f[0] > 0; };  // (E0+F0)/(E0-F0) > 1
  if (above_one(fp) != (target > 1) && target != 1 && !even) {
    for (PreciseComplex& z : reflection_zeros)
      if (z.im == 0) z.re = -z.re;
    fp = PolynomialFromRoots(reflection_zeros);
  }
  PrecisePolynomial numerator(ep.size()), denominator(ep.size() - 1);
  for (std::size_t i = 0; i < ep.size(); ++i) numerator[i] = ep[i] + fp[i];
  for (std::size_t i = 0; i + 1 < ep.size(); ++i) denominator[i] = ep[i] - fp[i];

  const std::vector<Precise> zeros = e.TransmissionZeros();
  const ExtractedLadder ladder = ExtractLadderWithTraps(numerator, denominator, zeros);
  too_close = !ladder.found;
  if (too_close)
    return Refusal(
        "The stop band begins too close to the pass band for this order: no order "
        "of the transmission zeros gives the ladder positive values.",
        {});

  PrototypeResult result;
  LowPassPrototype& p = result.prototype;
  const bool shunt_first = first == FirstElement::kShunt;
  for (const ExtractedArm& a : ladder.arms) {
    PrototypeArm arm;
    const double l = static_cast<double>(a.inductance);
    const double c = static_cast<double>(a.capacitance);
    // The dual swaps L with C and shunt with series, value for value.
    switch (a.kind) {
      case ExtractedArm::kShuntCapacitor:
        arm = shunt_first ? PrototypeArm{false, 0, c} : PrototypeArm{true, c, 0};
        break;
      case ExtractedArm::kSeriesInductor:
        arm = shunt_first ? PrototypeArm{true, l, 0} : PrototypeArm{false, 0, l};
        break;
      case ExtractedArm::kSeriesTrap:
        arm = shunt_first ? PrototypeArm{true, l, c} : PrototypeArm{false, c, l};
        break;
    }
    p.arms.push_back(arm);
  }
  // The extraction's last remainder is the load: a conductance in the
  // admittance reading, which is the resistance in the dual.
  const Precise g = ladder.load_conductance;
  const bool conductance = ladder.load_is_resistance != shunt_first;
  p.load = static_cast<double>(conductance ? 1 / g : g);
  p.flat_factor = static_cast<double>(flat);
  for (const Precise& z : zeros) p.zeros_rad_s.push_back(static_cast<double>(z));
  too_close = !(LadderDeviationDb(p, e) <= LADDER_CHECK_TOLERANCE_DB);
  if (too_close)
    return Refusal(
        "The stop band begins too close to the pass band for this order to be "
        "built exactly.",
        {});
  return result;
}

}  // namespace

}  // namespace kiv::design
