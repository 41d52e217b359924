// The dispatcher: checks what every response shares, then hands the work to
// the all-pole synthesis or to the elliptic one.
#include "design/low_pass_prototype.h"

#include <cmath>

#include "design/all_pole_prototype.h"
#include "design/elliptic_approximation.h"

namespace kiv::design {
namespace {

// The sentence for arguments no response accepts; empty when they are fine.
std::string ArgumentError(const Approximation& a, double load_ratio) {
  // The checks run in this order, so only the first rule that fails is reported.
  if (a.order < 1 || a.order > MAX_ORDER)
    return "the order must be from 1 to " + std::to_string(MAX_ORDER);
  // The negated comparison also rejects NaN, which fails every comparison; isfinite then rejects
  // infinity.
  if (!(load_ratio > 0) || !std::isfinite(load_ratio))
    return "the load ratio RL/Rs must be a positive number";
  const bool rippled = a.response == Response::kChebyshev || a.response == Response::kElliptic;
  // Only Chebyshev and elliptic read ripple_db; the other responses accept any value, 0 included.
  if (rippled && (!(a.ripple_db > 0) || !std::isfinite(a.ripple_db)))
    return "the pass band's ripple must be more than 0 dB";
  return {};
}

}  // namespace

PrototypeResult SynthesiseLowPass(const Approximation& approximation, double load_ratio,
                                  FirstElement first) {
  PrototypeResult refused;
  refused.error = ArgumentError(approximation, load_ratio);
  // Any sentence from the checks returns at once with a default, empty prototype.
  if (!refused.ok()) return refused;
  if (approximation.response == Response::kElliptic)
    return SynthesiseElliptic(approximation, load_ratio, first);
  return SynthesiseAllPole(approximation, load_ratio, first);
}

double ApproximationLossDb(const Approximation& approximation, double omega) {
  // A load ratio of 1 always passes, so only the order, the ripple or a NaN omega can make the
  // loss NaN.
  if (!ArgumentError(approximation, 1.0).empty() || std::isnan(omega)) return NAN;
  if (approximation.response == Response::kElliptic) return EllipticLossDb(approximation, omega);
  return AllPoleLossDb(approximation, omega);
}

int LeastOrder(Approximation approximation, double omega_stop, double stopband_db) {
  if (approximation.response == Response::kElliptic)
    return EllipticLeastOrder(approximation, omega_stop, stopband_db);
  // Orders are tried upward, so the first that reaches stopband_db is the least; a NaN loss
  // compares false at every order and ends in 0.
  for (int n = 1; n <= MAX_ORDER; ++n) {
    approximation.order = n;
    if (ApproximationLossDb(approximation, omega_stop) >= stopband_db) return n;
  }
  return 0;
}

const char* ResponseName(Response response) {
  switch (response) {
    case Response::kButterworth:
      return "Butterworth";
    case Response::kChebyshev:
      return "Chebyshev";
    case Response::kBessel:
      return "Bessel";
    case Response::kElliptic:
      return "elliptic";
    case Response::kLegendre:
      return "Legendre";
  }
  // Reached only for a value that is none of the enum's named ones.
  return "";
}

}  // namespace kiv::design
