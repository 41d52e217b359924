/*
 * Turns the three pens into colours and passes drawing on to the DrawingSurface, adding the common
 * clearing step and the label places. PreparePlot clears the client area and leaves the grey pen
 * and black-on-white text set for the grid drawn next. DrawLabel copies each text into the one
 * reused buffer before handing it to TextOut.
 */
#include "plot/plot_canvas.h"

#include "plot/text_format.h"

namespace kiv {

Rgb PenColor(Pen pen) {
  switch (pen) {
    case Pen::kWhite:
      return COLOR_WHITE;
    case Pen::kBlack:
      return COLOR_BLACK;
    case Pen::kGrey:
      return COLOR_LIGHT_GREY;
  }
  // Reached only for a Pen value outside the three enumerators, such as a cast integer; black is
  // given then.
  return COLOR_BLACK;
}

void PlotCanvas::PreparePlot() {
  const int width = surface_.ClientWidth();
  const int height = surface_.ClientHeight();
  // The white pen outlines the rectangle, so the border is white too and the whole client area
  // ends up white.
  SelectPen(Pen::kWhite);
  surface_.SelectBrush(COLOR_WHITE);
  surface_.Rectangle(0, 0, width, height);
  // Grey stays current, so the grid lines drawn next need no change of pen.
  SelectPen(Pen::kGrey);
  surface_.SetTextColor(COLOR_BLACK);
  surface_.SetBackgroundColor(COLOR_WHITE);
}

void PlotCanvas::SelectPen(Pen pen) { surface_.SelectPen(PenColor(pen)); }

void PlotCanvas::MoveTo(int x, int y) { surface_.MoveTo(x, y); }

void PlotCanvas::LineTo(int x, int y) { surface_.LineTo(x, y); }

void PlotCanvas::DrawLabel(int x, int y, std::string_view text) {
  text_.assign(text);
  surface_.TextOut(x, y, text_);
}

void PlotCanvas::DrawXAxisLabel(int i) {
  // i * 0.1 is not exact (3 * 0.1 is a little above 0.3); "%3.1f" rounds it.
  const double fraction = static_cast<double>(i) * X_LABEL_STEP;
  DrawLabel(GridColumnX(i) - X_LABEL_LEFT_OF_COLUMN, X_LABEL_TOP, FormatAxisLabel(fraction));
}

void PlotCanvas::DrawCaption(std::string_view text) { DrawLabel(CAPTION_LEFT, CAPTION_TOP, text); }

}  // namespace kiv
