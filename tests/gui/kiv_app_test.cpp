/*
 * Checks that constructing CKivApp sets the organization name, desktop file name, a 16x16 icon and
 * the CJK font.
 */
#include "gui/window/kiv_app.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QIcon>

namespace kiv {
namespace {

TEST(CKivAppTest, RegistersTheSettingsNameTheIconAndTheDesktopEntry) {
  const QString organization = QCoreApplication::organizationName();
  const QFont font = QApplication::font();
  {
    CKivApp app;
    EXPECT_EQ(
        QCoreApplication::organizationName(),
        QString::fromUtf8("アプリケーション ウィザードで生成されたローカル アプリケーション"));
    EXPECT_EQ(QGuiApplication::desktopFileName(), "kiv");
    EXPECT_TRUE(QApplication::windowIcon().availableSizes().contains(QSize(16, 16)));
    EXPECT_EQ(QApplication::font().families().value(0), "Noto Sans CJK JP");
  }
  // These settings are application-wide, so they are restored once the app object is gone.
  QCoreApplication::setOrganizationName(organization);
  QApplication::setFont(font);
}

}  // namespace
}  // namespace kiv
