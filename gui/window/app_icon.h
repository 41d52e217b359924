// Kiv's application icon (app/resources/kiv.svg rendered at 16, 32, 48, 64,
// 128 and 256 pixels): the window icon, the About box's picture and, through
// the desktop entry, the icon of the application menu.
#pragma once

#include <QIcon>

namespace kiv {

constexpr int APP_ICON_SIZES[] = {16, 32, 48, 64, 128, 256};

QIcon ApplicationIcon();

}  // namespace kiv
