// What the analysis view's in-process tests share: a view shown on the
// offscreen platform, and a folder for the files they write.
//
//   class MyViewTest : public AnalysisViewFixture {};
//   TEST_F(MyViewTest, ...) { view_->OpenFiles({Write("a.kiv", bytes)}); }
//
// view_ goes null when a test closes the view and it deletes itself.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QPointer>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include "gui/analysis_view/analysis_window.h"

namespace kiv {

class AnalysisViewFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { QStandardPaths::setTestModeEnabled(true); }

  void SetUp() override {
    view_ = new AnalysisWindow;
    view_->resize(1100, 800);
    view_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view_));
  }
  void TearDown() override { delete view_; }

  // Writes a file into the test's folder and returns its path.
  QString Write(const QString& name, const QByteArray& bytes) {
    const QString path = dir_.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }

  QTemporaryDir dir_;
  QPointer<AnalysisWindow> view_;
};

}  // namespace kiv
