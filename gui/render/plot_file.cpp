#include "gui/render/plot_file.h"

#include <QGuiApplication>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

#include "cli/out_of_memory_end.h"
#include "cli/window_environment.h"
#include "gui/render/font_check.h"
#include "gui/render/memory_headroom.h"
#include "gui/render/plot_export.h"
#include "gui/window/window_geometry.h"
#include "plot/commands.h"

namespace kiv {
namespace {

// More than the offscreen platform plugin and its libraries map.
constexpr std::size_t PLUGIN_LOADING_BYTES = std::size_t{256} << 20;

// Qt's own diagnostics (a missing XDG_RUNTIME_DIR, font notes) are not
// messages of kiv: standard error carries only kiv's messages. A fatal one
// would abort; it ends the run with a sentence and status 1 instead (no
// output is pending while Qt starts).
void QuietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type == QtFatalMsg) {
    // A platform plugin that could not be loaded for want of memory says
    // only that it could not be loaded; the libraries it maps (the OpenGL
    // stack among them) take far more address space than the headroom.
    void* room = std::malloc(PLUGIN_LOADING_BYTES);
    if (room == nullptr) {
      std::fputs("kiv: out of memory\n", stderr);
    } else {
      std::free(room);
      std::fprintf(stderr, "kiv: cannot render the picture: %s\n", text.toLocal8Bit().constData());
    }
    std::_Exit(1);
  }
  if (type == QtCriticalMsg) std::fprintf(stderr, "kiv: %s\n", text.toLocal8Bit().constData());
}

// What the environment may say that a picture file must not hear: the
// window system to use (or a display to reach), screen scaling and font
// resolution (the picture is pixels, not screen inches), and warnings
// turned into aborts.
constexpr const char* IGNORED_ENVIRONMENT[] = {
    "DISPLAY",           "WAYLAND_DISPLAY",         "QT_QPA_PLATFORMTHEME",
    "QT_SCALE_FACTOR",   "QT_SCREEN_SCALE_FACTORS", "QT_ENABLE_HIGHDPI_SCALING",
    "QT_FONT_DPI",       "QT_USE_PHYSICAL_DPI",     "QT_SCALE_FACTOR_ROUNDING_POLICY",
    "QT_FATAL_WARNINGS", "QT_FATAL_CRITICALS",
};

// A picture file never needs the window system: whatever the environment
// names (a display that does not answer, a Wayland socket without a
// compositor, QT_QPA_PLATFORM=xcb), Qt gets the offscreen platform and no
// display to reach for. Qt reads its own options (-platform, -display)
// from the arguments it is given, so it is given the program name only.
std::unique_ptr<QGuiApplication> MakeOffscreenApplication() {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  for (const char* name : IGNORED_ENVIRONMENT) qunsetenv(name);
  static char program_name[] = "kiv";
  static char* arguments[] = {program_name, nullptr};
  static int argument_count = 1;
  return std::make_unique<QGuiApplication>(argument_count, arguments);
}

}  // namespace

std::optional<std::string> RenderPlotPicture(PictureFormat format, int& /*argc*/, char** /*argv*/,
                                             const std::function<bool(DrawingSurface&)>& draw,
                                             std::string& bytes) {
  struct DrawingFailed {};  // the caller keeps its own reason
  InstallOutOfMemoryEnd();  // this library's own C++ runtime
  try {
    std::unique_ptr<QGuiApplication> application;
    // Before Qt and fontconfig set up the fonts (memory_headroom.h).
    EnsureMemoryHeadroom();
    if (QGuiApplication::instance() == nullptr) {
      // Qt would say only that no platform plugin could be started.
      if (auto shortage = DescriptorShortage(PICTURE_DESCRIPTORS)) return shortage;
      qInstallMessageHandler(QuietQtMessages);
      application = MakeOffscreenApplication();
      std::setlocale(LC_NUMERIC, "C");  // Qt has set the user's locale
    }
    // A warning: the picture is still written and the status stays.
    if (const auto missing = MissingPlotFontNotice()) {
      std::fprintf(stderr, "kiv: %s\n", missing->c_str());
    }
    const auto drawn = [&](DrawingSurface& surface) {
      if (!draw(surface)) throw DrawingFailed();
    };
    return RenderPicture(format, PLOT_CLIENT_WIDTH, PLOT_CLIENT_HEIGHT, drawn, bytes);
  } catch (const DrawingFailed&) {
    return std::string("the drawing failed");
  } catch (const std::bad_alloc&) {
    return std::string(MESSAGE_OUT_OF_MEMORY);
  }
}

}  // namespace kiv
