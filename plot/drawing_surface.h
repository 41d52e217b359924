// What a plot needs of the thing it draws on. The canvas (plot_canvas.h) and
// the two plots speak only to this interface; the window's retained image,
// the file exports and the test recorder implement it.
//
// Coordinates are integer pixels from the top-left corner of the client area,
// x to the right, y downwards. Points may lie anywhere in the int range: the
// surface clips, the plots never do.
#pragma once

#include <cstdint>
#include <string_view>

namespace kiv {

using Rgb = std::uint32_t;  // 0xRRGGBB
constexpr Rgb COLOR_WHITE = 0xFFFFFF;
constexpr Rgb COLOR_BLACK = 0x000000;
constexpr Rgb COLOR_LIGHT_GREY = 0xC0C0C0;

class DrawingSurface {
 public:
  virtual ~DrawingSurface() = default;

  virtual int ClientWidth() const = 0;
  virtual int ClientHeight() const = 0;

  // Solid 1-pixel pen and solid brush of the given colour become current.
  virtual void SelectPen(Rgb color) = 0;
  virtual void SelectBrush(Rgb color) = 0;
  // Outline in the current pen, filled with the current brush; right and
  // bottom are exclusive, so (0, 0, w, h) covers exactly w x h pixels.
  virtual void Rectangle(int left, int top, int right, int bottom) = 0;
  virtual void MoveTo(int x, int y) = 0;
  // Line in the current pen from the current position to (x, y), the end
  // point not drawn; (x, y) becomes the current position.
  virtual void LineTo(int x, int y) = 0;
  virtual void SetTextColor(Rgb color) = 0;
  virtual void SetBackgroundColor(Rgb color) = 0;
  // UTF-8 text with its top-left corner at (x, y), in the text colour over an
  // opaque box of the background colour. Does not move the current position.
  virtual void TextOut(int x, int y, std::string_view text) = 0;
};

}  // namespace kiv
