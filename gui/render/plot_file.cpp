#include "gui/render/plot_file.h"

#include <QGuiApplication>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "gui/render/plot_export.h"
#include "gui/window/window_geometry.h"

namespace kiv {
namespace {

// Qt's own diagnostics (a missing XDG_RUNTIME_DIR, font notes) are not
// messages of kiv: standard error carries only kiv's messages.
void QuietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type == QtCriticalMsg || type == QtFatalMsg) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
  }
}

}  // namespace

std::optional<std::string> WritePlotFile(const std::string& path, int& argc, char** argv,
                                         const std::function<void(DrawingSurface&)>& draw) {
  // The fonts need a GUI application object; a machine without a display
  // gets the offscreen platform instead of an abort.
  std::unique_ptr<QGuiApplication> application;
  if (QGuiApplication::instance() == nullptr) {
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr &&
        std::getenv("QT_QPA_PLATFORM") == nullptr) {
      qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    qInstallMessageHandler(QuietQtMessages);
    application = std::make_unique<QGuiApplication>(argc, argv);
    std::setlocale(LC_NUMERIC, "C");  // Qt has set the user's locale
  }
  return ExportPlot(path, PLOT_CLIENT_WIDTH, PLOT_CLIENT_HEIGHT, draw);
}

}  // namespace kiv
