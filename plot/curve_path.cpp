#include "plot/curve_path.h"

#include <limits>

namespace kiv {

std::optional<int> RowBelow(int top, double whole_offset) {
  constexpr double INT_LOW = std::numeric_limits<int>::min();
  constexpr double INT_HIGH = std::numeric_limits<int>::max();
  // Written so that NaN fails the test too.
  if (!(whole_offset >= INT_LOW && whole_offset <= INT_HIGH)) return std::nullopt;
  const long long row = static_cast<long long>(top) + static_cast<long long>(whole_offset);
  if (row < std::numeric_limits<int>::min() || row > std::numeric_limits<int>::max()) {
    return std::nullopt;
  }
  return static_cast<int>(row);
}

void CurvePath::StartAt(int x, std::optional<int> y) {
  pen_down_ = false;
  ExtendTo(x, y);
}

void CurvePath::ExtendTo(int x, std::optional<int> y) {
  if (!y) {
    pen_down_ = false;
    return;
  }
  if (pen_down_) {
    canvas_.LineTo(x, *y);
  } else {
    canvas_.MoveTo(x, *y);
  }
  pen_down_ = true;
  ++drawn_points_;
}

}  // namespace kiv
