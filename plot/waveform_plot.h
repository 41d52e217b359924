// The waveform response: input samples in the upper panel, the network's
// output in the lower panel, on a common time axis.
//
//   WaveformPlotSummary summary =
//       DrawWaveformResponse(surface, model, batch, [&] { window.update(); });
//   if (summary.notice) messages.ShowMessage(*summary.notice);
//
// The caller has checked that 1 <= sample_count <= MAX_SAMPLES and that
// sampling_period is not zero. Runs the spectral transform between the two
// curves; input_drawn (may be empty) is called once the upper panel is
// complete, before the transform starts.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "analysis/attenuation_batch.h"
#include "model/circuit_model.h"
#include "plot/drawing_surface.h"

namespace kiv {

// What a front end may tell the user after the plot: the lower panel shows
// nothing of the output when no value of it has a pixel row.
struct WaveformPlotSummary {
  int drawn_output_points = 0;        // of the N output values
  std::optional<std::string> notice;  // why no output value could be drawn, if none was
};

WaveformPlotSummary DrawWaveformResponse(DrawingSurface& surface, CircuitModel& model,
                                         const AttenuationBatch& batch,
                                         const std::function<void()>& input_drawn = {});

}  // namespace kiv
