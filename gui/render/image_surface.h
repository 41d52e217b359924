// A DrawingSurface over an image of the client area: the window keeps one as
// its retained picture, and the PNG export draws into one.
//
//   ImageSurface surface(1064, 820);      // white
//   DrawFrequencyResponse(surface, ...);  // or any drawing calls
//   surface.Image().save("plot.png");
//
// Raster semantics: 1-pixel solid lines by integer Bresenham with the end
// point excluded (line_raster.h), rectangles with right and bottom exclusive,
// texts by their top-left corner over an opaque box (plot_text.h). Anything
// outside the image is clipped; coordinates may lie anywhere in the int range.
#pragma once

#include <QImage>
#include <string_view>

#include "plot/drawing_surface.h"

namespace kiv {

class ImageSurface final : public DrawingSurface {
 public:
  // A white image of width x height pixels (negative sizes count as 0).
  ImageSurface(int width, int height);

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

  // The picture drawn so far, Format_RGB32.
  const QImage& Image() const { return image_; }
  // A new white picture of the given size; the drawing state (pen, brush,
  // colours, current position) is kept.
  void Resize(int width, int height);
  // Fills the whole picture with one colour.
  void Clear(Rgb color = COLOR_WHITE);

 private:
  void FillRow(int y, int left, int right, Rgb color);  // [left, right) clipped

  QImage image_;
  Rgb pen_ = COLOR_BLACK;  // the platform's defaults before any selection
  Rgb brush_ = COLOR_WHITE;
  Rgb text_color_ = COLOR_BLACK;
  Rgb background_ = COLOR_WHITE;
  int x_ = 0;  // current position
  int y_ = 0;
};

}  // namespace kiv
