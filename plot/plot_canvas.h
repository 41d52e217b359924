// The canvas both plots draw on: the colours, the pens, the common first
// step (a white client area, black-on-white texts) and the places of the
// labels and of the caption.
//
//   PlotCanvas canvas(surface);
//   canvas.PreparePlot();                 // white area, grey pen current
//   canvas.MoveTo(50, 50); canvas.LineTo(50, 750);
//   canvas.DrawXAxisLabel(0);             // "0.0" at (40, 770)
//   canvas.SelectPen(Pen::kBlack);        // for the curves
//
// Coordinates are the surface's integer pixels; nothing is clipped or scaled
// here. The canvas owns no window resource: opening and closing it only
// create and drop the text buffer.
#pragma once

#include <string>
#include <string_view>

#include "plot/drawing_surface.h"

namespace kiv {

// The plot area: 1000 by 700 pixels.
constexpr int PLOT_LEFT = 50;
constexpr int PLOT_RIGHT = 1050;
constexpr int PLOT_TOP = 50;
constexpr int PLOT_BOTTOM = 750;
constexpr int PLOT_HEIGHT = PLOT_BOTTOM - PLOT_TOP;

// Vertical grid columns x = 50 + 100 i, i = 0..10, labelled i * 0.1.
constexpr int GRID_COLUMN_COUNT = 11;
constexpr int GRID_COLUMN_SPACING = 100;
constexpr double X_LABEL_STEP = 0.1;

// Texts are placed by their top-left corner.
constexpr int X_LABEL_LEFT_OF_COLUMN = 10;  // an x label starts 10 pixels left of its column
constexpr int X_LABEL_TOP = 770;
constexpr int Y_LABEL_LEFT = 0;
constexpr int Y_LABEL_RISE = 6;  // a y label starts 6 pixels above its grid line
constexpr int CAPTION_LEFT = 460;
constexpr int CAPTION_TOP = 790;

enum class Pen {
  kWhite,  // with the white brush: the clearing rectangle
  kBlack,  // the curves
  kGrey,   // every grid and axis line
};

Rgb PenColor(Pen pen);

// x of grid column i.
constexpr int GridColumnX(int i) { return PLOT_LEFT + GRID_COLUMN_SPACING * i; }

class PlotCanvas {
 public:
  explicit PlotCanvas(DrawingSurface& surface) : surface_(surface) {}
  PlotCanvas(const PlotCanvas&) = delete;
  PlotCanvas& operator=(const PlotCanvas&) = delete;

  // Clears exactly the client rectangle (white pen, white brush), then
  // leaves the grey pen current and texts black on white.
  void PreparePlot();

  void SelectPen(Pen pen);
  void MoveTo(int x, int y);
  // From the current position to (x, y), end point excluded.
  void LineTo(int x, int y);
  // The text with its top-left corner at (x, y), over a box of the
  // background colour; the current position is not touched.
  void DrawLabel(int x, int y, std::string_view text);
  // "%3.1f" of i * 0.1 (the double product) at (40 + 100 i, 770).
  void DrawXAxisLabel(int i);
  // The text at (460, 790).
  void DrawCaption(std::string_view text);

 private:
  DrawingSurface& surface_;
  std::string text_;  // reused for every text drawn; each overwrites the one before
};

}  // namespace kiv
