// The client area the plots are drawn for: they reach x = 1050, and the
// caption line starts at y = 790. Files rendered by the command line have
// this size, and the window opens with a client area at least this large.
#pragma once

namespace kiv {

constexpr int PLOT_CLIENT_WIDTH = 1080;
constexpr int PLOT_CLIENT_HEIGHT = 820;

}  // namespace kiv
