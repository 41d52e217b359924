#include "gui/window/command_progress.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcutEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <exception>
#include <system_error>
#include <thread>

#include "analysis/fast_solver.h"

namespace kiv {
namespace {

constexpr int PROGRESS_STEPS = 1000;  // the bar counts per mille
constexpr int REFRESH_MS = 100;       // how often the bar and the time left follow the work
constexpr const char* PROGRESS_LABEL = "計算しています...";
constexpr const char* PROGRESS_TITLE = "Kiv";
constexpr const char* CANCELLING_TEXT = "Cancelling...";

}  // namespace

// The dialog: a label, the bar, the fraction and time left, and Cancel.
// Esc and the close button reject it, which asks to cancel; it stays up
// until the command has stopped.
class CommandProgress::ProgressDialog final : public QDialog {
 public:
  ProgressDialog(QWidget* parent, const QString& working, std::function<void()> on_cancel)
      : QDialog(parent), on_cancel_(std::move(on_cancel)) {
    setWindowTitle(QString::fromUtf8(PROGRESS_TITLE));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(working, this));
    bar = new QProgressBar(this);
    bar->setRange(0, PROGRESS_STEPS);
    bar->setValue(0);
    bar->setTextVisible(false);  // the status line says it in words
    layout->addWidget(bar);
    status = new QLabel(this);
    layout->addWidget(status);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    cancel_button = buttons->button(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { reject(); });
    layout->addWidget(buttons);
    setMinimumWidth(fontMetrics().averageCharWidth() * 48);  // room for the longest status line
  }

  void reject() override { on_cancel_(); }

  QProgressBar* bar;
  QLabel* status;
  QPushButton* cancel_button;

 private:
  std::function<void()> on_cancel_;
};

// While work runs in the background the window must take no other command:
// every user input outside the dialog is dropped, and Esc, wherever it is
// pressed, cancels. The window's close button still reaches the window.
class CommandProgress::InputBlocker final : public QObject {
 public:
  explicit InputBlocker(CommandProgress& progress) : progress_(progress) {
    qApp->installEventFilter(this);
  }
  ~InputBlocker() override { qApp->removeEventFilter(this); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
          progress_.Cancel();
          return true;
        }
        return !InDialog(watched);
      case QEvent::Shortcut:
        // Esc bound to a shortcut of the window's never comes as a key press.
        if (static_cast<QShortcutEvent*>(event)->key() == QKeySequence(Qt::Key_Escape)) {
          progress_.Cancel();
          return true;
        }
        return !InDialog(watched);
      case QEvent::KeyRelease:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::ContextMenu:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
      case QEvent::TabletPress:
      case QEvent::TabletRelease:
        return !InDialog(watched);
      default:
        return false;
    }
  }

 private:
  bool InDialog(QObject* watched) const {
    const QDialog* dialog = progress_.dialog_.get();
    if (auto* widget = qobject_cast<QWidget*>(watched)) {
      return widget == dialog || dialog->isAncestorOf(widget);
    }
    if (auto* window = qobject_cast<QWindow*>(watched)) return window == dialog->windowHandle();
    return false;
  }

  CommandProgress& progress_;
};

ProgressTexts ClassicProgressTexts() {
  return {QString::fromUtf8(PROGRESS_LABEL), QString::fromUtf8(CANCELLING_TEXT)};
}

CommandProgress::CommandProgress(QWidget* window, std::chrono::milliseconds show_delay,
                                 const ProgressTexts& texts)
    : cancelling_text_(texts.cancelling),
      dialog_(std::make_unique<ProgressDialog>(window, texts.working, [this] { Cancel(); })),
      show_timer_(std::make_unique<QTimer>()) {
  show_timer_->setSingleShot(true);
  QObject::connect(show_timer_.get(), &QTimer::timeout, [this] { ShowDialog(); });
  show_timer_->start(show_delay);  // runs while the work does
}

CommandProgress::~CommandProgress() = default;

AttenuationBatch CommandProgress::Batch(const CircuitModel& model) {
  return [this, &model](std::span<const double> frequencies, std::span<Complex> out) {
    RunInBackground([&] {
      const PreparedSweep sweep(model, &token_);
      Forecast(sweep.PredictedSeconds(static_cast<long long>(frequencies.size())));
      sweep.Run(frequencies, out, Callback(), 0);
    });
  };
}

void CommandProgress::RunInBackground(const std::function<void()>& work) {
  ThrowIfCancelled(&token_);
  InputBlocker blocker(*this);
  QTimer refresh;
  QObject::connect(&refresh, &QTimer::timeout, [this] { Refresh(); });
  refresh.start(REFRESH_MS);

  QEventLoop loop;
  std::exception_ptr failure;
  std::atomic<bool> finished{false};
  auto run = [&] {
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    finished.store(true);
    // Queued: handled by the loop even if it has not started yet.
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  };
  std::thread worker;
  try {
    worker = std::thread(run);
  } catch (const std::system_error&) {
    run();  // no thread to be had: the window waits, as it would without one
  }
  if (!finished.load()) loop.exec();
  if (worker.joinable()) worker.join();
  Refresh();
  if (failure) std::rethrow_exception(failure);
}

void CommandProgress::Cancel() {
  if (token_.requested()) return;
  token_.Cancel();
  dialog_->status->setText(cancelling_text_);
  dialog_->cancel_button->setEnabled(false);
}

void CommandProgress::Forecast(double seconds) {
  predicted_seconds_.store(seconds);
  if (seconds < LONG_RUN_SECONDS) return;
  // Shown from the GUI thread, as soon as it looks at its events.
  QMetaObject::invokeMethod(dialog_.get(), [this] { ShowDialog(); }, Qt::QueuedConnection);
}

void CommandProgress::Report(long long done, long long total) {
  total_.store(total);
  done_.store(done);
}

ProgressFn CommandProgress::Callback() {
  return [this](long long done, long long total) { Report(done, total); };
}

QDialog* CommandProgress::Dialog() const { return dialog_.get(); }

void CommandProgress::ShowDialog() {
  if (dialog_->isVisible()) return;
  Refresh();
  dialog_->show();
}

void CommandProgress::Refresh() {
  if (token_.requested()) return;  // "Cancelling..." stays
  const long long total = total_.load();
  const long long done = done_.load();
  if (total > 0) {
    const long long clamped = done < 0 ? 0 : (done > total ? total : done);
    dialog_->bar->setValue(static_cast<int>(clamped * PROGRESS_STEPS / total));
  }
  dialog_->status->setText(StatusText());
}

QString CommandProgress::StatusText() const {
  const long long total = total_.load();
  const long long done = done_.load();
  if (done > 0 && total > 0) return QString::fromStdString(clock_.Describe(done, total));
  const double predicted = predicted_seconds_.load();
  if (predicted >= LONG_RUN_SECONDS) {
    return QString::fromStdString(DescribeEstimate(predicted - clock_.ElapsedSeconds()));
  }
  return QString();
}

}  // namespace kiv
