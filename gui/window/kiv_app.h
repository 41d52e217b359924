// The window program: the application object and its start routine.
//
//   QApplication qt(argc, argv);
//   CKivApp app;          // settings name, icon, fonts; the one CircuitModel
//   app.InitInstance();   // shows the main window until it closes
//
// RunWindow does just that and returns the process status.
#pragma once

#include <functional>
#include <memory>

#include "model/new_circuit_model.h"

namespace kiv {

// The per-user settings name Kiv registers; nothing is ever written under it.
constexpr const char* SETTINGS_ORGANIZATION_NAME =
    "アプリケーション ウィザードで生成されたローカル アプリケーション";
// The desktop entry (kiv.desktop) that belongs to the window.
constexpr const char* DESKTOP_FILE_NAME = "kiv";
// The face for the Japanese captions and messages; the desktop's own font
// stays the fallback.
constexpr const char* JAPANESE_UI_FONT_FAMILY = "Noto Sans CJK JP";

// Kiv's settings name, desktop entry, icon and fonts on the running
// QApplication.
void SetUpApplication();

class CKivApp {
 public:
  // Needs the QApplication to exist.
  CKivApp();
  ~CKivApp();

  // Runs the main window modally; returns false when it has closed, which
  // ends the program.
  bool InitInstance();

 private:
  CircuitModelPtr model_;  // all analysis state, for the whole run
};

// The program without arguments: makes the QApplication, runs CKivApp and
// returns the exit status.
int RunWindow(int& argc, char** argv);

// What every Kiv window needs: a reachable display (else a sentence and
// status 1), the QApplication with numbers in the C locale, Kiv's settings
// name, icon and fonts. Runs `body` inside and returns its status.
int RunWithApplication(int& argc, char** argv, const std::function<int()>& body);

}  // namespace kiv
