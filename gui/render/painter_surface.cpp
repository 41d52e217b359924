#include "gui/render/painter_surface.h"

#include <QPainter>
#include <QPen>
#include <QRectF>
#include <QString>
#include <algorithm>
#include <cstdint>

#include "gui/render/plot_text.h"

namespace kiv {
namespace {

constexpr double PIXEL_CENTRE = 0.5;
// Segments are cut at this distance outside the client area: far enough
// that caps and joins of the cut ends stay out of sight.
constexpr double CLIP_MARGIN = 4.0;
constexpr double PEN_WIDTH = 1.0;

QPointF Centre(int x, int y) { return QPointF(x + PIXEL_CENTRE, y + PIXEL_CENTRE); }

// Liang-Barsky: cuts the segment a -> b to the box; false when nothing is
// left. For p = a + t (b - a), each side bounds t from one direction.
bool ClipSegment(const QRectF& box, QPointF& a, QPointF& b) {
  const double dx = b.x() - a.x();
  const double dy = b.y() - a.y();
  double t0 = 0.0;
  double t1 = 1.0;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x() - box.left(), box.right() - a.x(), a.y() - box.top(),
                       box.bottom() - a.y()};
  for (int side = 0; side < 4; ++side) {
    if (p[side] == 0.0) {
      if (q[side] < 0.0) return false;
      continue;
    }
    const double t = q[side] / p[side];
    if (p[side] < 0.0) {
      t0 = std::max(t0, t);
    } else {
      t1 = std::min(t1, t);
    }
    if (t0 > t1) return false;
  }
  const QPointF start = a;
  if (t1 < 1.0) b = QPointF(start.x() + t1 * dx, start.y() + t1 * dy);
  if (t0 > 0.0) a = QPointF(start.x() + t0 * dx, start.y() + t0 * dy);
  return true;
}

}  // namespace

PainterSurface::PainterSurface(QPainter& painter, int width, int height)
    : painter_(painter), width_(std::max(width, 0)), height_(std::max(height, 0)) {
  painter_.setRenderHint(QPainter::Antialiasing, false);
  painter_.setClipRect(QRect(0, 0, width_, height_));
  painter_.setFont(PlotFont());
}

PainterSurface::~PainterSurface() { Flush(); }

int PainterSurface::ClientWidth() const { return width_; }
int PainterSurface::ClientHeight() const { return height_; }

void PainterSurface::SelectPen(Rgb color) {
  if (color != pen_) Flush();
  pen_ = color;
}

void PainterSurface::SelectBrush(Rgb color) { brush_ = color; }
void PainterSurface::SetTextColor(Rgb color) { text_color_ = color; }
void PainterSurface::SetBackgroundColor(Rgb color) { background_ = color; }

void PainterSurface::Flush() {
  if (polyline_.size() >= 2) {
    QPen pen(ToQColor(pen_), PEN_WIDTH);
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::MiterJoin);
    painter_.setPen(pen);
    painter_.setBrush(Qt::NoBrush);
    painter_.drawPolyline(polyline_);
  }
  polyline_.clear();
}

// Same pixels as the raster rectangle: [left, right) x [top, bottom), the
// outer ring in the pen and the inside in the brush.
void PainterSurface::Rectangle(int left, int top, int right, int bottom) {
  Flush();
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  if (left == right || top == bottom) return;
  // Cut to the margin box in 64 bits, keeping which sides are visible.
  const std::int64_t margin = static_cast<std::int64_t>(CLIP_MARGIN);
  const std::int64_t l = std::max<std::int64_t>(left, -margin);
  const std::int64_t t = std::max<std::int64_t>(top, -margin);
  const std::int64_t r = std::min<std::int64_t>(right, width_ + margin);
  const std::int64_t b = std::min<std::int64_t>(bottom, height_ + margin);
  if (l >= r || t >= b) return;
  const QRectF outer(l, t, r - l, b - t);
  painter_.fillRect(outer, ToQColor(pen_));
  if (right - std::int64_t{left} > 2 && bottom - std::int64_t{top} > 2) {
    const QRectF inner = outer.adjusted(l == left ? 1 : 0, t == top ? 1 : 0, r == right ? -1 : 0,
                                        b == bottom ? -1 : 0);
    painter_.fillRect(inner, ToQColor(brush_));
  }
}

void PainterSurface::MoveTo(int x, int y) {
  x_ = x;
  y_ = y;
}

void PainterSurface::LineTo(int x, int y) {
  const QPointF from = Centre(x_, y_);
  const QPointF to = Centre(x, y);
  x_ = x;
  y_ = y;
  if (from == to) return;  // a line to the current position draws nothing
  QPointF a = from;
  QPointF b = to;
  const QRectF box(-CLIP_MARGIN, -CLIP_MARGIN, width_ + 2 * CLIP_MARGIN, height_ + 2 * CLIP_MARGIN);
  if (!ClipSegment(box, a, b)) {
    Flush();
    return;
  }
  if (polyline_.isEmpty() || polyline_.last() != a || a != from) {
    Flush();
    polyline_.append(a);
  }
  polyline_.append(b);
}

void PainterSurface::TextOut(int x, int y, std::string_view text) {
  Flush();
  if (text.empty()) return;
  const QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  const QRect box = PlotTextBox(painter_, shown);
  const std::int64_t left = x;
  const std::int64_t top = y;
  if (left + box.width() <= 0 || left >= width_ || top + box.height() <= 0 || top >= height_) {
    return;
  }
  DrawPlotText(painter_, x, y, shown, text_color_, background_);
}

}  // namespace kiv
