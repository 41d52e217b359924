// The long part of a command (the network solutions) run on a worker thread
// while the window stays responsive, with a progress dialog that can stop it:
//
//   CommandProgress progress(window);
//   try {
//     DrawFrequencyResponse(surface, model, progress.Batch(model));
//   } catch (const Cancelled&) {
//     // the user stopped it: the picture drawn so far is thrown away
//   }
//
// While a batch runs the window takes no input (clicks, keys and shortcuts
// are dropped) but is repainted. Esc anywhere, the dialog's Cancel button
// and its close button cancel; so does Cancel(), which the window calls when
// it is closed. The computation stops within a small fraction of a second
// (the solver polls the request inside each frequency).
//
// The dialog, modeless so that the window's own close button still works,
// shows the fraction done and the time left. The batch predicts its time
// once it has analysed the circuit (in the background too: that alone can
// take a good part of a second); a long run shows the dialog at once, with
// that estimate, and any other once the work has lasted show_delay, so that
// quick commands show nothing. It goes when the object does. Its words are
// the classic window's unless others are given (the analysis view's are
// translated).
#pragma once

#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include "analysis/attenuation_batch.h"
#include "model/circuit_model.h"
#include "plot/progress_text.h"

class QDialog;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QWidget;

namespace kiv {

constexpr std::chrono::milliseconds PROGRESS_SHOW_DELAY{500};
// A run predicted to take this long shows its dialog at once.
constexpr double LONG_RUN_SECONDS = 1.0;

// What the dialog says besides the fraction done and the time left.
struct ProgressTexts {
  QString working;     // above the bar
  QString cancelling;  // in place of the time left once cancelled
};
ProgressTexts ClassicProgressTexts();

class CommandProgress {
 public:
  explicit CommandProgress(QWidget* window,
                           std::chrono::milliseconds show_delay = PROGRESS_SHOW_DELAY,
                           const ProgressTexts& texts = ClassicProgressTexts());
  ~CommandProgress();
  CommandProgress(const CommandProgress&) = delete;
  CommandProgress& operator=(const CommandProgress&) = delete;

  // The fast solver's batch for the model, each call run by RunInBackground;
  // valid while this object lives.
  AttenuationBatch Batch(const CircuitModel& model);

  // Runs work on a worker thread, handling the window's events meanwhile,
  // and returns when it ends; rethrows what it throws. Throws Cancelled at
  // once if the command was cancelled before. work must poll Token().
  void RunInBackground(const std::function<void()>& work);

  // Stops the running work (from the GUI thread).
  void Cancel();
  bool cancelled() const { return token_.requested(); }
  const CancelToken* Token() const { return &token_; }

  // The predicted time of the work; may be called from any thread. A long
  // one shows the dialog at once.
  void Forecast(double seconds);
  // done of total units finished; may be called from any thread.
  void Report(long long done, long long total);
  ProgressFn Callback();

  // The dialog (for tests); it may not be visible yet.
  QDialog* Dialog() const;

 private:
  class ProgressDialog;
  class InputBlocker;

  void ShowDialog();
  void Refresh();  // the dialog's bar and text from the latest report
  QString StatusText() const;

  QString cancelling_text_;
  std::unique_ptr<ProgressDialog> dialog_;
  std::unique_ptr<QTimer> show_timer_;
  CancelToken token_;
  std::atomic<long long> done_{0};
  std::atomic<long long> total_{0};
  std::atomic<double> predicted_seconds_{-1.0};  // < 0: not known yet
  ProgressClock clock_;
};

}  // namespace kiv
