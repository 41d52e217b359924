/*
 * Checks that MessageBoxSink shows a message in a modal QMessageBox with no title, only an OK
 * button, and the message exactly as given, whether long, Japanese or holding markup. ShowAndClose
 * registers a WhenShown hook that copies the box's state and clicks its first button, so
 * ShowMessage can return and the copy be checked.
 */
#include "gui/window/message_box_sink.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>
#include <string>

#include "window_fakes.h"

namespace kiv {
namespace {

using testing_support::WhenShown;

// What the box showed when it appeared, copied before the click closes it.
struct ShownBox {
  QString title;
  QString text;
  int buttons = 0;
  QMessageBox::StandardButtons standard;
  bool modal = false;
};

ShownBox ShowAndClose(const std::string& message) {
  ShownBox shown;
  WhenShown<QMessageBox> box([&](QMessageBox* b) {
    shown = {b->windowTitle(), b->text(), static_cast<int>(b->buttons().size()),
             b->standardButtons(), b->isModal()};
    // Clicking the only button closes the box; without it ShowMessage would not return.
    QTest::mouseClick(b->buttons().front(), Qt::LeftButton);
  });
  MessageBoxSink sink;
  sink.ShowMessage(message);  // returns once the box is closed
  // If no box appeared, shown keeps its defaults, so the caller's checks fail too.
  EXPECT_TRUE(box.seen());
  return shown;
}

TEST(MessageBoxSinkTest, ShowsTheWholeTextWithoutTitleAndWithOneOkButton) {
  // A quoted line of 1023 bytes makes the text longer than any fixed buffer.
  const std::string message = "*** node number error\n" + std::string(1023, 'R');
  const ShownBox shown = ShowAndClose(message);
  EXPECT_EQ(shown.title, QString());
  EXPECT_EQ(shown.text, QString::fromStdString(message));
  EXPECT_EQ(shown.buttons, 1);
  EXPECT_EQ(shown.standard, QMessageBox::Ok);
  EXPECT_TRUE(shown.modal);
}

TEST(MessageBoxSinkTest, ShowsJapaneseTextAndLeavesMarkupAlone) {
  EXPECT_EQ(ShowAndClose("波形データが有りません").text,
            QString::fromUtf8("波形データが有りません"));
  EXPECT_EQ(ShowAndClose("error : <b>x</b>").text, "error : <b>x</b>");
}

}  // namespace
}  // namespace kiv
