// The frequency tab: attenuation (or gain), phase and group delay stacked
// over one frequency axis, with a mouse cursor, two fixed cursors and the
// minimum and band-edge markers of each trace.
//
//   FrequencyTab tab;
//   tab.SetTraces({&trace1, &trace2});   // after every change of a trace
//   tab.SetLogarithmic(true);            // the caller re-sweeps on the new scale
//   tab.Fit();                           // Home, double-click
//
// Mouse: move = cursor readout (solved at the cursor's frequency; where one
// solve takes longer than the hover budget, as on a circuit whose numbering
// fills in, the mouse reads the nearest sweep point instead, so that moving
// it never waits, and says so), click =
// cursor A, Shift+click = cursor B, drag = pan, Ctrl+drag = zoom to the
// rectangle, wheel = zoom the frequency axis, Ctrl+wheel = zoom the value
// axis under the mouse, double-click = fit. A zoom that hides part of a
// curve says so in the corner of the plot.
#pragma once

#include <QWidget>
#include <array>
#include <chrono>
#include <optional>
#include <vector>

#include "gui/analysis_view/analysis_trace.h"
#include "tolerance/level_limits.h"

class QCustomPlot;
class QCPAxisRect;
class QCPRange;
class QCPGraph;
class QCPItemStraightLine;
class QCPItemText;
class QCPAbstractItem;
class QLabel;
class QMouseEvent;
class QWheelEvent;

namespace kiv {

class FrequencyTab : public QWidget {
  Q_OBJECT

 public:
  enum Panel { kLevel, kPhase, kDelay, kPanelCount };

  explicit FrequencyTab(QWidget* parent = nullptr);

  // The traces to draw, in legend order; keeps the zoom once the user has
  // zoomed, else fits.
  void SetTraces(const std::vector<const AnalysisTrace*>& traces);
  void SetLogarithmic(bool logarithmic);
  bool Logarithmic() const { return logarithmic_; }
  // Gain = −attenuation; its phase is −arg A.
  void SetShowGain(bool gain);
  void Fit();
  // Limits drawn as a mask over the level panel: the region each forbids.
  void SetLimits(const std::vector<LevelLimit>& limits);
  const std::vector<LevelLimit>& Limits() const { return limits_; }

  // The mouse cursor at a frequency, as if the mouse were there.
  void MoveCursor(double frequency_hz);
  // Fixed cursor 0 (A) or 1 (B); nullopt removes it.
  void SetFixedCursor(int which, std::optional<double> frequency_hz);
  // The readout marks the fixed cursor as stale (a newer entry for it was
  // refused) until it is set or removed.
  void MarkFixedCursorStale(int which);
  // The values last solved for the mouse cursor, one per visible trace (or
  // the nearest sweep points, when the mouse reads them).
  const std::vector<ResponsePoint>& CursorValues() const { return cursor_values_; }
  // How long a solve for the mouse may take before the mouse reads the
  // sweep instead (until the traces change). Clicks always solve.
  void SetHoverSolveBudget(std::chrono::milliseconds budget) { hover_solve_budget_ = budget; }
  QString ReadoutText() const;  // the readout panel as plain text
  QString MarkerText() const;   // minimum and band edges of each trace
  // Panels whose zoom hides part of a curve.
  std::vector<Panel> ClippedPanels() const;

  QCustomPlot* Plot() const { return plot_; }
  QCPAxisRect* Rect(Panel panel) const { return rects_[panel]; }
  // The "−3 dB at …" labels; a label with no room of its own is hidden.
  std::vector<QCPItemText*> EdgeLabels() const;
  // The readout as shown, for pictures that include it; empty while no
  // cursor is set.
  QString ReadoutHtml() const;

 signals:
  void MarkersChanged();
  // A fixed cursor was set (NaN: removed), by a click or SetFixedCursor.
  void FixedCursorMoved(int which, double frequency_hz);

 private slots:
  void OnMouseMove(QMouseEvent* event);
  void OnMousePress(QMouseEvent* event);
  void OnMouseRelease(QMouseEvent* event);
  void OnMouseWheel(QWheelEvent* event);
  void OnDoubleClick(QMouseEvent* event);

 private:
  void SyncFrequencyRange(const QCPRange& range);
  // Fit's ranges without its replot, for a caller that replots anyway.
  void FitRanges();
  void Rebuild();  // graphs and markers from traces_
  void UpdateAxisTitles();
  void UpdateCursorItems();  // lines and dots of the three cursors
  void UpdateReadout();
  void UpdateClipIndicators();
  void AddGapItems(const AnalysisTrace& trace);
  // Behind each trace's level curve, its Monte Carlo envelope: min–max
  // light, 5–95 % darker (graphs on the grid layer, after the curves, so
  // the curves keep their indexes).
  void AddToleranceBands();
  void AddLimitMask();
  void AddGhost(const AnalysisTrace& trace);
  void UpdateGapNote();
  std::optional<QCPRange> YMaxLevelRange(const std::optional<QCPRange>& data) const;
  // Puts each edge label where it covers no other label or marker, inside
  // the panel, once the layout knows the pixels; hides it where none is.
  void PlaceEdgeLabels();
  // Value-axis tick counts for the panels' heights, so labels never touch.
  void FitTickCounts();
  // The readout's height for this many table rows.
  int ReadoutHeight(int rows) const;
  double Sign() const { return show_gain_ ? -1.0 : 1.0; }
  // The value a panel plots for a point.
  double PanelValue(Panel panel, const ResponsePoint& point) const;
  std::vector<ResponsePoint> SolveAt(double frequency_hz) const;
  std::vector<ResponsePoint> NearestSweepPoints(double frequency_hz) const;
  void ReadCursor(double frequency_hz);

  QCustomPlot* plot_;
  QLabel* readout_;
  QWidget* readout_area_;  // the readout's reserved room below the plots
  std::array<QCPAxisRect*, kPanelCount> rects_{};
  std::array<QCPItemText*, kPanelCount> clip_notes_{};
  std::vector<const AnalysisTrace*> traces_;  // visible ones
  std::vector<LevelLimit> limits_;
  std::vector<QCPAbstractItem*> marker_items_;
  QCPItemText* gap_note_;  // in the level panel: where and why traces have no values
  QStringList gap_lines_;  // its lines, one a gap
  struct EdgeLabel {
    QCPItemText* text;
    bool left_first;  // the curve is flat on the marker's left
  };
  std::vector<EdgeLabel> edge_labels_;
  std::vector<QCPAbstractItem*> cursor_items_;
  bool logarithmic_ = true;
  bool show_gain_ = false;
  bool user_zoomed_ = false;  // a range was changed other than by Fit
  bool fitting_ = false;
  bool level_follows_y_max_ = false;  // the last fit gave the level panel the files' Y_max
  bool syncing_ = false;
  std::optional<double> cursor_hz_;
  std::chrono::milliseconds hover_solve_budget_{150};
  bool hover_solves_ = true;       // else the mouse reads the nearest sweep points
  bool cursor_off_sweep_ = false;  // cursor_values_ are sweep points
  std::array<std::optional<double>, 2> fixed_hz_;
  std::array<bool, 2> fixed_stale_{};
  std::vector<ResponsePoint> cursor_values_;
  std::array<std::vector<ResponsePoint>, 2> fixed_values_;
  QPoint press_position_;
};

}  // namespace kiv
