// The attenuation sweep the program uses: the same values as the literal
// ComputeAttenuation (nodal_solver.h), computed with a sparse elimination
// that follows the literal one operation for operation where it matters,
// shared between threads.
//
//   AttenuationBatch batch = MakeAttenuationBatch(model, progress);
//   batch(frequencies, results);
//
// The batch reads the model's circuit when it is called; it never writes
// the model.
#pragma once

#include "analysis/attenuation_batch.h"
#include "model/circuit_model.h"

namespace kiv {

// threads = 0 uses every core. progress may be empty.
AttenuationBatch MakeAttenuationBatch(const CircuitModel& model, ProgressFn progress = {},
                                      int threads = 0);

// The literal solver behind the same interface (one frequency after the
// other on the model's own admittance matrix): the reference in tests.
AttenuationBatch MakeLiteralAttenuationBatch(CircuitModel& model);

}  // namespace kiv
