#include "plot/waveform_plot.h"

#include <algorithm>
#include <cmath>

#include "analysis/spectral_transform.h"
#include "plot/curve_path.h"
#include "plot/plot_canvas.h"
#include "plot/text_format.h"

namespace kiv {
namespace {

// Two panels on one time axis, 140 pixels per unit value:
// upper (input)  +1 at y = 50,  0 at 190, -1 at 330;
// lower (output) +1 at y = 470, 0 at 610, -1 at 750.
constexpr int UPPER_PANEL_TOP = 50;
constexpr int UPPER_PANEL_BOTTOM = 330;
constexpr int LOWER_PANEL_TOP = 470;
constexpr int LOWER_PANEL_BOTTOM = 750;
constexpr double HALF_PANEL_PIXELS = 70.0;  // from value 1 to value 0 is 2 x 70 = 140 rows
constexpr double PANEL_HALVES = 2.0;
constexpr int PIXELS_PER_UNIT = 140;
constexpr int HORIZONTAL_GRID_ROWS[] = {50, 190, 330, 470, 610, 750};
constexpr int LABELLED_VALUES[] = {1, 0, -1};
constexpr long long TIME_AXIS_PIXELS = 1000;  // the whole record spans x = 50..1050

// Column of sample n: 50 + (1000 n) / N, an integer quotient. 1000 n would
// overflow an int for n >= 2147484, so it is formed in 64 bits.
int SampleColumn(int n, int sample_count) {
  return PLOT_LEFT + static_cast<int>((TIME_AXIS_PIXELS * n) / sample_count);
}

// Row of value v in a panel: top + floor(((1 - v) * 70) * 2), rounded down
// (not toward zero), so v = 1.001 lies one row above the top.
std::optional<int> ValueRow(int panel_top, double v) {
  return RowBelow(panel_top, std::floor(((1.0 - v) * HALF_PANEL_PIXELS) * PANEL_HALVES));
}

// The vertical grid leaves the band between the panels free.
void DrawVerticalGrid(PlotCanvas& canvas) {
  for (int i = 0; i < GRID_COLUMN_COUNT; ++i) {
    const int x = GridColumnX(i);
    canvas.MoveTo(x, UPPER_PANEL_TOP);
    canvas.LineTo(x, UPPER_PANEL_BOTTOM);
    canvas.MoveTo(x, LOWER_PANEL_TOP);
    canvas.LineTo(x, LOWER_PANEL_BOTTOM);
    canvas.DrawXAxisLabel(i);
  }
}

void DrawHorizontalGrid(PlotCanvas& canvas) {
  for (const int y : HORIZONTAL_GRID_ROWS) {
    canvas.MoveTo(PLOT_LEFT, y);
    canvas.LineTo(PLOT_RIGHT, y);
  }
}

// " 1", " 0", " -1", each 6 pixels above its grid line, upper panel first.
void DrawValueLabels(PlotCanvas& canvas) {
  for (const int v : LABELLED_VALUES) {
    const int offset = PIXELS_PER_UNIT * (1 - v);
    const std::string text = FormatSpacedInteger(v);
    canvas.DrawLabel(Y_LABEL_LEFT, UPPER_PANEL_TOP - Y_LABEL_RISE + offset, text);
    canvas.DrawLabel(Y_LABEL_LEFT, LOWER_PANEL_TOP - Y_LABEL_RISE + offset, text);
  }
}

// MoveTo the row of the first value at x = 50, then a LineTo for every
// value, so the first line has zero length. Returns how many values had a row.
template <typename ValueAt>
int DrawCurve(PlotCanvas& canvas, int panel_top, int sample_count, ValueAt value_at) {
  CurvePath curve(canvas);
  curve.StartAt(PLOT_LEFT, ValueRow(panel_top, value_at(0)));
  const int start_drawn = curve.drawn_points();
  for (int n = 0; n < sample_count; ++n) {
    curve.ExtendTo(SampleColumn(n, sample_count), ValueRow(panel_top, value_at(n)));
  }
  return curve.drawn_points() - start_drawn;  // the start repeats value 0
}

// Why no output value has a row, most telling reason first.
std::string EmptyOutputNotice(const CircuitModel& model) {
  const std::string lead = "no point of the output can be drawn: ";
  const auto begin = model.output_wave.begin();
  const auto end = begin + model.sample_count;
  if (std::all_of(begin, end, [](Complex y) { return std::isnan(y.re); })) {
    return lead +
           "the output is not a number at every sample (is output_node joined to the source? "
           "are the samples and sampling_period numbers?)";
  }
  if (std::none_of(begin, end, [](Complex y) { return std::isfinite(y.re); })) {
    return lead + "the output is infinite or not a number at every sample";
  }
  return lead + "every output value lies too far from the panel (check gain_hosei and the samples)";
}

}  // namespace

WaveformPlotSummary DrawWaveformResponse(DrawingSurface& surface, CircuitModel& model,
                                         const AttenuationBatch& batch,
                                         const std::function<void()>& input_drawn) {
  PlotCanvas canvas(surface);
  canvas.PreparePlot();
  DrawVerticalGrid(canvas);
  const int n_count = model.sample_count;
  canvas.DrawCaption(WaveformCaption(static_cast<double>(n_count) * model.sampling_period));
  DrawHorizontalGrid(canvas);
  DrawValueLabels(canvas);
  canvas.SelectPen(Pen::kBlack);

  // The caller guarantees 1 <= N <= MAX_SAMPLES; outside that there is no
  // curve to draw and the buffers must not be indexed.
  if (n_count < 1 || n_count > MAX_SAMPLES) return {};

  DrawCurve(canvas, UPPER_PANEL_TOP, n_count, [&](int n) { return model.samples[n]; });
  if (input_drawn) input_drawn();

  RunSpectralTransform(model, batch);
  // Only the real part of the output is drawn.
  WaveformPlotSummary summary;
  summary.drawn_output_points = DrawCurve(canvas, LOWER_PANEL_TOP, n_count,
                                          [&](int n) { return model.output_wave[n].re; });
  if (summary.drawn_output_points == 0) summary.notice = EmptyOutputNotice(model);
  return summary;
}

}  // namespace kiv
