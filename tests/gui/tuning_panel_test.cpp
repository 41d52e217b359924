// Tuning in the analysis view: a slider step changes one element and solves
// the trace again, undo gives the file's bits back, Save as writes a file
// that reads back to the tuned values and never the original unasked.
#include "gui/analysis_view/tuning_panel.h"

#include <QComboBox>
#include <QDockWidget>
#include <QFile>
#include <QSlider>
#include <QTableWidget>
#include <QUndoStack>
#include <cmath>
#include <cstring>

#include "analysis/element_sensitivity.h"
#include "analysis/fast_solver.h"
#include "analysis/frequency_response.h"
#include "analysis/response_summary.h"
#include "analysis/spectral_transform.h"
#include "analysis_view_fixture.h"
#include "gui/analysis_view/frequency_tab.h"
#include "gui/analysis_view/si_units.h"
#include "model/circuit_reader.h"
#include "model/new_circuit_model.h"

namespace kiv {
namespace {

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool SameSweep(const std::vector<ResponsePoint>& a, const std::vector<ResponsePoint>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!SameBits(a[i].level_db, b[i].level_db) || !SameBits(a[i].phase_deg, b[i].phase_deg) ||
        !SameBits(a[i].group_delay_s, b[i].group_delay_s)) {
      return false;
    }
  }
  return true;
}

bool SameEdges(const BandEdges& a, const BandEdges& b) {
  if (a.found != b.found || a.complete != b.complete || a.edges_hz.size() != b.edges_hz.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.edges_hz.size(); ++i) {
    if (!SameBits(a.edges_hz[i], b.edges_hz[i])) return false;
  }
  return SameBits(a.minimum_hz, b.minimum_hz) && SameBits(a.minimum_db, b.minimum_db) &&
         SameBits(a.pass_low_hz, b.pass_low_hz) && SameBits(a.pass_high_hz, b.pass_high_hz);
}

enum Column { kName, kValue, kLevel, kPhase, kDelay };

class TuningPanelTest : public AnalysisViewFixture {
 protected:
  void SetUp() override {
    AnalysisViewFixture::SetUp();
    QFile example(QStringLiteral(KIV_EXAMPLES_DIR "/butterworth7.kiv"));
    ASSERT_TRUE(example.open(QIODevice::ReadOnly));
    original_ = example.readAll();
    path_ = Write("b7.kiv", original_);
    view_->OpenFiles(QStringList{path_});
    ASSERT_EQ(view_->TraceCount(), 1);
    view_->TuningDock()->show();
    tuning_ = view_->Tuning();
    ASSERT_EQ(tuning_->ElementTable()->rowCount(), 9);
    trace_ = tuning_->CurrentTrace();
    ASSERT_NE(trace_, nullptr);
    file_values_.assign(trace_->model->element_value.begin(),
                        trace_->model->element_value.begin() + 9);
    file_sweep_ = trace_->sweep;
  }

  // The file read again with one value changed.
  CircuitModelPtr Tuned(int element, double value) {
    auto tuned = NewCircuitModel();
    EXPECT_EQ(ReadCircuitBytes(original_.toStdString(), *tuned).status, ReadStatus::kRead);
    tuned->element_value[element] = value;
    return tuned;
  }

  void SelectAndStep(int element, int steps) {
    tuning_->ElementTable()->selectRow(element);
    tuning_->Slider()->setValue(tuning_->Slider()->value() + steps);
  }

  QByteArray original_;
  QString path_;
  TuningPanel* tuning_ = nullptr;
  AnalysisTrace* trace_ = nullptr;
  std::vector<double> file_values_;
  std::vector<ResponsePoint> file_sweep_;
};

TEST_F(TuningPanelTest, ASliderStepChangesOneElementAndSolvesTheTraceAgain) {
  SelectAndStep(4, 1);  // L2, the middle inductor
  for (int e = 0; e < 9; ++e) {
    SCOPED_TRACE(e);
    const double expected = e == 4 ? file_values_[4] * TuningPanel::STEP_FACTOR : file_values_[e];
    EXPECT_TRUE(SameBits(trace_->model->element_value[e], expected));
  }
  // The trace is the exact response of the tuned circuit, the file's behind it.
  auto tuned = NewCircuitModel();
  ASSERT_EQ(ReadCircuitBytes(original_.toStdString(), *tuned).status, ReadStatus::kRead);
  tuned->element_value[4] = file_values_[4] * TuningPanel::STEP_FACTOR;
  std::vector<double> f;
  for (const ResponsePoint& p : trace_->sweep) f.push_back(p.frequency_hz);
  EXPECT_TRUE(SameSweep(trace_->sweep, ComputeFrequencyResponse(*tuned, f)));
  EXPECT_FALSE(SameSweep(trace_->sweep, file_sweep_));
  EXPECT_TRUE(SameSweep(trace_->ghost, file_sweep_));
}

// A new sweep of a tuned trace (other points, the other scale) solves the
// tuned values, not the file's that the trace was first analysed with.
TEST_F(TuningPanelTest, ASweepAfterTuningSolvesTheTunedValues) {
  SelectAndStep(4, 9);  // L2, whose value no other element shares
  view_->SetSweepPoints(301);
  ASSERT_EQ(trace_->sweep.size(), 301u);
  auto tuned = NewCircuitModel();
  ASSERT_EQ(ReadCircuitBytes(original_.toStdString(), *tuned).status, ReadStatus::kRead);
  tuned->element_value[4] = trace_->model->element_value[4];
  std::vector<double> f;
  for (const ResponsePoint& p : trace_->sweep) f.push_back(p.frequency_hz);
  EXPECT_TRUE(SameSweep(trace_->sweep, ComputeFrequencyResponse(*tuned, f)));
}

TEST_F(TuningPanelTest, UndoRestoresTheBitsAndRedoTheTunedValue) {
  SelectAndStep(3, -7);  // C2 seven steps down, then C3: two undo steps
  SelectAndStep(6, 3);
  const double c2 = trace_->model->element_value[3];
  const std::vector<ResponsePoint> tuned = trace_->sweep;
  QUndoStack* undo = tuning_->UndoStack();
  while (undo->canUndo()) undo->undo();
  for (int e = 0; e < 9; ++e)
    EXPECT_TRUE(SameBits(trace_->model->element_value[e], file_values_[e]));
  EXPECT_TRUE(SameSweep(trace_->sweep, file_sweep_));
  EXPECT_TRUE(trace_->ghost.empty());
  while (undo->canRedo()) undo->redo();
  EXPECT_TRUE(SameBits(trace_->model->element_value[3], c2));
  EXPECT_TRUE(SameSweep(trace_->sweep, tuned));
}

TEST_F(TuningPanelTest, SaveAsWritesAFileThatReadsBackToTheTunedValues) {
  SelectAndStep(1, 5);
  tuning_->SetElementValue(2, 1.0e-5);  // L1 typed
  const QString saved = dir_.filePath("b7-tuned.kiv");
  ASSERT_EQ(tuning_->SaveTunedAs(saved), std::nullopt);
  QFile file(saved);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  auto model = NewCircuitModel();
  ASSERT_EQ(ReadCircuitBytes(file.readAll().toStdString(), *model).status, ReadStatus::kRead);
  ASSERT_EQ(model->element_count, 9);
  for (int e = 0; e < 9; ++e) {
    EXPECT_TRUE(SameBits(model->element_value[e], trace_->model->element_value[e])) << e;
  }
  EXPECT_TRUE(SameBits(model->element_value[2], 1.0e-5));

  // The original only when asked, and then it holds the tuned values.
  EXPECT_NE(tuning_->SaveTunedAs(path_), std::nullopt);
  QFile unchanged(path_);
  ASSERT_TRUE(unchanged.open(QIODevice::ReadOnly));
  EXPECT_EQ(unchanged.readAll(), original_);
  unchanged.close();
  ASSERT_EQ(tuning_->SaveTunedAs(path_, true), std::nullopt);
  ASSERT_TRUE(unchanged.open(QIODevice::ReadOnly));
  auto replaced = NewCircuitModel();
  ASSERT_EQ(ReadCircuitBytes(unchanged.readAll().toStdString(), *replaced).status,
            ReadStatus::kRead);
  EXPECT_TRUE(SameBits(replaced->element_value[2], 1.0e-5));
}

TEST_F(TuningPanelTest, TheListShowsEachElementsSensitivityAtCursorA) {
  EXPECT_EQ(tuning_->ElementTable()->item(4, 0)->text(), "L2");
  view_->Frequency()->SetFixedCursor(0, 1e6);
  // L2 moves the level most at the cut-off: 13.5 dB per unit change (kiv sensitivity).
  EXPECT_TRUE(tuning_->ElementTable()->item(4, 2)->text().startsWith("13.5"))
      << tuning_->ElementTable()->item(4, 2)->text().toStdString();
}

}  // namespace
}  // namespace kiv

namespace kiv {
namespace {

// A step shows the value and the response at once; the band edges, the
// summary and the sensitivities follow once the value rests, as a fresh
// solve of the tuned circuit gives them; back at the file's value, the
// file's own.
TEST_F(TuningPanelTest, TheEdgesSummaryAndSensitivitiesFollowOnceTheValueRests) {
  constexpr double kCursorHz = 1e6;
  view_->Frequency()->SetFixedCursor(0, kCursorHz);
  QTableWidget* table = tuning_->ElementTable();
  const BandEdges file_edges = trace_->edges;
  const ResponseSummary file_summary = trace_->summary;
  ASSERT_TRUE(file_edges.found);
  const QString file_level = table->item(4, kLevel)->text();

  SelectAndStep(4, 9);  // L2
  const double value = trace_->model->element_value[4];
  EXPECT_EQ(table->item(4, kValue)->text(), FormatSi(value, QStringLiteral("H"), 6));
  EXPECT_TRUE(table->item(4, kValue)->font().bold());
  EXPECT_FALSE(trace_->edges.found);  // not yet
  ASSERT_TRUE(QTest::qWaitFor([&] { return trace_->edges.found; }, 5000));

  const CircuitModelPtr tuned = Tuned(4, value);
  std::vector<double> f;
  for (const ResponsePoint& p : trace_->sweep) f.push_back(p.frequency_hz);
  const std::vector<ResponsePoint> sweep = ComputeFrequencyResponse(*tuned, f);
  const ResponseSummary summary = SummarizeResponse(*tuned, sweep);
  EXPECT_TRUE(SameSweep(trace_->sweep, sweep));
  EXPECT_TRUE(SameEdges(trace_->edges, summary.band));
  EXPECT_TRUE(SameEdges(trace_->summary.band, summary.band));
  EXPECT_TRUE(SameBits(trace_->summary.ripple_db, summary.ripple_db));
  EXPECT_TRUE(SameBits(trace_->summary.delay_peak_s, summary.delay_peak_s));
  EXPECT_FALSE(SameEdges(summary.band, file_edges));
  const std::vector<ElementSensitivity> rows = SensitivitySolver(*tuned)(kCursorHz);
  for (int e = 0; e < 9; ++e) {
    SCOPED_TRACE(e);
    EXPECT_EQ(table->item(e, kLevel)->text(), FormatSi(rows[e].level_db, QStringLiteral("dB"), 3));
    EXPECT_EQ(table->item(e, kPhase)->text(), FormatSi(rows[e].phase_deg, QStringLiteral("°"), 3));
    EXPECT_EQ(table->item(e, kDelay)->text(),
              FormatSi(rows[e].group_delay_s, QStringLiteral("s"), 3));
  }
  EXPECT_NE(table->item(4, kLevel)->text(), file_level);

  tuning_->Slider()->setValue(0);
  EXPECT_TRUE(SameSweep(trace_->sweep, file_sweep_));
  EXPECT_TRUE(trace_->ghost.empty());
  EXPECT_FALSE(table->item(4, kValue)->font().bold());
  ASSERT_TRUE(QTest::qWaitFor([&] { return trace_->edges.found; }, 5000));
  EXPECT_TRUE(SameEdges(trace_->edges, file_edges));
  EXPECT_TRUE(SameBits(trace_->summary.ripple_db, file_summary.ripple_db));
  EXPECT_TRUE(SameBits(trace_->summary.delay_peak_s, file_summary.delay_peak_s));
  EXPECT_EQ(table->item(4, kLevel)->text(), file_level);
}

// The waveform of a tuned trace, once the value rests, is the tuned
// circuit's.
TEST_F(TuningPanelTest, TheWaveformFollowsWithTheTunedValues) {
  QFile example(QStringLiteral(KIV_EXAMPLES_DIR "/square_wave.kiv"));
  ASSERT_TRUE(example.open(QIODevice::ReadOnly));
  original_ = example.readAll();
  view_->OpenFiles(QStringList{Write("square.kiv", original_)});
  ASSERT_EQ(view_->TraceCount(), 2);
  tuning_->TraceBox()->setCurrentIndex(1);
  AnalysisTrace* trace = tuning_->CurrentTrace();
  ASSERT_TRUE(trace->has_waveform);
  const std::vector<double> file_output = trace->output;

  SelectAndStep(4, -12);  // L2
  ASSERT_TRUE(QTest::qWaitFor([&] { return trace->edges.found; }, 5000));
  const CircuitModelPtr tuned = Tuned(4, trace->model->element_value[4]);
  RunSpectralTransform(*tuned, MakeAttenuationBatch(*tuned));
  ASSERT_EQ(trace->output.size(), static_cast<std::size_t>(tuned->sample_count));
  bool same = true, moved = false;
  for (int i = 0; i < tuned->sample_count; ++i) {
    same = same && SameBits(trace->output[i], tuned->output_wave[i].re);
    moved = moved || !SameBits(trace->output[i], file_output[i]);
  }
  EXPECT_TRUE(same);
  EXPECT_TRUE(moved);
}

}  // namespace
}  // namespace kiv
