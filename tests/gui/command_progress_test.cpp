#include "gui/window/command_progress.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

namespace kiv {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Far longer than any cancel may take, even on a loaded machine under the
// sanitizers: a test that waits this long has failed.
constexpr auto WORK_LIMIT = std::chrono::seconds(20);

// Work that reports progress until it is cancelled or the limit passes.
struct EndlessWork {
  const CommandProgress& progress;
  std::atomic<bool> saw_cancel{false};
  void operator()() {
    const auto start = Clock::now();
    for (long long step = 1; Clock::now() - start < WORK_LIMIT; ++step) {
      const_cast<CommandProgress&>(progress).Report(step % 900, 1000);
      if (progress.cancelled()) {
        saw_cancel = true;
        throw Cancelled();
      }
      std::this_thread::sleep_for(milliseconds(1));
    }
  }
};

// Calls act once the dialog is visible (it comes up inside the wait).
void WhenDialogShown(CommandProgress& progress, std::function<void(QDialog*)> act) {
  auto* timer = new QTimer(qApp);
  QObject::connect(timer, &QTimer::timeout, timer, [=, &progress] {
    QDialog* dialog = progress.Dialog();
    if (!dialog->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    act(dialog);
  });
  timer->start(10);
}

QString StatusText(QDialog* dialog) {
  // The status line is the label that changes; the first one is the title line.
  const QList<QLabel*> labels = dialog->findChildren<QLabel*>();
  return labels.isEmpty() ? QString() : labels.back()->text();
}

// Runs fn on the GUI thread and waits for it: how work in the background
// looks at the dialog.
void OnGuiThread(CommandProgress& progress, const std::function<void()>& fn) {
  QMetaObject::invokeMethod(progress.Dialog(), fn, Qt::BlockingQueuedConnection);
}

// From the background: waits until the dialog is visible and holds the
// expected text, and reads its bar and status line.
struct ShownDialog {
  bool visible = false;
  int bar = -1;
  QString status;
};
ShownDialog WaitForDialog(CommandProgress& progress, const std::function<bool(const ShownDialog&)>& done) {
  ShownDialog shown;
  const auto start = Clock::now();
  while (Clock::now() - start < WORK_LIMIT && !done(shown)) {
    std::this_thread::sleep_for(milliseconds(5));
    OnGuiThread(progress, [&] {
      QDialog* dialog = progress.Dialog();
      shown = {dialog->isVisible(), dialog->findChild<QProgressBar*>()->value(),
               StatusText(dialog)};
    });
  }
  return shown;
}

TEST(CommandProgressTest, QuickWorkShowsNoDialog) {
  QWidget window;
  CommandProgress progress(&window);
  bool ran = false;
  progress.RunInBackground([&] {
    progress.Forecast(0.001);
    for (long long done = 0; done <= 1000; done += 100) progress.Report(done, 1000);
    ran = true;
  });
  EXPECT_TRUE(ran);
  EXPECT_FALSE(progress.Dialog()->isVisible());
}

TEST(CommandProgressTest, ALongForecastShowsTheDialogAtOnceWithTheEstimate) {
  QWidget window;
  window.show();
  CommandProgress progress(&window, std::chrono::hours(1));  // no showing by the clock
  ShownDialog shown;
  progress.RunInBackground([&] {
    progress.Forecast(150.0);
    shown = WaitForDialog(progress, [](const ShownDialog& s) { return s.visible; });
  });
  ASSERT_TRUE(shown.visible);
  QDialog* dialog = progress.Dialog();
  EXPECT_FALSE(dialog->isModal()) << "the window's close button must still reach the window";
  EXPECT_EQ(dialog->windowTitle(), "Kiv");
  EXPECT_TRUE(shown.status.contains("about 2 min 30 s, estimated")) << shown.status.toStdString();
  ASSERT_NE(dialog->findChild<QPushButton*>(), nullptr);
  EXPECT_TRUE(dialog->findChild<QPushButton*>()->isEnabled());
}

TEST(CommandProgressTest, LongWorkShowsTheFractionDoneAndTheTimeLeft) {
  QWidget window;
  window.show();
  CommandProgress progress(&window, milliseconds(50));
  ShownDialog shown;
  progress.RunInBackground([&] {
    progress.Report(300, 1000);
    shown = WaitForDialog(progress, [](const ShownDialog& s) { return s.visible && s.bar == 300; });
  });
  EXPECT_EQ(shown.bar, 300);
  EXPECT_TRUE(shown.status.startsWith("30% done, about ")) << shown.status.toStdString();
  EXPECT_TRUE(shown.status.endsWith(" left")) << shown.status.toStdString();
}

// Each way the user has to stop the work: it ends promptly, and the wait
// throws Cancelled.
TEST(CommandProgressTest, CancelEscapeAndClosingTheDialogStopTheWork) {
  const std::vector<std::pair<const char*, std::function<void(QDialog*)>>> ways = {
      {"cancel button",
       [](QDialog* dialog) {
         QTest::mouseClick(dialog->findChild<QPushButton*>(), Qt::LeftButton);
       }},
      {"escape in the dialog", [](QDialog* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); }},
      {"close button", [](QDialog* dialog) { dialog->close(); }},
  };
  for (const auto& [name, act] : ways) {
    SCOPED_TRACE(name);
    QWidget window;
    window.show();
    CommandProgress progress(&window, milliseconds(0));
    EndlessWork work{progress};
    Clock::time_point asked;
    WhenDialogShown(progress, [&](QDialog* dialog) {
      asked = Clock::now();
      act(dialog);
    });
    EXPECT_THROW(progress.RunInBackground(std::ref(work)), Cancelled);
    const auto waited = Clock::now() - asked;
    EXPECT_TRUE(work.saw_cancel);
    EXPECT_LT(waited, std::chrono::seconds(2)) << "the work went on after the cancel";
    EXPECT_TRUE(progress.cancelled());
    EXPECT_THROW(progress.RunInBackground([] {}), Cancelled) << "a cancelled command stays so";
  }
}

TEST(CommandProgressTest, TheWindowTakesNoInputWhileWorkRunsButEscapeCancels) {
  QWidget window;
  auto* button = new QPushButton("command", &window);
  int clicks = 0;
  QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  CommandProgress progress(&window, milliseconds(0));
  EndlessWork work{progress};
  WhenDialogShown(progress, [&](QDialog*) {
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_FALSE(progress.cancelled());
    QTest::keyClick(&window, Qt::Key_Escape);
  });
  EXPECT_THROW(progress.RunInBackground(std::ref(work)), Cancelled);
  EXPECT_EQ(clicks, 0);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(clicks, 1) << "input flows again once the work has stopped";
}

TEST(CommandProgressTest, PassesOnWhatTheWorkThrows) {
  QWidget window;
  CommandProgress progress(&window);
  EXPECT_THROW(progress.RunInBackground([] { throw std::runtime_error("no memory"); }),
               std::runtime_error);
  EXPECT_FALSE(progress.cancelled());
}

}  // namespace
}  // namespace kiv
