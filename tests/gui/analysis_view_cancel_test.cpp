// The analysis view's long computations, offscreen and in process: a
// circuit whose numbering fills in computes behind the progress dialog, and
// the dialog's Cancel, Esc and closing the view stop it with every trace as
// it was; a quick file shows no dialog.
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <functional>
#include <vector>

#include "gui/analysis_view/analysis_window.h"
#include "gui/analysis_view/frequency_tab.h"

#include "analysis_view_fixture.h"

namespace kiv {
namespace {

const QString BUTTERWORTH = QStringLiteral(KIV_EXAMPLES_DIR "/butterworth7.kiv");
const QString LOWPASS = QStringLiteral(KIV_EXAMPLES_DIR "/lowpass.kiv");
const QString CANCELLED = QStringLiteral("The computation was cancelled");

// A star of inductors around node 2, numbered so that every row fills in:
// its sweep takes many seconds here, and the forecast says so at once.
QByteArray LongCircuit(int leaves = 500) {
  QByteArray text = "begin element\nR 50 1 2\nC 1e-9 2 0\n";
  for (int leaf = 3; leaf < 3 + leaves; ++leaf) {
    text += QStringLiteral("L %1 2 %2\n").arg(1e-6 * leaf).arg(leaf).toUtf8();
  }
  text += QStringLiteral("R 75 %1 0\nend\nbegin freq\nf_min 1e3\nf_max 1e7\noutput_node %1\nend\n")
              .arg(2 + leaves)
              .toUtf8();
  return text;
}

bool SameBits(const std::vector<ResponsePoint>& a, const std::vector<ResponsePoint>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double x[] = {a[i].attenuation.re, a[i].attenuation.im, a[i].group_delay_s};
    const double y[] = {b[i].attenuation.re, b[i].attenuation.im, b[i].group_delay_s};
    if (std::memcmp(x, y, sizeof x) != 0) return false;
  }
  return true;
}

// Counts the dialogs shown anywhere in the application while it lives.
class DialogShowCounter : public QObject {
 public:
  DialogShowCounter() { qApp->installEventFilter(this); }
  ~DialogShowCounter() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && qobject_cast<QDialog*>(watched) != nullptr) ++shown;
    return false;
  }
  int shown = 0;
};

// Esc as a user presses it over the view: the view is the active window
// (as under a desktop without a window manager, or after a click on it),
// and the key meets the view's own Esc shortcut first.
void PressEscOver(AnalysisWindow* view) {
  QApplication::setActiveWindow(view);
  QTest::keyClick(view->windowHandle(), Qt::Key_Escape);
}

// Calls act(dialog) once the view's progress dialog is up; the view's call
// that computes is running then, inside its own event loop.
void WhenProgressShown(AnalysisWindow* view, std::function<void(QDialog*)> act) {
  auto* timer = new QTimer(qApp);
  QObject::connect(timer, &QTimer::timeout, timer, [=] {
    QDialog* dialog = view->RunningProgress();
    if (dialog == nullptr || !dialog->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    act(dialog);
  });
  timer->start(10);
}

void PressCancel(QDialog* dialog) {
  for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
    QTest::mouseClick(button, Qt::LeftButton);
  }
}

class AnalysisViewCancelTest : public AnalysisViewFixture {};

TEST_F(AnalysisViewCancelTest, AQuickFileOpensWithoutADialog) {
#if defined(__SANITIZE_ADDRESS__)
  // Instrumented, the sweep and its refinement take several times the
  // dialog's delay on a loaded machine: whether it shows is then timing.
  GTEST_SKIP() << "timing of an uninstrumented build";
#endif
  DialogShowCounter dialogs;
  view_->OpenFiles(QStringList{BUTTERWORTH, LOWPASS});
  EXPECT_EQ(view_->TraceCount(), 2);
  EXPECT_EQ(dialogs.shown, 0);
  EXPECT_FALSE(view_->Messages().contains(CANCELLED));
}

TEST_F(AnalysisViewCancelTest, CancellingAnOpenAddsNothingAndTheViewGoesOn) {
  view_->OpenFiles(QStringList{BUTTERWORTH});
  ASSERT_EQ(view_->TraceCount(), 1);
  const std::vector<ResponsePoint> before = view_->Trace(0).sweep;
  const QString star = Write(QStringLiteral("star.kiv"), LongCircuit());

  const struct {
    const char* how;
    std::function<void(QDialog*)> cancel;
  } cases[] = {
      {"Cancel button", PressCancel},
      {"Esc over the view", [this](QDialog*) { PressEscOver(view_); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    bool shown = false;
    WhenProgressShown(view_, [&](QDialog* dialog) {
      shown = true;
      c.cancel(dialog);
    });
    view_->OpenFiles(QStringList{star});
    ASSERT_TRUE(shown) << "the long file showed no dialog";
    EXPECT_EQ(view_->RunningProgress(), nullptr);
    ASSERT_EQ(view_->TraceCount(), 1);
    EXPECT_EQ(view_->Trace(0).Name(), QStringLiteral("butterworth7.kiv"));
    EXPECT_TRUE(SameBits(view_->Trace(0).sweep, before));
    EXPECT_TRUE(view_->Messages().contains(CANCELLED)) << view_->Messages().toStdString();
  }

  // The view takes its input again.
  view_->OpenFiles(QStringList{LOWPASS});
  EXPECT_EQ(view_->TraceCount(), 2);
  QSpinBox* points = view_->findChild<QSpinBox*>();
  ASSERT_NE(points, nullptr);
  QTest::keyClick(points, Qt::Key_Up);  // 1001 -> 1002 points
  EXPECT_EQ(view_->Trace(0).sweep.size(), 1002u);
}

TEST_F(AnalysisViewCancelTest, ACancelledReloadKeepsTheTraceAndItsZoom) {
  QFile source(BUTTERWORTH);
  ASSERT_TRUE(source.open(QIODevice::ReadOnly));
  const QString path = Write(QStringLiteral("filter.kiv"), source.readAll());
  view_->OpenFiles(QStringList{path});
  ASSERT_EQ(view_->TraceCount(), 1);
  const std::vector<ResponsePoint> before = view_->Trace(0).sweep;
  QCPAxis* frequency = view_->Frequency()->Rect(FrequencyTab::kLevel)->axis(QCPAxis::atBottom);
  frequency->setRange(2e5, 3e5);  // as a user's zoom

  Write(QStringLiteral("filter.kiv"), LongCircuit());
  WhenProgressShown(view_, [this](QDialog*) { PressEscOver(view_); });
  view_->ReloadAll();
  ASSERT_EQ(view_->TraceCount(), 1);
  EXPECT_TRUE(SameBits(view_->Trace(0).sweep, before));
  EXPECT_EQ(frequency->range(), QCPRange(2e5, 3e5));
  EXPECT_TRUE(view_->Messages().contains(CANCELLED)) << view_->Messages().toStdString();
}

TEST_F(AnalysisViewCancelTest, ACancelledPointCountGoesBackToTheCountItHad) {
  // Two points make even the long circuit quick to open; a full sweep of it
  // is long again.
  QSpinBox* points = view_->findChild<QSpinBox*>();
  ASSERT_NE(points, nullptr);
  view_->SetSweepPoints(2);
  view_->OpenFiles(QStringList{Write(QStringLiteral("star.kiv"), LongCircuit(300))});
  ASSERT_EQ(view_->TraceCount(), 1);
  const std::vector<ResponsePoint> before = view_->Trace(0).sweep;
  ASSERT_EQ(before.size(), 2u);

  bool shown = false;
  WhenProgressShown(view_, [&](QDialog* dialog) {
    shown = true;
    PressCancel(dialog);
  });
  view_->SetSweepPoints(1001);
  ASSERT_TRUE(shown);
  EXPECT_EQ(points->value(), 2);
  EXPECT_TRUE(SameBits(view_->Trace(0).sweep, before));
  EXPECT_TRUE(view_->Messages().contains(CANCELLED)) << view_->Messages().toStdString();
}

TEST_F(AnalysisViewCancelTest, ClosingTheViewStopsTheComputationAndThenCloses) {
  const QString star = Write(QStringLiteral("star.kiv"), LongCircuit());
  WhenProgressShown(view_, [this](QDialog*) { view_->close(); });
  view_->OpenFiles(QStringList{star});
  ASSERT_FALSE(view_.isNull());  // deleted once back in the event loop
  EXPECT_EQ(view_->TraceCount(), 0);
  EXPECT_FALSE(view_->isVisible());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(view_.isNull());
}

}  // namespace
}  // namespace kiv
