// How a command asks the user for the circuit file: the standard open dialog
// in the window, a scripted answer in tests.
//
//   std::optional<std::string> path = chooser.ChooseFile();
//   if (!path) return;   // the user cancelled
#pragma once

#include <optional>
#include <string>

namespace kiv {

class FileChooser {
 public:
  virtual ~FileChooser() = default;
  // The full path of the chosen file in the file system's encoding, or
  // nothing when the user cancels.
  virtual std::optional<std::string> ChooseFile() = 0;
};

// The desktop's file-open dialog: modal, no owner window, every file listed
// (no name filter), no default suffix, starting in the working directory.
class OpenFileDialogChooser final : public FileChooser {
 public:
  std::optional<std::string> ChooseFile() override;
};

}  // namespace kiv
