#include "gui/window/command_progress.h"

#include <QCloseEvent>
#include <QProgressDialog>
#include <QString>

namespace kiv {
namespace {

constexpr int PROGRESS_STEPS = 1000;  // the bar counts per mille
constexpr const char* PROGRESS_LABEL = "計算しています...";
constexpr const char* PROGRESS_TITLE = "Kiv";

// A progress dialog the user cannot dismiss: Esc (reject) and the close
// button do nothing.
class SteadyProgressDialog final : public QProgressDialog {
 public:
  using QProgressDialog::QProgressDialog;
  void reject() override {}

 protected:
  void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

}  // namespace

CommandProgress::CommandProgress(QWidget* window, std::chrono::milliseconds show_delay)
    : dialog_(std::make_unique<SteadyProgressDialog>(QString::fromUtf8(PROGRESS_LABEL), QString(),
                                                     0, PROGRESS_STEPS, window)) {
  dialog_->setWindowTitle(QString::fromUtf8(PROGRESS_TITLE));
  dialog_->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  dialog_->setWindowModality(Qt::ApplicationModal);
  dialog_->setCancelButton(nullptr);
  dialog_->setMinimumDuration(static_cast<int>(show_delay.count()));
  dialog_->setValue(0);  // starts the clock of the show delay
}

CommandProgress::~CommandProgress() = default;

// setValue shows the dialog once the delay has passed (or its estimate of the
// remaining time exceeds it), and while it is shown processes pending events,
// so the window keeps being painted.
void CommandProgress::Report(long long done, long long total) {
  if (total <= 0) return;
  const long long clamped = done < 0 ? 0 : (done > total ? total : done);
  dialog_->setValue(static_cast<int>(clamped * PROGRESS_STEPS / total));
}

ProgressFn CommandProgress::Callback() {
  return [this](long long done, long long total) { Report(done, total); };
}

}  // namespace kiv
