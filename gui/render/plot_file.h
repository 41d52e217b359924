// Renders a plot to a picture file for the command line. The extension of
// the path chooses the format (.png, .svg, .pdf).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "plot/drawing_surface.h"

namespace kiv {

// Draws through `draw` at the window's client size and writes the picture.
// Makes the Qt application object it needs, always on the offscreen
// platform (argc and argv are not handed to Qt, so no -platform reaches it),
// and warns on standard error when the plot font is missing. Returns an
// error text on failure.
// `draw` returns false when it failed: nothing is written. Out of memory is
// returned as MESSAGE_OUT_OF_MEMORY, never thrown (gui_library.h).
std::optional<std::string> WritePlotFile(const std::string& path, int& argc, char** argv,
                                         const std::function<bool(DrawingSurface&)>& draw);

}  // namespace kiv
