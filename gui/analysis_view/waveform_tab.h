// The waveform tab: each trace's input and output over time, one panel
// each, scaled to the data, with a note that the response is periodic, and
// a cursor that follows the mouse and reads the sample nearest to it.
//
//   WaveformTab tab;
//   tab.SetTraces({&trace});   // traces without a waveform are skipped
//   tab.MoveCursor(2e-6);      // as if the mouse were at 2 µs
#pragma once

#include <QWidget>
#include <optional>
#include <vector>

#include "gui/analysis_view/analysis_trace.h"

class QCustomPlot;
class QCPAbstractItem;
class QLabel;
class QMouseEvent;

namespace kiv {

class WaveformTab : public QWidget {
  Q_OBJECT

 public:
  explicit WaveformTab(QWidget* parent = nullptr);
  void SetTraces(const std::vector<const AnalysisTrace*>& traces);
  void Fit();
  QCustomPlot* Plot() const { return plot_; }
  QString NoteText() const;  // the periodicity note and the traces' waveform notes

  void MoveCursor(double time_s);
  QString ReadoutText() const;  // the readout as plain text
  QString ReadoutHtml() const;  // as shown; empty while there is no cursor

 private:
  void OnMouseMove(QMouseEvent* event);
  void UpdateCursor();

  QCustomPlot* plot_;
  QLabel* note_;
  QLabel* trace_notes_;
  QLabel* readout_;
  std::vector<const AnalysisTrace*> traces_;  // shown, with a waveform
  std::vector<QCPAbstractItem*> cursor_items_;
  std::optional<double> cursor_s_;
};

}  // namespace kiv
