// A batch of attenuations: the plots and the waveform transform ask for all
// the frequencies they need at once, so the solver can share work between
// them (one symbolic analysis, several threads).
//
//   CancelToken cancel;                                  // Cancel() from any thread
//   AttenuationBatch batch = MakeAttenuationBatch(model, progress, 0, &cancel);
//   try { batch(frequencies, results); }                 // results[i] = A(frequencies[i])
//   catch (const Cancelled&) { ... }                     // results only partly written
//
// Every implementation must give, value for value, what the literal
// ComputeAttenuation (nodal_solver.h) gives at each frequency.
#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <span>

#include "model/complex_value.h"

namespace kiv {

using AttenuationBatch =
    std::function<void(std::span<const double> frequencies_hz, std::span<Complex> out)>;

// Called now and then by long computations with the work done so far and
// the total; always from the thread that started the work.
using ProgressFn = std::function<void(long long done, long long total)>;

// What a cancelled computation throws: its results are incomplete and must
// not be shown.
class Cancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "the computation was cancelled"; }
};

// A request to stop a computation, made from any thread (a Cancel button,
// a closing window). The computation polls it often, inside the
// elimination of a single frequency too, so that it stops within a small
// fraction of a second on any circuit.
class CancelToken {
 public:
  void Cancel() { requested_.store(true, std::memory_order_relaxed); }
  bool requested() const { return requested_.load(std::memory_order_relaxed); }

 private:
  std::atomic<bool> requested_{false};
};

// The poll of a worker's inner loop: one relaxed load when nothing is asked.
inline void ThrowIfCancelled(const CancelToken* token) {
  if (token != nullptr && token->requested()) throw Cancelled();
}

}  // namespace kiv
