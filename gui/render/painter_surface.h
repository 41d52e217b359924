// A DrawingSurface over a QPainter on a vector device (SVG generator, PDF
// writer), for the file exports:
//
//   QPainter painter(&generator);
//   PainterSurface surface(painter, width, height);
//   draw(surface);
//   surface.Flush();   // before painter.end()
//
// Pixel (x, y) is the unit square from (x, y) to (x + 1, y + 1), as in the
// raster image. Lines run between pixel centres; the raster rule that leaves
// out a line's end point has no vector counterpart, so the end point is
// drawn. Consecutive LineTo calls become one polyline, so a curve is one
// path in the file. Segments are clipped to a margin around the client area
// first: the files never carry the far-away coordinates a plot may produce.
#pragma once

#include <QPolygonF>
#include <string_view>

#include "plot/drawing_surface.h"

class QPainter;

namespace kiv {

class PainterSurface final : public DrawingSurface {
 public:
  // The painter must be active; it is clipped to the client area here.
  PainterSurface(QPainter& painter, int width, int height);
  ~PainterSurface() override;

  int ClientWidth() const override;
  int ClientHeight() const override;
  void SelectPen(Rgb color) override;
  void SelectBrush(Rgb color) override;
  void Rectangle(int left, int top, int right, int bottom) override;
  void MoveTo(int x, int y) override;
  void LineTo(int x, int y) override;
  void SetTextColor(Rgb color) override;
  void SetBackgroundColor(Rgb color) override;
  void TextOut(int x, int y, std::string_view text) override;

  // Draws the polyline still being collected.
  void Flush();

 private:
  QPainter& painter_;
  int width_;
  int height_;
  Rgb pen_ = COLOR_BLACK;
  Rgb brush_ = COLOR_WHITE;
  Rgb text_color_ = COLOR_BLACK;
  Rgb background_ = COLOR_WHITE;
  int x_ = 0;  // current position
  int y_ = 0;
  QPolygonF polyline_;  // pixel centres of the curve being collected
};

}  // namespace kiv
