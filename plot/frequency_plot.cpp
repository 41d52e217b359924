#include "plot/frequency_plot.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "analysis/complex_arith.h"
#include "plot/curve_path.h"
#include "plot/plot_canvas.h"
#include "plot/text_format.h"

namespace kiv {
namespace {

constexpr double SWEEP_STEPS = 1000.0;           // 1001 points, 1000 steps between them
constexpr double PIXELS_PER_FULL_SCALE = PLOT_HEIGHT;  // Y_max lies 700 rows below 0 dB
constexpr double ROUNDING_HALF = 0.5;

// The plain grid loop ends by itself for a step s * Y_memori of at least a
// pixel within 701 lines (k = 0..700); see DrawHorizontalGrid.
constexpr int MAX_GRID_LINES = 701;

double PixelsPerDecibel(const CircuitModel& model) { return PIXELS_PER_FULL_SCALE / model.Y_max; }

// Row of a level: 50 + trunc(d * s + 0.5). Truncation goes toward zero, so a
// negative product is not rounded to nearest: d * s = -3.7 gives row 47.
std::optional<int> LevelRow(double level, double pixels_per_db) {
  return RowBelow(PLOT_TOP, std::trunc(level * pixels_per_db + ROUNDING_HALF));
}

void DrawVerticalGrid(PlotCanvas& canvas) {
  for (int i = 0; i < GRID_COLUMN_COUNT; ++i) {
    const int x = GridColumnX(i);
    canvas.MoveTo(x, PLOT_TOP);
    canvas.LineTo(x, PLOT_BOTTOM);
    canvas.DrawXAxisLabel(i);
  }
}

// Line k lies p_k = trunc((k * s) * Y_memori + 0.5) rows below the top edge,
// labelled k * Y_memori; the lines stop at the first p_k >= 700.
//
// For a positive step s * Y_memori the offsets grow from p_0 = 0 and the
// plain loop ends by itself. For a step of zero, a negative step (Y_max and
// Y_memori of opposite signs) or a NaN one it never ends, and a step far
// below a pixel gives thousands of lines on 700 rows. So k runs at most to
// MAX_GRID_LINES - 1: every grid whose plain loop ends within 701 lines
// (every step of at least one pixel) is drawn exactly as the plain loop
// draws it; any other grid stops after line 700. The comparison with 700 is
// made on the truncated double, so an offset of +inf ends the loop as well.
// An offset with no pixel row (NaN, as 0 * inf gives for Y_max = 0, or
// below the int range) draws neither line nor label, and the loop goes on.
void DrawHorizontalGrid(PlotCanvas& canvas, const CircuitModel& model) {
  const double s = PixelsPerDecibel(model);
  for (int k = 0; k < MAX_GRID_LINES; ++k) {
    const double kd = static_cast<double>(k);
    const double offset = std::trunc((kd * s) * model.Y_memori + ROUNDING_HALF);
    if (offset >= PLOT_HEIGHT) break;
    const std::optional<int> row = RowBelow(PLOT_TOP, offset);
    if (!row) continue;
    canvas.MoveTo(PLOT_LEFT, *row);
    canvas.LineTo(PLOT_RIGHT, *row);
    canvas.DrawLabel(Y_LABEL_LEFT, *row - Y_LABEL_RISE, FormatAxisLabel(kd * model.Y_memori));
  }
}

// The bottom edge always carries Y_max itself.
void DrawBottomLine(PlotCanvas& canvas, const CircuitModel& model) {
  canvas.MoveTo(PLOT_LEFT, PLOT_BOTTOM);
  canvas.LineTo(PLOT_RIGHT, PLOT_BOTTOM);
  canvas.DrawLabel(Y_LABEL_LEFT, PLOT_BOTTOM - Y_LABEL_RISE, FormatAxisLabel(model.Y_max));
}

// Why no point of the curve has a row, most telling reason first.
std::string EmptyCurveNotice(const CircuitModel& model, std::span<const double> levels) {
  const std::string lead = "no point of the curve can be drawn: ";
  if (model.Y_max == 0.0) return lead + "Y_max is 0";
  if (std::isnan(model.Y_max)) return lead + "Y_max is not a number";
  if (std::all_of(levels.begin(), levels.end(), [](double d) { return std::isnan(d); })) {
    return lead +
           "the attenuation is not a number at every frequency (is output_node joined to the "
           "source? are f_min and f_max numbers?)";
  }
  if (std::none_of(levels.begin(), levels.end(), [](double d) { return std::isfinite(d); })) {
    return lead + "the attenuation is 0, infinite or not a number at every frequency";
  }
  return lead + "every level lies too far from the plot area (check Y_max and gain_hosei)";
}

}  // namespace

double SweepFrequency(const CircuitModel& model, int i) {
  return ((model.f_max - model.f_min) / SWEEP_STEPS) * static_cast<double>(i) + model.f_min;
}

std::array<double, FREQUENCY_POINTS + 1> FrequencyPlotFrequencies(const CircuitModel& model) {
  std::array<double, FREQUENCY_POINTS + 1> frequencies{};
  frequencies[0] = model.f_min;  // the curve's starting point
  for (int i = 0; i < FREQUENCY_POINTS; ++i) frequencies[i + 1] = SweepFrequency(model, i);
  return frequencies;
}

FrequencyPlotSummary DrawFrequencyResponse(DrawingSurface& surface, const CircuitModel& model,
                                           const AttenuationBatch& batch) {
  PlotCanvas canvas(surface);
  canvas.PreparePlot();
  DrawVerticalGrid(canvas);
  canvas.DrawCaption(FrequencyCaption(model.f_min, model.f_max));
  DrawHorizontalGrid(canvas, model);
  DrawBottomLine(canvas, model);
  canvas.SelectPen(Pen::kBlack);

  // All 1002 solutions at once: the starting point at f_min, then f_0..f_1000.
  const auto frequencies = FrequencyPlotFrequencies(model);
  std::array<Complex, FREQUENCY_POINTS + 1> attenuations{};
  batch(frequencies, attenuations);
  std::array<double, FREQUENCY_POINTS + 1> levels{};
  for (std::size_t i = 0; i < levels.size(); ++i) {
    levels[i] = AttenuationLevel(attenuations[i], model.gain_hosei);
  }

  const double s = PixelsPerDecibel(model);
  CurvePath curve(canvas);
  curve.StartAt(PLOT_LEFT, LevelRow(levels[0], s));
  for (int i = 0; i < FREQUENCY_POINTS; ++i) {
    curve.ExtendTo(PLOT_LEFT + i, LevelRow(levels[i + 1], s));
  }

  FrequencyPlotSummary summary;
  summary.drawn_points = curve.drawn_points();
  if (summary.drawn_points == 0) summary.notice = EmptyCurveNotice(model, levels);
  return summary;
}

}  // namespace kiv
