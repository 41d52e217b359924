// The design dialog offscreen: its preview follows the fields, a refused
// field says why and saves nothing, a stock series draws the rounded trace,
// and Save writes a file the view opens as a trace.
#include "gui/analysis_view/design_dialog.h"

#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <cmath>

#include "gui/analysis_view/frequency_tab.h"
#include "tests/gui/analysis_view_fixture.h"

namespace kiv {
namespace {

class DesignDialogTest : public AnalysisViewFixture {
 protected:
  DesignDialog* Dialog() { return view_->OpenDesignDialog(); }

  static void Type(QLineEdit* box, const QString& text) {
    box->selectAll();
    QTest::keyClicks(box, text);
  }
};

// Butterworth between equal terminations reads 10 log10(1 + (f/fc)^2n)
// against the available power: the closed form, not the design code.
double ButterworthLevel(double f, double fc, int n) {
  return 10.0 * std::log10(1.0 + std::pow(f / fc, 2.0 * n));
}

TEST_F(DesignDialogTest, PreviewFollowsTheFieldsAsTheUserTypes) {
  DesignDialog* dialog = Dialog();
  dialog->ResponseBox()->setCurrentIndex(0);  // Butterworth
  dialog->OrderBox()->setValue(3);
  Type(dialog->CutoffBox(), QStringLiteral("1MHz"));
  const auto check = [&](double fc, int n) {
    const design::DesignPreview& p = dialog->Preview();
    ASSERT_TRUE(p.ok()) << p.error;
    ASSERT_EQ(p.frequencies_hz.size(), p.ideal_db.size());
    ASSERT_GT(p.frequencies_hz.size(), 100u);
    for (size_t i = 0; i < p.frequencies_hz.size(); i += 37) {
      EXPECT_NEAR(p.ideal_db[i], ButterworthLevel(p.frequencies_hz[i], fc, n), 1e-6)
          << p.frequencies_hz[i];
    }
    EXPECT_EQ(dialog->Plot()->graph(0)->dataCount(), static_cast<int>(p.ideal_db.size()));
  };
  check(1e6, 3);
  Type(dialog->CutoffBox(), QStringLiteral("2.5 meg"));
  check(2.5e6, 3);
  QTest::keyClick(dialog->OrderBox(), Qt::Key_Up);
  check(2.5e6, 4);
}

TEST_F(DesignDialogTest, RefusedFieldSaysWhyAndDisablesSave) {
  DesignDialog* dialog = Dialog();
  Type(dialog->CutoffBox(), QStringLiteral("2 mhz"));
  EXPECT_FALSE(dialog->Preview().ok() && dialog->Preview().file_text.size() > 0);
  EXPECT_TRUE(dialog->MessageLabel()->text().contains(QStringLiteral("2 mhz")))
      << dialog->MessageLabel()->text().toStdString();
  const QString path = dir_.filePath(QStringLiteral("refused.kiv"));
  EXPECT_TRUE(dialog->SaveTo(path).has_value());
  EXPECT_FALSE(QFile::exists(path));
}

TEST_F(DesignDialogTest, StockSeriesDrawsTheRoundedTraceBesideTheIdeal) {
  DesignDialog* dialog = Dialog();
  dialog->ResponseBox()->setCurrentIndex(1);  // Chebyshev
  dialog->OrderBox()->setValue(5);
  dialog->SeriesBox()->setCurrentText(QStringLiteral("E12"));
  const design::DesignPreview& p = dialog->Preview();
  ASSERT_TRUE(p.ok()) << p.error;
  ASSERT_EQ(p.rounded_db.size(), p.ideal_db.size());
  EXPECT_TRUE(dialog->Plot()->graph(1)->visible());
  double largest = 0.0;
  for (size_t i = 0; i < p.ideal_db.size(); ++i) {
    largest = std::max(largest, std::fabs(p.rounded_db[i] - p.ideal_db[i]));
  }
  EXPECT_GT(largest, 1e-3);  // E12 moves a 0.1 dB Chebyshev's values visibly
  EXPECT_TRUE(p.file_text.find("E12") != std::string::npos);
  dialog->SeriesBox()->setCurrentIndex(0);  // exact values: no rounded trace
  EXPECT_FALSE(dialog->Plot()->graph(1)->visible());
}

TEST_F(DesignDialogTest, LeastOrderTableListsEveryResponse) {
  DesignDialog* dialog = Dialog();
  dialog->LeastOrderBox()->setChecked(true);
  Type(dialog->CutoffBox(), QStringLiteral("1MHz"));
  Type(dialog->StopbandBox(), QStringLiteral("2MHz"));
  ASSERT_EQ(dialog->LeastOrders()->rowCount(), 5);
  // Butterworth: 10 log10(1 + 2^2n) >= 60 dB first at n = 10.
  EXPECT_EQ(dialog->LeastOrders()->item(0, 1)->text(), QStringLiteral("10"));
  ASSERT_TRUE(dialog->Preview().ok()) << dialog->Preview().error;
  EXPECT_EQ(dialog->Preview().design.approximation.order, 10);
}

TEST_F(DesignDialogTest, SaveWritesAFileThatOpensAsATrace) {
  DesignDialog* dialog = Dialog();
  dialog->ResponseBox()->setCurrentIndex(0);
  dialog->OrderBox()->setValue(5);
  Type(dialog->CutoffBox(), QStringLiteral("1MHz"));
  const QString path = dir_.filePath(QStringLiteral("designed.kiv"));
  ASSERT_FALSE(dialog->SaveTo(path).has_value());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll().toStdString(), dialog->Preview().file_text);
  ASSERT_EQ(view_->TraceCount(), 1);
  EXPECT_TRUE(view_->Messages().isEmpty()) << view_->Messages().toStdString();
  // The trace is the file as the view reads it: its level at the cut-off is
  // the Butterworth 3.01 dB.
  const AnalysisTrace& trace = view_->Trace(0);
  ASSERT_FALSE(trace.sweep.empty());
  for (const auto& point : trace.sweep) {
    if (std::isfinite(point.level_db) && point.frequency_hz > 0) {
      EXPECT_NEAR(point.level_db, ButterworthLevel(point.frequency_hz, 1e6, 5), 1e-6);
    }
  }
}

}  // namespace
}  // namespace kiv
