/*
 * Fills out[i] with the literal attenuation at frequencies[i], rebuilding the captured model's
 * matrix each time, so the model must outlive the batch.
 */
#include <cstddef>

#include "analysis/fast_solver.h"
#include "analysis/nodal_solver.h"

namespace kiv {

AttenuationBatch MakeLiteralAttenuationBatch(CircuitModel& model) {
  return [&model](std::span<const double> frequencies, std::span<Complex> out) {
    for (std::size_t i = 0; i < frequencies.size(); ++i) {
      out[i] = ComputeAttenuation(model, frequencies[i]);
    }
  };
}

}  // namespace kiv
