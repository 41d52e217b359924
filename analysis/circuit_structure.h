// The structure analysis of one circuit (sparse_structure.h), made once per
// request and shared by everything that needs it: the warning about a
// costly numbering (sweep_cost.h), the forecast of the progress bar and the
// sweeps (fast_solver.h). On a circuit whose numbering fills in, one
// analysis takes as long as a frequency's elimination (0.3 s on a star of
// 997 leaves around node 2), so it is not made twice.
//
//   CircuitStructure structure(model);            // nothing analysed yet
//   ReadCircuitFile(path, model);                 // the model may be read after
//   CheckCircuit(model, lines, use, &structure);  // the warning analyses, if it looks
//   PreparedSweep sweep(structure, &cancel);      // takes that analysis, or makes it
//
// The model must not change once the analysis is made. Any thread may
// ask; the analysis itself is shared read-only.
#pragma once

#include <memory>
#include <mutex>

#include "analysis/attenuation_batch.h"
#include "analysis/sparse_structure.h"
#include "model/circuit_model.h"

namespace kiv {

class CircuitStructure {
 public:
  explicit CircuitStructure(const CircuitModel& model) : model_(model) {}
  // An analysis made already, for a caller that keeps one across changes of
  // the values (AnalyseStructureByElement with the model's values written
  // in): Get returns it and analyses nothing.
  CircuitStructure(const CircuitModel& model, std::shared_ptr<const SparseStructure> analysed)
      : model_(model), analysed_(true), structure_(std::move(analysed)) {}
  CircuitStructure(const CircuitStructure&) = delete;
  CircuitStructure& operator=(const CircuitStructure&) = delete;

  // AnalyseStructure(model), made on the first call (which throws Cancelled
  // soon after cancel is cancelled, leaving nothing analysed); nullptr for a
  // circuit the solver answers NaN for without eliminating (an unknown
  // element kind, unusable node numbers).
  std::shared_ptr<const SparseStructure> Get(const CancelToken* cancel = nullptr);

  const CircuitModel& model() const { return model_; }
  // How many analyses this holder has made: 0 or 1 (for tests).
  int analyses() const;

 private:
  const CircuitModel& model_;
  mutable std::mutex mutex_;  // a second asker waits for the first one's analysis
  bool analysed_ = false;
  int analyses_ = 0;
  std::shared_ptr<const SparseStructure> structure_;
};

}  // namespace kiv
