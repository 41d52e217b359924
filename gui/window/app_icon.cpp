#include "gui/window/app_icon.h"

#include <QString>

// The icons live in kiv.qrc, compiled into the static kiv_app library: the
// resource must be registered by hand, or the linker drops it. The macro has
// to be used outside any namespace.
static void RegisterIconResources() { Q_INIT_RESOURCE(kiv); }

namespace kiv {

QIcon ApplicationIcon() {
  static const bool registered = (RegisterIconResources(), true);
  (void)registered;
  QIcon icon;
  for (const int size : APP_ICON_SIZES) {
    icon.addFile(QStringLiteral(":/icons/kiv-%1.png").arg(size), QSize(size, size));
  }
  return icon;
}

}  // namespace kiv
