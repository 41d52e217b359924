// What would keep Qt from starting, found before it tries: Qt itself ends
// with "no Qt platform plugin could be initialized. Reinstalling the
// application may fix this problem" whether the display does not answer or
// the process has no file descriptor left, which sends the user the wrong
// way. Called before the QApplication is made:
//
//   if (auto problem = WindowEnvironmentProblem()) {   // a window or the view
//     show("kiv: " + problem->text);     // "cannot open the window: ..."
//     if (problem->display) show("kiv: the command line works without a display: kiv --help");
//   }
//   if (auto shortage = DescriptorShortage(PICTURE_DESCRIPTORS)) ...   // a picture file
#pragma once

#include <optional>
#include <string>

namespace kiv {

// Free file descriptors a window needs at the least (Qt's event loop, the
// display connection, fonts, icons, the file dialog), and a picture file.
constexpr int WINDOW_DESCRIPTORS = 32;
constexpr int PICTURE_DESCRIPTORS = 2;

struct WindowEnvironmentIssue {
  std::string text;      // "cannot open the window: the display DISPLAY=:7 cannot be reached: ..."
  bool display = false;  // about the display (not the process's limits)
};

// Why `needed` more file descriptors cannot be opened, or nothing:
// "only 2 file descriptors are free (ulimit -n 6); 32 are needed".
std::optional<std::string> DescriptorShortage(int needed);

// Why a window cannot open here, or nothing: too few file descriptors, no
// display named (DISPLAY, WAYLAND_DISPLAY, QT_QPA_PLATFORM all unset), or
// none of the displays Qt would use answering. A display the check cannot
// make sense of is left for Qt to try.
std::optional<WindowEnvironmentIssue> WindowEnvironmentProblem();

}  // namespace kiv
