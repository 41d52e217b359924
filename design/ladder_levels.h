// The level a designed ladder reads, from Kiv's exact solver: the value
// `kiv freq` gives for the file the design writes.
//
//   CircuitModelPtr workspace = NewCircuitModel();   // one for every ladder: it is 20 MB
//   std::vector<double> db = LadderLevelsDb(*workspace, ladder, gain_hosei, {1e6, 2e6});
#pragma once

#include <span>
#include <vector>

#include "design/filter_ladder.h"
#include "model/circuit_model.h"

namespace kiv::design {

// 20 log10|V1 / Vout| - gain_hosei_db at every frequency. The ladder is
// put into workspace, whose circuit it replaces.
std::vector<double> LadderLevelsDb(CircuitModel& workspace, const FilterLadder& ladder,
                                   double gain_hosei_db, std::span<const double> frequencies_hz);

// gain_hosei = 20 log10(2 sqrt(Rs / RL)): with it the level is the loss
// against the power available from the source.
double AvailablePowerHoseiDb(double rs_ohms, double rl_ohms);

}  // namespace kiv::design
