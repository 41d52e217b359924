#include "gui/window/settings_location.h"

#include <QFile>
#include <QSettings>
#include <cstdlib>

namespace kiv {
namespace {

// A folder beneath a device file: no one, root included, can make it, so
// every setting reads as unset and no write lands anywhere.
constexpr const char* NOWHERE = "/dev/null/kiv-keeps-no-settings";

// The variable's value when it is an absolute path (the XDG rules ignore
// a relative one).
std::optional<std::string> AbsolutePathIn(const char* variable) {
  const char* value = std::getenv(variable);
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return std::string(value);
}

}  // namespace

std::optional<std::string> UserSettingsFolder() {
  if (auto config = AbsolutePathIn("XDG_CONFIG_HOME")) return config;
  if (auto home = AbsolutePathIn("HOME")) return *home + "/.config";
  return std::nullopt;
}

bool UseUserSettingsFolder() {
  const std::optional<std::string> folder = UserSettingsFolder();
  const QString path = QFile::decodeName(folder ? folder->c_str() : NOWHERE);
  for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
    QSettings::setPath(format, QSettings::UserScope, path);
  }
  return folder.has_value();
}

}  // namespace kiv
