// The frequency characteristic: grid, labels, caption and the attenuation
// curve over 1001 frequencies from f_min to f_max.
//
//   DrawFrequencyResponse(surface, model, MakeAttenuationBatch(model));
//
// Point i (0..1000) has f_i = ((f_max - f_min) / 1000) * i + f_min in column
// 50 + i and row 50 + trunc(d * s + 0.5), d = 20 log10|A(f_i)| - gain_hosei,
// s = 700 / Y_max.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "analysis/attenuation_batch.h"
#include "analysis/attenuation_level.h"
#include "model/circuit_model.h"
#include "plot/drawing_surface.h"

namespace kiv {

constexpr int FREQUENCY_POINTS = 1001;

// The frequencies the plot asks for, in order: f_min for the starting point,
// then f_0 .. f_1000. (f_0 is not always f_min: a NaN step makes it NaN.)
std::array<double, FREQUENCY_POINTS + 1> FrequencyPlotFrequencies(const CircuitModel& model);

// f_i of the sweep, computed in the order written above.
double SweepFrequency(const CircuitModel& model, int i);

// What a front end may tell the user after the plot: the picture itself
// shows nothing of the curve when no point of it has a pixel row.
struct FrequencyPlotSummary {
  int drawn_points = 0;               // of the 1002 curve points, the starting point included
  std::optional<std::string> notice;  // why no point of the curve could be drawn, if none was
};

// Asks the batch once for the 1002 frequencies of FrequencyPlotFrequencies.
FrequencyPlotSummary DrawFrequencyResponse(DrawingSurface& surface, const CircuitModel& model,
                                           const AttenuationBatch& batch);

}  // namespace kiv
