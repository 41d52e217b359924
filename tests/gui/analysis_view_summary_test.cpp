// The analysis view on a sweep far too coarse for its circuit: the traces'
// phase and the cursor's keep the dense reference's turn count, and the
// summary panel shows each trace's summary.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTranslator>
#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis/fast_solver.h"
#include "analysis/response_summary.h"
#include "analysis_view_fixture.h"
#include "gui/analysis_view/analysis_entry.h"
#include "gui/analysis_view/analysis_window.h"
#include "gui/analysis_view/frequency_tab.h"
#include "gui/analysis_view/si_units.h"
#include "gui/analysis_view/summary_panel.h"

namespace kiv {
namespace {

// A band-pass of Q 1000 around 1 MHz: its phase turns a whole turn within a
// few kHz, between two points of a 21-point sweep.
constexpr char kNarrowBandPass[] =
    "begin element\n"
    "R 50 1 2\n"
    "L 0.011252254476597001 2 3\n"
    "C 2.2511307368019144e-12 3 4\n"
    "C 4.5009017906388e-06 4 0\n"
    "L 5.627826842004786e-09 4 0\n"
    "R 50 4 0\n"
    "end\n"
    "begin freq\n"
    "  f_min 100000\n  f_max 10000000\n  Y_max 60\n  Y_memori 10\n"
    "  gain_hosei 6.02\n  output_node 4\n"
    "end\n";

// atan2 of A on a geometric grid 1e-5 apart, unwrapped the plain way.
struct DensePhase {
  std::vector<double> f, deg;
  double At(double frequency) const {
    std::size_t i = std::lower_bound(f.begin(), f.end(), frequency) - f.begin();
    i = std::min(i, f.size() - 1);
    if (i > 0 && frequency - f[i - 1] < f[i] - frequency) --i;
    return deg[i];
  }
};

DensePhase Dense(const CircuitModel& model) {
  DensePhase dense;
  for (double f = model.f_min; f <= model.f_max * (1 + 1e-9); f *= 1 + 1e-5) dense.f.push_back(f);
  std::vector<Complex> a(dense.f.size());
  MakeAttenuationBatch(model)(dense.f, a);
  double previous = NAN;
  for (const Complex& z : a) {
    double p = std::atan2(z.im, z.re) * 180 / M_PI;
    if (!std::isnan(previous)) p += 360 * std::round((previous - p) / 360);
    dense.deg.push_back(previous = p);
  }
  return dense;
}

class AnalysisViewSummaryTest : public AnalysisViewFixture {};

TEST_F(AnalysisViewSummaryTest, CoarseTracesAndCursorsKeepTheTurnCount) {
  view_->SetSweepPoints(21);
  view_->OpenFiles({Write(QStringLiteral("narrow.kiv"), kNarrowBandPass)});
  ASSERT_EQ(view_->TraceCount(), 1);
  const AnalysisTrace& trace = view_->Trace(0);
  ASSERT_EQ(trace.sweep.size(), 21u);
  const DensePhase dense = Dense(*trace.model);
  for (const ResponsePoint& p : trace.sweep) {
    EXPECT_NEAR(p.phase_deg, dense.At(p.frequency_hz), 90.0) << p.frequency_hz;
  }
  // The readout of a cursor inside the band, between two sweep points.
  const double f = 1.0004e6;
  view_->Frequency()->SetFixedCursor(0, f);
  const ResponsePoint at = ComputeResponseAt(*trace.model, f, NearestSweepPoint(trace.sweep, f));
  EXPECT_NEAR(at.phase_deg, dense.At(f), 90.0);
  const QString readout = view_->Frequency()->ReadoutText();
  EXPECT_TRUE(readout.contains(QString::number(at.phase_deg, 'f', 2))) << readout.toStdString();
}

TEST_F(AnalysisViewSummaryTest, ThePanelShowsEachTracesSummary) {
  view_->SetSweepPoints(21);
  view_->OpenFiles({Write(QStringLiteral("narrow.kiv"), kNarrowBandPass)});
  ASSERT_EQ(view_->TraceCount(), 1);
  const AnalysisTrace& trace = view_->Trace(0);
  // The same summary the command line gives for the same sweep.
  const ResponseSummary expected = SummarizeResponse(*trace.model, trace.sweep);
  EXPECT_EQ(trace.summary.band.pass_low_hz, expected.band.pass_low_hz);
  EXPECT_EQ(trace.summary.delay_peak_s, expected.delay_peak_s);
  EXPECT_NEAR(trace.summary.bandwidth_hz, 1e3, 10.0);
  auto* panel = view_->findChild<SummaryPanel*>();
  ASSERT_NE(panel, nullptr);
  const QString text = panel->Text();
  EXPECT_TRUE(text.contains(QStringLiteral("narrow.kiv"))) << text.toStdString();
  EXPECT_TRUE(text.contains(FormatSi(expected.band.pass_low_hz, QStringLiteral("Hz"), 6)))
      << text.toStdString();
  EXPECT_TRUE(text.contains(FormatSi(expected.delay_peak_s, QStringLiteral("s"), 4)))
      << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("incomplete"))) << text.toStdString();
  view_->RemoveTrace(0);
  EXPECT_TRUE(panel->Text().isEmpty());
}

TEST(AnalysisViewSummaryTranslationTest, ThePanelSpeaksJapanese) {
  QTranslator translator;
  ASSERT_TRUE(LoadViewTranslation(translator, QLocale(QLocale::Japanese, QLocale::Japan)));
  EXPECT_EQ(translator.translate("kiv::SummaryPanel", "Summary"), QString::fromUtf8("概要"));
  EXPECT_EQ(translator.translate("kiv::SummaryPanel", "  pass band %1 to %2"),
            QString::fromUtf8("  通過域 %1 ～ %2"));
  EXPECT_FALSE(
      translator.translate("kiv::FrequencyTab", " (the list may be incomplete)").isEmpty());
}

}  // namespace
}  // namespace kiv
