// The layout unit of Kiv's dialog templates. Positions and sizes are given
// in dialog units of the dialog's font, as the templates were drawn:
//
//   DialogUnits units(widget->font());
//   button->setGeometry(units.Rect(7, 7, 50, 14));
//
// One horizontal unit is a quarter of the font's average character width,
// one vertical unit an eighth of its height. The average width is taken the
// classic way, from the 52 Latin letters: (advance / 26 + 1) / 2.
#pragma once

#include <QRect>

class QFont;

namespace kiv {

class DialogUnits {
 public:
  explicit DialogUnits(const QFont& font);

  int X(int units) const;  // horizontal units to pixels, rounded
  int Y(int units) const;  // vertical units to pixels, rounded
  QRect Rect(int x, int y, int width, int height) const;

 private:
  int average_width_;  // pixels, 4 horizontal units
  int height_;         // pixels, 8 vertical units
};

}  // namespace kiv
