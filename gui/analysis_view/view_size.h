// The largest the analysis view and its plots may be (8K UHD). Each plot
// keeps pixel buffers of its own size, so the view's memory stays bounded
// however large a window is asked for or a window system makes it; beyond
// the bound the window shows its background, as the classic window does
// beyond its picture.
//
//   plot->setMaximumSize(MAX_VIEW_WIDTH, MAX_VIEW_HEIGHT);
#pragma once

namespace kiv {

constexpr int MAX_VIEW_WIDTH = 7680;
constexpr int MAX_VIEW_HEIGHT = 4320;

}  // namespace kiv
