#include "gui/render/plot_text.h"

#include <QColor>
#include <QFontMetrics>
#include <QPainter>

namespace kiv {

QFont PlotFont() {
  QFont font(QString::fromLatin1(PLOT_FONT_FAMILY));
  font.setPixelSize(PLOT_FONT_PIXEL_SIZE);
  font.setStyleStrategy(QFont::NoAntialias);
  return font;
}

QColor ToQColor(Rgb color) {
  return QColor::fromRgb(static_cast<QRgb>(color & 0xFFFFFFu) | 0xFF000000u);
}

QRect PlotTextBox(const QPainter& painter, const QString& text) {
  const QFontMetrics metrics = painter.fontMetrics();
  return QRect(0, 0, metrics.horizontalAdvance(text), metrics.height());
}

void DrawPlotText(QPainter& painter, int x, int y, const QString& text, Rgb text_color,
                  Rgb background) {
  // The box is filled here rather than by Qt's opaque background mode, so
  // that the raster image and the vector exports get the same box.
  const QRect box = PlotTextBox(painter, text).translated(x, y);
  painter.fillRect(box, ToQColor(background));
  painter.setBackgroundMode(Qt::TransparentMode);
  painter.setPen(ToQColor(text_color));
  painter.drawText(x, y + painter.fontMetrics().ascent(), text);
}

}  // namespace kiv
