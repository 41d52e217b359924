#include "gui/window/file_chooser.h"

#include <QFile>
#include <QFileDialog>
#include <QString>

namespace kiv {

std::optional<std::string> OpenFileDialogChooser::ChooseFile() {
  // No caption, no directory and no filter of our own: the dialog's defaults.
  const QString path = QFileDialog::getOpenFileName(nullptr, QString(), QString(), QString());
  if (path.isEmpty()) return std::nullopt;
  return QFile::encodeName(path).toStdString();
}

}  // namespace kiv
