#include "gui/render/font_check.h"

#include <QFontDatabase>
#include <QRawFont>
#include <QString>

#include "gui/render/plot_text.h"

namespace kiv {
namespace {

// Every character of the labels and captions: numbers in "%f" form, "nan",
// and the units "[Hz]～" and "[μs]".
constexpr const char* PLOT_CHARACTERS = "0123456789.-+[]Hzsnaif～μ";
constexpr const char* PLOT_FONT_PACKAGE = "fonts-noto-cjk";

}  // namespace

std::optional<std::string> MissingPlotFontNotice() {
  // Without any font at all Qt draws with a box engine that claims every
  // character, so the family is looked up first. QFontMetrics::inFont counts
  // glyphs borrowed from fallback fonts; the raw font is the one face the
  // text is actually drawn with.
  bool complete = QFontDatabase::families().contains(QString::fromLatin1(PLOT_FONT_FAMILY));
  if (complete) {
    const QRawFont face = QRawFont::fromFont(PlotFont());
    complete = face.isValid();
    for (const QChar c : QString::fromUtf8(PLOT_CHARACTERS)) {
      complete = complete && face.supportsCharacter(c);
    }
  }
  if (complete) return std::nullopt;
  return std::string("the plot font \"") + PLOT_FONT_FAMILY +
         "\" is not available, so the plot's texts may show as empty boxes; install the package " +
         PLOT_FONT_PACKAGE;
}

}  // namespace kiv
