// Turning computed values into the pixel points of a curve, for both plots.
//
//   CurvePath path(canvas);
//   path.StartAt(50, RowBelow(PLOT_TOP, std::trunc(d * s + 0.5)));
//   path.ExtendTo(51, RowBelow(PLOT_TOP, ...));
//
// A value may have no pixel row: its offset is not a number, or the row
// lies outside the int range (a level of inf dB, a NaN sample, a Y_max of
// 0). Such a point is not drawn. The curve breaks there and goes on from
// the next point that has a row, which is reached with MoveTo.
#pragma once

#include <optional>

#include "plot/plot_canvas.h"

namespace kiv {

// top + offset, where offset is a whole number held in a double (already
// truncated or floored); nothing when the offset is NaN or the row is
// outside the int range.
std::optional<int> RowBelow(int top, double whole_offset);

class CurvePath {
 public:
  explicit CurvePath(PlotCanvas& canvas) : canvas_(canvas) {}

  // MoveTo the point, when it has a row.
  void StartAt(int x, std::optional<int> y);
  // LineTo the point when it has a row and the point before it had one,
  // MoveTo when it has a row and the point before it had none.
  void ExtendTo(int x, std::optional<int> y);

  // Points given so far that had a row.
  int drawn_points() const { return drawn_points_; }

 private:
  PlotCanvas& canvas_;
  bool pen_down_ = false;  // the current position is the previous point of this curve
  int drawn_points_ = 0;
};

}  // namespace kiv
