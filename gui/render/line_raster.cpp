#include "gui/render/line_raster.h"

#include <algorithm>

namespace kiv {
namespace {

// Products of a 33-bit length and a 33-bit coordinate span need more than
// 64 bits.
using Wide = __int128;

Wide FloorDiv(Wide a, Wide b) {  // b > 0
  const Wide q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

Wide CeilDiv(Wide a, Wide b) {  // b > 0
  const Wide q = a / b;
  return (a % b != 0 && a > 0) ? q + 1 : q;
}

// Steps i for which start + step * offset(i) lies in [0, limit), as the
// range [lo, hi] of offsets (step is +1 or -1).
void OffsetRange(std::int64_t start, int step, int limit, std::int64_t& lo, std::int64_t& hi) {
  if (step > 0) {
    lo = -start;
    hi = limit - 1 - start;
  } else {
    lo = start - (limit - 1);
    hi = start;
  }
}

}  // namespace

// With n major steps and a = |dminor|, the minor offset at step i is
//   m(i) = floor((2 a i + c) / (2 n)),
// c = n - 1 when the minor coordinate grows (a halfway value rounds down in
// magnitude, to the smaller coordinate) and c = n when it shrinks (rounds up
// in magnitude, again to the smaller coordinate). m is non-decreasing in i,
// so each clipping bound is one division:
//   m(i) >= lo  <=>  i >= ceil((2 n lo - c) / (2 a))
//   m(i) <= hi  <=>  i <= floor((2 n (hi + 1) - c - 1) / (2 a)).
LineWalk ClipLine(int x0, int y0, int x1, int y1, int width, int height) {
  LineWalk walk;
  if (width <= 0 || height <= 0) return walk;

  const std::int64_t dx = std::int64_t{x1} - x0;
  const std::int64_t dy = std::int64_t{y1} - y0;
  const std::int64_t adx = dx < 0 ? -dx : dx;
  const std::int64_t ady = dy < 0 ? -dy : dy;
  if (adx == 0 && ady == 0) return walk;

  walk.x_major = adx >= ady;
  const std::int64_t major0 = walk.x_major ? x0 : y0;
  const std::int64_t minor0 = walk.x_major ? y0 : x0;
  const std::int64_t dmajor = walk.x_major ? dx : dy;
  const std::int64_t dminor = walk.x_major ? dy : dx;
  const int major_limit = walk.x_major ? width : height;
  const int minor_limit = walk.x_major ? height : width;
  const std::int64_t n = walk.x_major ? adx : ady;
  const std::int64_t a = walk.x_major ? ady : adx;
  walk.major_step = dmajor > 0 ? 1 : -1;
  walk.minor_step = dminor < 0 ? -1 : 1;
  const std::int64_t c = walk.minor_step > 0 ? n - 1 : n;

  // Steps 0 .. n - 1 (the end point is step n), inside the image along the major axis.
  std::int64_t major_lo = 0;
  std::int64_t major_hi = 0;
  OffsetRange(major0, walk.major_step, major_limit, major_lo, major_hi);
  Wide lo = std::max<std::int64_t>(0, major_lo);
  Wide hi = std::min<std::int64_t>(n - 1, major_hi);

  // ... and along the minor axis.
  std::int64_t minor_lo = 0;
  std::int64_t minor_hi = 0;
  OffsetRange(minor0, walk.minor_step, minor_limit, minor_lo, minor_hi);
  if (a == 0) {
    if (minor_lo > 0 || minor_hi < 0) return walk;
  } else {
    lo = std::max(lo, CeilDiv(Wide{2} * n * minor_lo - c, Wide{2} * a));
    hi = std::min(hi, FloorDiv(Wide{2} * n * (Wide{minor_hi} + 1) - c - 1, Wide{2} * a));
  }
  if (lo > hi) return walk;

  // Jump to the first step inside: both coordinates are in the image there.
  const Wide q = Wide{2} * a * lo + c;
  const Wide wrap = Wide{2} * n;
  walk.count = static_cast<std::int64_t>(hi - lo + 1);
  walk.major = static_cast<int>(major0 + walk.major_step * static_cast<std::int64_t>(lo));
  walk.minor = static_cast<int>(minor0 + walk.minor_step * static_cast<std::int64_t>(q / wrap));
  walk.error = static_cast<std::int64_t>(q % wrap);
  walk.error_step = 2 * a;
  walk.error_wrap = 2 * n;
  return walk;
}

}  // namespace kiv
