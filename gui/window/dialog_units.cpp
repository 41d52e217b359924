#include "gui/window/dialog_units.h"

#include <QFont>
#include <QFontMetrics>
#include <QString>
#include <algorithm>

namespace kiv {
namespace {

constexpr int HORIZONTAL_UNITS_PER_CHARACTER = 4;
constexpr int VERTICAL_UNITS_PER_LINE = 8;
constexpr const char* LATIN_LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// units * base / per, rounded to the nearest pixel.
int Scale(int units, int base, int per) { return (2 * units * base + per) / (2 * per); }

}  // namespace

DialogUnits::DialogUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  const int letters_width = metrics.horizontalAdvance(QString::fromLatin1(LATIN_LETTERS));
  average_width_ = std::max(1, (letters_width / 26 + 1) / 2);
  height_ = std::max(1, metrics.height());
}

int DialogUnits::X(int units) const {
  return Scale(units, average_width_, HORIZONTAL_UNITS_PER_CHARACTER);
}

int DialogUnits::Y(int units) const { return Scale(units, height_, VERTICAL_UNITS_PER_LINE); }

QRect DialogUnits::Rect(int x, int y, int width, int height) const {
  return QRect(X(x), Y(y), X(width), Y(height));
}

}  // namespace kiv
