// A normalised low-pass prototype as a circuit the exact solver analyses,
// and the level a designer reads from it.
//
//   auto model = NewCircuitModel();
//   PutPrototype(*model, prototype);
//   std::vector<double> db = PrototypeLevelsDb(*model, prototype.load, {0.5, 1.0, 2.0});
//
// The source resistance (1 ohm) runs from the driven node 1 to node 2; the
// arms follow along the path, the load goes from the last path node to
// ground, and the output is taken across the load.
#pragma once

#include <cmath>
#include <vector>

#include "analysis/fast_solver.h"
#include "analysis/nodal_solver.h"
#include "design/low_pass_prototype.h"
#include "model/circuit_model.h"
#include "test_circuit.h"

namespace kiv::test {

inline void PutPrototype(CircuitModel& model, const design::LowPassPrototype& prototype) {
  std::vector<Part> parts{{'R', 1.0, 1, 2}};
  int path = 2;
  int spare = 2 + static_cast<int>(prototype.arms.size()) + 1;  // inner nodes of shunt traps
  for (const design::PrototypeArm& arm : prototype.arms) {
    if (arm.series) {
      if (arm.inductance > 0) parts.push_back({'L', arm.inductance, path, path + 1});
      if (arm.capacitance > 0) parts.push_back({'C', arm.capacitance, path, path + 1});
      ++path;
    } else if (arm.inductance > 0 && arm.capacitance > 0) {
      parts.push_back({'L', arm.inductance, path, spare});
      parts.push_back({'C', arm.capacitance, spare, 0});
      ++spare;
    } else if (arm.inductance > 0) {
      parts.push_back({'L', arm.inductance, path, 0});
    } else {
      parts.push_back({'C', arm.capacitance, path, 0});
    }
  }
  parts.push_back({'R', prototype.load, path, 0});
  PutElements(model, parts, path);
}

// The level against the power available from the source, at each omega
// (rad/s). With E = V1 the source's voltage, Rs = 1 and RL = load:
//   available power E^2 / 4Rs, delivered |Vout|^2 / RL, so
//   loss = 10 log10(E^2 RL / (4 Rs |Vout|^2)) = 20 log10|V1/Vout| + 20 log10(sqrt(RL/Rs) / 2).
inline std::vector<double> PrototypeLevelsDb(const CircuitModel& model, double load,
                                             const std::vector<double>& omegas) {
  std::vector<double> hz;
  for (double w : omegas) hz.push_back(w / TWO_PI);  // the solver's own 2 pi
  std::vector<Complex> a(hz.size());
  MakeAttenuationBatch(model, {}, 1)(hz, a);
  std::vector<double> db;
  for (const Complex& v : a)
    db.push_back(20 * std::log10(std::hypot(v.re, v.im)) + 20 * std::log10(std::sqrt(load) / 2));
  return db;
}

}  // namespace kiv::test
