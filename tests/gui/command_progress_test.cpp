#include "gui/window/command_progress.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QWidget>

namespace kiv {
namespace {

QProgressDialog* VisibleProgressDialog() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* dialog = qobject_cast<QProgressDialog*>(widget); dialog && dialog->isVisible()) {
      return dialog;
    }
  }
  return nullptr;
}

TEST(CommandProgressTest, QuickWorkShowsNoDialog) {
  QWidget window;
  CommandProgress progress(&window);
  const ProgressFn report = progress.Callback();
  for (long long done = 0; done <= 1000; done += 100) report(done, 1000);
  EXPECT_EQ(VisibleProgressDialog(), nullptr);
}

TEST(CommandProgressTest, LongWorkShowsAModalDialogThatCannotBeDismissed) {
  QWidget window;
  window.show();
  {
    // With no delay the dialog shows at the first step of the work.
    CommandProgress progress(&window, std::chrono::milliseconds(0));
    progress.Report(1, 10);
    QProgressDialog* dialog = VisibleProgressDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(dialog->findChild<QPushButton*>(), nullptr) << "no cancel button";
    EXPECT_EQ(dialog->value(), 100);

    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog->close() == false && dialog->isVisible());
    progress.Report(5, 10);
    EXPECT_EQ(VisibleProgressDialog(), dialog);
    EXPECT_FALSE(dialog->wasCanceled());
    EXPECT_EQ(dialog->value(), 500);
  }
  EXPECT_EQ(VisibleProgressDialog(), nullptr) << "the dialog goes with the command";
}

}  // namespace
}  // namespace kiv
