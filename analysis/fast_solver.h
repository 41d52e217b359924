// The attenuation sweep the program uses: the same values as the literal
// ComputeAttenuation (nodal_solver.h), computed with a sparse elimination
// that follows the literal one operation for operation where it matters,
// shared between threads.
//
//   AttenuationBatch batch = MakeAttenuationBatch(model, progress, 0, &cancel);
//   batch(frequencies, results);   // throws Cancelled once cancel is cancelled
//
// The batch reads the model's circuit when it is called; it never writes
// the model.
#pragma once

#include "analysis/attenuation_batch.h"
#include "model/circuit_model.h"

namespace kiv {

// threads = 0 uses every core, or only the calling thread when the sweep
// is predicted to be short; a positive count is used as it is (the bits
// are the same whatever the count). progress may be empty; cancel may be
// nullptr and must outlive the batch.
AttenuationBatch MakeAttenuationBatch(const CircuitModel& model, ProgressFn progress = {},
                                      int threads = 0, const CancelToken* cancel = nullptr);

// The literal solver behind the same interface (one frequency after the
// other on the model's own admittance matrix): the reference in tests.
AttenuationBatch MakeLiteralAttenuationBatch(CircuitModel& model);

}  // namespace kiv
