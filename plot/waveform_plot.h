// The waveform response: input samples in the upper panel, the network's
// output in the lower panel, on a common time axis.
//
//   DrawWaveformResponse(surface, model, batch, [&] { window.update(); });
//
// The caller has checked that 1 <= sample_count <= MAX_SAMPLES and that
// sampling_period is not zero. Runs the spectral transform between the two
// curves; input_drawn (may be empty) is called once the upper panel is
// complete, before the transform starts.
#pragma once

#include <functional>

#include "analysis/attenuation_batch.h"
#include "model/circuit_model.h"
#include "plot/drawing_surface.h"

namespace kiv {

void DrawWaveformResponse(DrawingSurface& surface, CircuitModel& model,
                          const AttenuationBatch& batch,
                          const std::function<void()>& input_drawn = {});

}  // namespace kiv
