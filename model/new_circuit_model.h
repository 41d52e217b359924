// The model in zero-filled memory fresh from the system.
//
//   CircuitModelPtr model = NewCircuitModel();   // every field 0, as CircuitModel{}
//
// Most of the model's 20 MB are work buffers that a run touches only in
// part (the literal solver's matrix, the spectra of the samples present).
// Value-initialising it writes every page; memory from calloc is zero
// already, so its pages cost nothing until used. This roughly halves the
// run time of `kiv freq` on a large circuit.
#pragma once

#include <memory>

#include "model/circuit_model.h"

namespace kiv {

struct CircuitModelDeleter {
  void operator()(CircuitModel* model) const;
};
using CircuitModelPtr = std::unique_ptr<CircuitModel, CircuitModelDeleter>;

// Throws std::bad_alloc when the memory cannot be had.
CircuitModelPtr NewCircuitModel();

}  // namespace kiv
