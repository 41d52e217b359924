#include "gui/render/image_surface.h"

#include <QPainter>
#include <QString>
#include <algorithm>
#include <cstdint>

#include "gui/render/line_raster.h"
#include "gui/render/plot_text.h"

namespace kiv {
namespace {

constexpr QImage::Format IMAGE_FORMAT = QImage::Format_RGB32;

QRgb PixelOf(Rgb color) { return 0xFF000000u | (color & 0xFFFFFFu); }

QRgb* Row(QImage& image, int y) { return reinterpret_cast<QRgb*>(image.scanLine(y)); }

}  // namespace

ImageSurface::ImageSurface(int width, int height) { Resize(width, height); }

int ImageSurface::ClientWidth() const { return image_.width(); }
int ImageSurface::ClientHeight() const { return image_.height(); }

void ImageSurface::SelectPen(Rgb color) { pen_ = color; }
void ImageSurface::SelectBrush(Rgb color) { brush_ = color; }
void ImageSurface::SetTextColor(Rgb color) { text_color_ = color; }
void ImageSurface::SetBackgroundColor(Rgb color) { background_ = color; }

void ImageSurface::Resize(int width, int height) {
  image_ = QImage(std::max(width, 0), std::max(height, 0), IMAGE_FORMAT);
  Clear(COLOR_WHITE);
}

void ImageSurface::Clear(Rgb color) {
  if (!image_.isNull()) image_.fill(PixelOf(color));
}

void ImageSurface::FillRow(int y, int left, int right, Rgb color) {
  left = std::max(left, 0);
  right = std::min(right, image_.width());
  if (left >= right) return;
  QRgb* row = Row(image_, y);
  std::fill(row + left, row + right, PixelOf(color));
}

// The pixels [left, right) x [top, bottom): the outer ring in the pen, the
// rest in the brush. Swapped corners are put in order first.
void ImageSurface::Rectangle(int left, int top, int right, int bottom) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  if (left == right || top == bottom) return;
  const int last_x = right - 1;  // right > left, so no overflow
  const int last_y = bottom - 1;
  const int first_row = std::max(top, 0);
  const int end_row = std::min(bottom, image_.height());
  for (int y = first_row; y < end_row; ++y) {
    if (y == top || y == last_y) {
      FillRow(y, left, right, pen_);
      continue;
    }
    FillRow(y, left, right, brush_);
    FillRow(y, left, left + 1, pen_);
    FillRow(y, last_x, right, pen_);
  }
}

void ImageSurface::MoveTo(int x, int y) {
  x_ = x;
  y_ = y;
}

void ImageSurface::LineTo(int x, int y) {
  const LineWalk walk = ClipLine(x_, y_, x, y, image_.width(), image_.height());
  x_ = x;
  y_ = y;
  if (walk.count == 0) return;
  const QRgb pixel = PixelOf(pen_);
  // One scan-line lookup for the whole line; rows are bytesPerLine apart.
  uchar* const first_row = image_.scanLine(0);
  const qsizetype row_bytes = image_.bytesPerLine();
  ForEachLinePixel(walk, [&](int px, int py) {
    reinterpret_cast<QRgb*>(first_row + py * row_bytes)[px] = pixel;
  });
}

void ImageSurface::TextOut(int x, int y, std::string_view text) {
  if (image_.isNull() || text.empty()) return;
  const QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  QPainter painter(&image_);
  painter.setFont(PlotFont());
  // A box wholly outside is skipped before Qt sees coordinates that its
  // fixed-point text positions cannot hold.
  const QRect box = PlotTextBox(painter, shown);
  const std::int64_t left = x;
  const std::int64_t top = y;
  if (left + box.width() <= 0 || left >= image_.width() || top + box.height() <= 0 ||
      top >= image_.height()) {
    return;
  }
  DrawPlotText(painter, x, y, shown, text_color_, background_);
}

}  // namespace kiv
