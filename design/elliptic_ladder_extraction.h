// Ladder extraction with finite transmission zeros (zero shifting), in
// extended precision, read with the first element shunt.
//
//   ExtractedLadder l = ExtractLadderWithTraps(y_numerator, y_denominator, zeros);
//   if (l.found) ... l.arms, l.load_conductance
//
// The input is the driving-point admittance Y = A / B of the ladder
// terminated in its load, with a pole at infinity (deg A = deg B + 1). For
// each zero w_k: remove the part C s of the pole at infinity that leaves
// Y - C s = 0 at j w_k (C = Im Y(j w_k) / w_k), so that the remainder's
// impedance has a pole there; remove that pole as a series tank L || C
// resonant at w_k; the remainder's admittance has a pole at infinity again.
// What is left after the last trap is a plain ladder (shunt C, series L,
// ...) ending in the load, removed whole.
//
// Every value must come out positive. The order of the zeros decides that.
// Tried first are the V shapes: the lowest zero (the strongest trap) at
// some position, the others rising outwards on either side, taken in turn;
// with equal terminations the lowest in the middle serves, with unequal ones
// it sits nearer the end whose termination is the larger immittance. Then
// every other order, depth first, within a bound, leaving an order as soon
// as one value is not positive. The dual reading (series first) is the same
// extraction on the impedance.
#pragma once

#include <vector>

#include "design/elliptic_precise.h"

namespace kiv::design {

struct ExtractedArm {
  enum Kind { kShuntCapacitor, kSeriesInductor, kSeriesTrap } kind = kShuntCapacitor;
  Precise inductance = 0;
  Precise capacitance = 0;
};

struct ExtractedLadder {
  bool found = false;
  std::vector<ExtractedArm> arms;   // source side first
  Precise load_conductance = 0;     // with the last arm shunt; else see load_is_resistance
  bool load_is_resistance = false;  // the remainder was an impedance (last arm series)
};

ExtractedLadder ExtractLadderWithTraps(const PrecisePolynomial& numerator,
                                       const PrecisePolynomial& denominator,
                                       const std::vector<Precise>& zeros);

}  // namespace kiv::design
