// The pixels of a classic raster line, clipped to an image before any pixel
// is visited. Usage:
//
//   LineWalk walk = ClipLine(x0, y0, x1, y1, width, height);
//   ForEachLinePixel(walk, [&](int x, int y) { /* 0 <= x < width, 0 <= y < height */ });
//
// The line is the integer Bresenham line from (x0, y0) towards (x1, y1) with
// the end point NOT drawn: one pixel per step along the major axis (x when
// |dx| >= |dy|, else y), steps i = 0 .. n - 1 with n = max(|dx|, |dy|), so a
// line to its own start point draws nothing. At step i the minor coordinate
// is the start's plus dminor * i / n rounded to the nearest integer; a value
// exactly halfway between two pixels takes the SMALLER coordinate (upwards
// for a flat line, leftwards for a steep one). That rule does not depend on
// the drawing direction, so A -> B and B -> A cover the same pixels apart
// from their excluded end points.
//
// End points may lie anywhere in the int range: the walk starts at the first
// step inside the image, found in closed form, and stops after the last one,
// so the cost is at most max(width, height) steps whatever the line's length.
#pragma once

#include <cstdint>

namespace kiv {

// State of the walk over the in-image part of a line.
struct LineWalk {
  std::int64_t count = 0;       // pixels left to visit
  bool x_major = true;          // major axis is x (else y)
  int major = 0;                // major coordinate of the next pixel
  int minor = 0;                // minor coordinate of the next pixel
  int major_step = 1;           // +1 or -1
  int minor_step = 1;           // +1 or -1
  std::int64_t error = 0;       // remainder of the minor offset, in [0, error_wrap)
  std::int64_t error_step = 0;  // 2 * |dminor|
  std::int64_t error_wrap = 1;  // 2 * n
};

LineWalk ClipLine(int x0, int y0, int x1, int y1, int width, int height);

template <typename Plot>
void ForEachLinePixel(LineWalk walk, Plot&& plot) {
  for (; walk.count > 0; --walk.count) {
    if (walk.x_major) {
      plot(walk.major, walk.minor);
    } else {
      plot(walk.minor, walk.major);
    }
    walk.major += walk.major_step;
    walk.error += walk.error_step;
    if (walk.error >= walk.error_wrap) {  // |dminor| <= n: at most one minor step
      walk.error -= walk.error_wrap;
      walk.minor += walk.minor_step;
    }
  }
}

}  // namespace kiv
