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

TEST(CommandProgressTest, QuickWorkShowsNoDialog) {
  QWidget window;
  CommandProgress progress(&window, 0.001);
  bool ran = false;
  progress.RunInBackground([&] {
    for (long long done = 0; done <= 1000; done += 100) progress.Report(done, 1000);
    ran = true;
  });
  EXPECT_TRUE(ran);
  EXPECT_FALSE(progress.Dialog()->isVisible());
}

TEST(CommandProgressTest, ALongPredictedRunShowsTheDialogAtOnceWithTheEstimate) {
  QWidget window;
  window.show();
  CommandProgress progress(&window, 150.0);
  QDialog* dialog = progress.Dialog();
  ASSERT_TRUE(dialog->isVisible()) << "before any work has run";
  EXPECT_FALSE(dialog->isModal()) << "the window's close button must still reach the window";
  EXPECT_EQ(dialog->windowTitle(), "Kiv");
  EXPECT_TRUE(StatusText(dialog).contains("2 min 30 s")) << StatusText(dialog).toStdString();
  ASSERT_NE(dialog->findChild<QPushButton*>(), nullptr);
  EXPECT_TRUE(dialog->findChild<QPushButton*>()->isEnabled());
}

TEST(CommandProgressTest, LongWorkShowsTheFractionDoneAndTheTimeLeft) {
  QWidget window;
  window.show();
  CommandProgress progress(&window, -1.0, milliseconds(50));
  int bar = -1;
  QString status;
  progress.RunInBackground([&] {
    const auto start = Clock::now();
    progress.Report(300, 1000);
    // Until the dialog has shown the report (it refreshes on the GUI thread).
    while (Clock::now() - start < WORK_LIMIT && bar != 300) {
      std::this_thread::sleep_for(milliseconds(5));
      QMetaObject::invokeMethod(progress.Dialog(), [&] {
        if (!progress.Dialog()->isVisible()) return;
        bar = progress.Dialog()->findChild<QProgressBar*>()->value();
        status = StatusText(progress.Dialog());
      }, Qt::BlockingQueuedConnection);
    }
  });
  EXPECT_EQ(bar, 300);
  EXPECT_TRUE(status.startsWith("30% done, about ")) << status.toStdString();
  EXPECT_TRUE(status.endsWith(" left")) << status.toStdString();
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
    CommandProgress progress(&window, 60.0);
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

  CommandProgress progress(&window, 60.0);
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
  CommandProgress progress(&window, -1.0);
  EXPECT_THROW(progress.RunInBackground([] { throw std::runtime_error("no memory"); }),
               std::runtime_error);
  EXPECT_FALSE(progress.cancelled());
}

}  // namespace
}  // namespace kiv
