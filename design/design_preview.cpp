/*
 * Computes what the design dialog shows: it designs the filter, writes its file, and sweeps
 * frequencies from the file's plot settings. It reads the file back through the circuit reader and
 * solver to get the levels. For a rounded design, a copy with the rounding removed is written and
 * read too, into the same model, which gives the ideal curve. LeastOrderTable designs the same
 * requirement once per response and records each least order or refusal.
 */
#include "design/design_preview.h"

#include <cmath>

#include "analysis/attenuation_level.h"
#include "analysis/fast_solver.h"
#include "analysis/frequency_response.h"
#include "design/design_file_text.h"
#include "model/circuit_reader.h"
#include "model/new_circuit_model.h"

namespace kiv::design {
namespace {

// The rows of the least-order table, in this order.
constexpr Response RESPONSES[] = {Response::kButterworth, Response::kChebyshev, Response::kBessel,
                                  Response::kElliptic, Response::kLegendre};

// The levels of a design file as `kiv freq` reads and solves it.
std::vector<double> LevelsOfFile(const std::string& text, std::span<const double> frequencies,
                                 CircuitModel& model, double* y_max) {
  const ReadResult read = ReadCircuitBytes(text, model);
  // Filled with NaN, so a file that fails to read gives one NaN per frequency rather than a
  // shorter vector.
  std::vector<double> levels(frequencies.size(), NAN);
  if (read.status != ReadStatus::kRead) return levels;
  std::vector<Complex> attenuations(frequencies.size());
  MakeAttenuationBatch(model)(frequencies, attenuations);
  for (size_t i = 0; i < frequencies.size(); ++i) {
    levels[i] = AttenuationLevel(attenuations[i], model.gain_hosei);
  }
  // Y_max is read from the file, so it matches what `kiv freq` would plot.
  if (y_max != nullptr) *y_max = model.Y_max;
  return levels;
}

}  // namespace

DesignPreview PreviewDesign(const DesignRequest& request) {
  DesignPreview preview;
  preview.design = DesignFilter(request);
  if (!preview.design.ok()) {
    preview.error = preview.design.error;
    return preview;
  }
  preview.notices = preview.design.notices;
  preview.file_text = DesignFileText(preview.design);
  const PlotSettings plot = PlotSettingsOf(preview.design);
  preview.frequencies_hz =
      SweepFrequencies(plot.f_min, plot.f_max, PREVIEW_POINTS, SweepScale::kLogarithmic);
  // When the logarithmic sweep gives no points, a linear one over the same range is tried.
  if (preview.frequencies_hz.empty()) {
    preview.frequencies_hz =
        SweepFrequencies(plot.f_min, plot.f_max, PREVIEW_POINTS, SweepScale::kLinear);
  }
  // One model for both files: it is large, and each read sets every
  // setting a design file holds.
  CircuitModelPtr model = NewCircuitModel();
  if (preview.design.rounded) {
    FilterDesign exact = preview.design;
    // Without the rounded ladder, DesignFileText writes the exact values, giving the ideal curve
    // next to the rounded one; y_max comes from the rounded file, the one that is saved.
    exact.rounded.reset();
    preview.ideal_db = LevelsOfFile(DesignFileText(exact), preview.frequencies_hz, *model, nullptr);
    preview.rounded_db =
        LevelsOfFile(preview.file_text, preview.frequencies_hz, *model, &preview.y_max_db);
  } else {
    preview.ideal_db =
        LevelsOfFile(preview.file_text, preview.frequencies_hz, *model, &preview.y_max_db);
  }
  return preview;
}

std::vector<LeastOrderRow> LeastOrderTable(const DesignRequest& request, double ripple_db) {
  std::vector<LeastOrderRow> rows;
  // The table applies only to a requirement given by a stop band: order 0 and a positive stop-band
  // frequency (NaN fails the test).
  if (request.order != 0 || !(request.stopband_hz > 0.0)) return rows;
  for (const Response response : RESPONSES) {
    DesignRequest asked = request;
    asked.response = response;
    // No series and no form: each row asks for the exact design in the response's default form.
    asked.series.reset();
    LeastOrderRow row{response, 0, {}};
    // Ripple belongs to Chebyshev and elliptic: the others are asked without it.
    const bool rippled = response == Response::kChebyshev || response == Response::kElliptic;
    asked.ripple_db = rippled ? ripple_db : 0.0;
    asked.form.reset();
    const FilterDesign design = DesignFilter(asked);
    if (design.ok()) {
      row.order = design.approximation.order;
      // Only the first notice fits the row's one-sentence note.
      if (!design.notices.empty()) row.note = design.notices.front();
    } else {
      row.note = design.error;
    }
    rows.push_back(row);
  }
  return rows;
}

}  // namespace kiv::design
