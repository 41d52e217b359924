// Where Kiv's windows keep what they remember (the analysis view's recent
// files and geometry, Qt's own file-dialog history), by the XDG rules:
// $XDG_CONFIG_HOME, else $HOME/.config, each only when it is an absolute
// path. Qt alone would take an unset or empty HOME for "/" and write to
// /.config. With neither, nothing is kept: settings read as empty and are
// never written.
//
//   if (!UseUserSettingsFolder()) note("settings are not kept");   // before any QSettings
#pragma once

#include <optional>
#include <string>

namespace kiv {

// The folder by the rules above, or nothing.
std::optional<std::string> UserSettingsFolder();

// Points every per-user QSettings of the process at UserSettingsFolder(),
// or at a place where none can be written. Returns whether settings are kept.
bool UseUserSettingsFolder();

}  // namespace kiv
