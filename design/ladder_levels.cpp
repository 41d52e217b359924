/*
 * Loads a designed ladder into a circuit model and reads its level at given frequencies through
 * the analysis batch solver. A second function gives the gain correction that turns that level
 * into the loss against the power available from the source.
 */
#include "design/ladder_levels.h"

#include <algorithm>
#include <cmath>

#include "analysis/attenuation_level.h"
#include "analysis/fast_solver.h"

namespace kiv::design {

std::vector<double> LadderLevelsDb(CircuitModel& workspace, const FilterLadder& ladder,
                                   double gain_hosei_db, std::span<const double> frequencies_hz) {
  CircuitModel* model = &workspace;
  // Resetting the count makes the ladder replace whatever circuit the workspace held before.
  model->element_count = 0;
  for (const LadderElement& e : ladder.elements) {
    const int i = model->element_count++;
    model->element_kind[i] = e.kind;
    model->element_value[i] = e.value;
    model->element_node_a[i] = e.node_a;
    model->element_node_b[i] = e.node_b;
    model->node_count = std::max({model->node_count, e.node_a, e.node_b});
  }
  model->output_node = ladder.output_node;
  model->gain_hosei = gain_hosei_db;
  std::vector<Complex> attenuation(frequencies_hz.size());
  MakeAttenuationBatch(*model, {}, 1)(frequencies_hz, attenuation);
  std::vector<double> levels(frequencies_hz.size());
  for (std::size_t i = 0; i < levels.size(); ++i) {
    levels[i] = AttenuationLevel(attenuation[i], gain_hosei_db);
  }
  return levels;
}

double AvailablePowerHoseiDb(double rs_ohms, double rl_ohms) {
  // Example: Rs = RL = 50 ohms gives 20 log10(2) = 6.02 dB; Rs = 50, RL = 200 gives 20 log10(1) =
  // 0 dB.
  return 20.0 * std::log10(2.0 * std::sqrt(rs_ohms / rl_ohms));
}

}  // namespace kiv::design
