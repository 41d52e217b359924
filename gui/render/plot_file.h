// Renders a plot to a picture file for the command line. The extension of
// the path chooses the format (.png, .svg, .pdf).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "plot/drawing_surface.h"

namespace kiv {

// Draws through `draw` at the window's client size and writes the picture.
// Makes the Qt application object it needs (offscreen when there is no
// display). Returns an error text on failure.
std::optional<std::string> WritePlotFile(const std::string& path, int& argc, char** argv,
                                         const std::function<void(DrawingSurface&)>& draw);

}  // namespace kiv
