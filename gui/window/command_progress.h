// Progress of a long computation inside a command, for the analysis's
// progress callback:
//
//   CommandProgress progress(window);
//   AttenuationBatch batch = MakeAttenuationBatch(model, progress.Callback());
//
// A modal dialog appears only when the work lasts longer than about half a
// second; it has no cancel button and ignores Esc and its close button, since
// a command always runs to its end. While it is up the window takes no input
// but is still repainted. The dialog goes when the object does.
#pragma once

#include <chrono>
#include <memory>

#include "analysis/attenuation_batch.h"

class QProgressDialog;
class QWidget;

namespace kiv {

constexpr std::chrono::milliseconds PROGRESS_SHOW_DELAY{500};

class CommandProgress {
 public:
  explicit CommandProgress(QWidget* window,
                           std::chrono::milliseconds show_delay = PROGRESS_SHOW_DELAY);
  ~CommandProgress();
  CommandProgress(const CommandProgress&) = delete;
  CommandProgress& operator=(const CommandProgress&) = delete;

  // done of total units of work finished; called from the GUI thread.
  void Report(long long done, long long total);
  // Report as a ProgressFn; valid while this object lives.
  ProgressFn Callback();

 private:
  std::unique_ptr<QProgressDialog> dialog_;
};

}  // namespace kiv
