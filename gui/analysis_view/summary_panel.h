// The side panel that sums up each trace's frequency response: pass band,
// centre, bandwidth, Q, ripple, minimum and the group delay's peak
// (analysis/response_summary.h), as `kiv freq --summary` gives them.
//
//   auto* summary = new SummaryPanel(parent);
//   summary->ShowTraces(traces);   // after every new sweep
#pragma once

#include <QGroupBox>
#include <vector>

class QLabel;

namespace kiv {

struct AnalysisTrace;

class SummaryPanel : public QGroupBox {
  Q_OBJECT

 public:
  explicit SummaryPanel(QWidget* parent = nullptr);
  void ShowTraces(const std::vector<const AnalysisTrace*>& traces);
  QString Text() const;  // what the panel shows, as plain text

 private:
  QLabel* text_;
};

// The lines of one trace's summary.
QString TraceSummaryText(const AnalysisTrace& trace);

}  // namespace kiv
