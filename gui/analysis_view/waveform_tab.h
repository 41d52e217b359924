// The waveform tab: each trace's input and output over time, one panel
// each, scaled to the data, with a note that the response is periodic.
//
//   WaveformTab tab;
//   tab.SetTraces({&trace});   // traces without a waveform are skipped
#pragma once

#include <QWidget>
#include <vector>

#include "gui/analysis_view/analysis_trace.h"

class QCustomPlot;
class QLabel;

namespace kiv {

class WaveformTab : public QWidget {
  Q_OBJECT

 public:
  explicit WaveformTab(QWidget* parent = nullptr);
  void SetTraces(const std::vector<const AnalysisTrace*>& traces);
  void Fit();
  QCustomPlot* Plot() const { return plot_; }
  QString NoteText() const;  // the periodicity note and the traces' waveform notes

 private:
  QCustomPlot* plot_;
  QLabel* note_;
  QLabel* trace_notes_;
};

}  // namespace kiv
