// Tuning: nudge one element of a trace and watch the response move.
//
//   auto* tuning = new TuningPanel(parent);
//   tuning->SetTraces(traces, points, scale);   // after every change of the traces
//   tuning->SetCursorFrequency(f);              // cursor A: the sensitivities' frequency
//   connect(tuning, &TuningPanel::TraceRetuned, window, &Window::Refresh);
//
// The list holds the chosen trace's elements (C3 is the third capacitor)
// with each one's sensitivity at cursor A (element_sensitivity.h). The
// selected element's value follows the slider and the spin box, both
// logarithmic in 1 % steps within ±50 % of the file's value, or a typed
// value in that range. Each change re-solves the trace at once, in place
// in its model; the file's response stays behind it as a faint ghost.
// Changes go on an undo stack (a slider drag is one step); undo puts the
// value back bit for bit and solves again. The band edges, the summary, the
// waveform and the sensitivities follow a quarter of a second after the last
// change. Save as… writes the file's text with the tuned values replaced
// (tuned_file_text.h) through the shared writer; the original is replaced
// only when the user says so, and then atomically. A trace reloaded from its
// file ends its tuning.
#pragma once

#include <QAbstractSpinBox>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "analysis/circuit_structure.h"
#include "analysis/frequency_response.h"
#include "gui/analysis_view/analysis_trace.h"

class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QTableWidget;
class QUndoStack;

namespace kiv {

// An element's value with SI prefixes ("15.92 µH"), holding the double
// itself (a QDoubleSpinBox would round it to its decimals). Up and down
// multiply by TuningPanel::STEP_FACTOR; a typed value is read as the
// view's other fields read them (si_quantity.h).
class ValueSpinBox : public QAbstractSpinBox {
 public:
  explicit ValueSpinBox(QWidget* parent = nullptr);
  void SetUnit(const QString& unit) { unit_ = unit; }
  void SetRange(double lowest, double highest);
  void SetValue(double value);  // shows it; calls no handler
  double Value() const { return value_; }
  void Clear();
  // Called with each value the user steps to or types within the range.
  std::function<void(double)> on_edited;
  void stepBy(int steps) override;
  QValidator::State validate(QString& input, int& pos) const override;

 protected:
  StepEnabled stepEnabled() const override;

 private:
  void Commit();  // the typed text, when editing finishes
  double value_ = 0.0;
  double lowest_ = 0.0, highest_ = 0.0;
  QString unit_;
};

class TuningPanel : public QWidget {
  Q_OBJECT

 public:
  // Steps of 1 % on a logarithmic scale: value = file value * 1.01^step.
  static constexpr double STEP_FACTOR = 1.01;
  static constexpr double LOWEST_FACTOR = 0.5;   // -50 %
  static constexpr double HIGHEST_FACTOR = 1.5;  // +50 %

  explicit TuningPanel(QWidget* parent = nullptr);
  ~TuningPanel() override;

  // The view's traces; a tuned trace not among them any more (removed or
  // reloaded) loses its tuning, and the undo stack is cleared. points and scale are the
  // sweep's, for the re-solves.
  void SetTraces(const std::vector<AnalysisTrace*>& traces, int points, SweepScale scale);
  // Cursor A's frequency (NaN: none).
  void SetCursorFrequency(double frequency_hz);

  // The tuned file for the chosen trace, written to path (bytes as Qt gives
  // them). The trace's own file is refused unless replace_original. Returns
  // an error text on failure.
  std::optional<QString> SaveTunedAs(const QString& path, bool replace_original = false);

  // Sets the selected element's value as the controls do, as one undo step.
  void SetElementValue(int element, double value);

  AnalysisTrace* CurrentTrace() const;
  QComboBox* TraceBox() const { return trace_box_; }
  QTableWidget* ElementTable() const { return table_; }
  QSlider* Slider() const { return slider_; }
  ValueSpinBox* ValueBox() const { return value_box_; }
  QUndoStack* UndoStack() const { return undo_; }

 signals:
  // A trace's values changed and were solved: the plots must be redrawn.
  void TraceRetuned();

 private:
  class ValueCommand;
  struct Session {
    const CircuitModel* model;        // the trace's model when tuning began
    std::vector<double> file_values;  // [element] as read from the file
    TraceSweep file_sweep;            // the response of the file's values
    // The trace's analysis of the file's values, and one with a part per
    // element (null where the solver answers NaN) that takes tuned values.
    std::shared_ptr<CircuitStructure> file_structure;
    std::shared_ptr<const SparseStructure> by_element;
  };

  void OnTraceChosen();
  void OnElementSelected();
  void OnSliderMoved(int step);
  void OnSaveAs();
  // Puts the value into the trace's model and solves the trace again.
  void Apply(AnalysisTrace* trace, int element, double value);
  // The analysis for the model's tuned values: the session's by-element one
  // with them written in (the bits of a fresh analysis).
  static std::shared_ptr<CircuitStructure> TunedStructure(const CircuitModel& model,
                                                          const Session& session);
  // Band edges, summary, waveform and sensitivities of the traces tuned
  // since the last time.
  void Settle();
  void FillTable();
  void UpdateSensitivities();
  // UpdateSensitivities unless the table is current or a live change is waiting.
  void RefreshSensitivities();
  void ShowValue(const AnalysisTrace& trace, int element);  // one value cell
  void SyncControls();
  int SelectedElement() const;
  double FileValue(const AnalysisTrace* trace, int element) const;

  std::vector<AnalysisTrace*> traces_;
  std::set<const AnalysisTrace*> waiting_;  // tuned since their edges and waveform
  QTimer settle_timer_;
  std::map<const AnalysisTrace*, Session> sessions_;  // traces with a change
  int points_ = 1001;
  SweepScale scale_ = SweepScale::kLogarithmic;
  double cursor_hz_;
  long long values_changed_ = 0;  // counts the values applied
  // What the sensitivity columns were computed for.
  struct Shown {
    const AnalysisTrace* trace = nullptr;
    const CircuitModel* model = nullptr;
    double cursor_hz = 0.0;
    long long values_changed = -1;
  } shown_;
  bool syncing_ = false;
  bool dragging_ = false;  // slider held: its moves merge into one undo step
  int drag_ = 0;           // counts the slider's drags
  QComboBox* trace_box_;
  QTableWidget* table_;
  QLabel* note_;
  QSlider* slider_;
  ValueSpinBox* value_box_;
  QLabel* change_;
  QPushButton* save_;
  QUndoStack* undo_;
};

}  // namespace kiv
