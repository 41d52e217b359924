// A batch of attenuations: the plots and the waveform transform ask for all
// the frequencies they need at once, so the solver can share work between
// them (one symbolic analysis, several threads).
//
//   AttenuationBatch batch = MakeFastAttenuationBatch(model);
//   batch(frequencies, results);   // results[i] = A(frequencies[i])
//
// Every implementation must give, value for value, what the literal
// ComputeAttenuation (nodal_solver.h) gives at each frequency.
#pragma once

#include <functional>
#include <span>

#include "model/complex_value.h"

namespace kiv {

using AttenuationBatch =
    std::function<void(std::span<const double> frequencies_hz, std::span<Complex> out)>;

// Called now and then by long computations with the work done so far and
// the total; always from the thread that started the work.
using ProgressFn = std::function<void(long long done, long long total)>;

}  // namespace kiv
