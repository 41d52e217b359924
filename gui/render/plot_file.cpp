#include "gui/render/plot_file.h"

#include <QGuiApplication>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "gui/render/font_check.h"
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

// A picture file never needs the window system: whatever the environment
// names (a display that does not answer, a Wayland socket without a
// compositor, QT_QPA_PLATFORM=xcb), Qt gets the offscreen platform and no
// display to reach for. Qt reads its own options (-platform, -display)
// from the arguments it is given, so it is given the program name only.
std::unique_ptr<QGuiApplication> MakeOffscreenApplication() {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  for (const char* name : {"QT_QPA_PLATFORMTHEME", "DISPLAY", "WAYLAND_DISPLAY"}) {
    qunsetenv(name);
  }
  static char program_name[] = "kiv";
  static char* arguments[] = {program_name, nullptr};
  static int argument_count = 1;
  return std::make_unique<QGuiApplication>(argument_count, arguments);
}

}  // namespace

std::optional<std::string> WritePlotFile(const std::string& path, int& /*argc*/, char** /*argv*/,
                                         const std::function<void(DrawingSurface&)>& draw) {
  std::unique_ptr<QGuiApplication> application;
  if (QGuiApplication::instance() == nullptr) {
    qInstallMessageHandler(QuietQtMessages);
    application = MakeOffscreenApplication();
    std::setlocale(LC_NUMERIC, "C");  // Qt has set the user's locale
  }
  // A warning: the picture is still written and the status stays.
  if (const auto missing = MissingPlotFontNotice()) {
    std::fprintf(stderr, "kiv: %s\n", missing->c_str());
  }
  return ExportPlot(path, PLOT_CLIENT_WIDTH, PLOT_CLIENT_HEIGHT, draw);
}

}  // namespace kiv
