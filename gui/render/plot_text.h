// How a plot's texts look on every Qt surface (the window's image and the
// file exports): one font with glyphs for the Japanese captions, "～" and
// "μ", drawn without antialiasing so a picture holds only its own colours.
#pragma once

#include <QFont>
#include <QRect>
#include <QString>

#include "plot/drawing_surface.h"

class QPainter;

namespace kiv {

constexpr const char* PLOT_FONT_FAMILY = "Noto Sans CJK JP";  // Debian: fonts-noto-cjk
constexpr int PLOT_FONT_PIXEL_SIZE = 12;

QFont PlotFont();

// Colour of a plot as Qt takes it.
QColor ToQColor(Rgb color);

// The box a text covers with its top-left corner at (0, 0) in the painter's
// current font: its advance wide, ascent + descent high.
QRect PlotTextBox(const QPainter& painter, const QString& text);

// Draws the text with its top-left corner at (x, y) in the text colour over
// an opaque box of the background colour (the PlotTextBox moved to (x, y)).
// Uses and leaves the painter's font; changes its pen and brush.
void DrawPlotText(QPainter& painter, int x, int y, const QString& text, Rgb text_color,
                  Rgb background);

}  // namespace kiv
