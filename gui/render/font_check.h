// Whether the plots' font can show the plots' texts. Without it (fonts-noto-cjk
// not installed, no fontconfig configuration) Qt draws every label as an
// empty box and says nothing; kiv says why instead.
//
//   if (auto notice = MissingPlotFontNotice()) warn(*notice);   // needs a QGuiApplication
#pragma once

#include <optional>
#include <string>

namespace kiv {

// Nothing when the font at hand has a glyph for every character the plots
// draw; else a sentence naming the font and the Debian package that brings it.
std::optional<std::string> MissingPlotFontNotice();

}  // namespace kiv
