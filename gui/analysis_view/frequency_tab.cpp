#include "gui/analysis_view/frequency_tab.h"

#include <qcustomplot.h>

#include <QLabel>
#include <QMouseEvent>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "gui/analysis_view/legend_row.h"
#include "gui/analysis_view/si_units.h"

namespace kiv {
namespace {

constexpr double WHEEL_ZOOM_FACTOR = 0.85;
constexpr double FIT_MARGIN = 0.05;  // of the data's span, above and below
constexpr int CLICK_SLOP = 4;        // pixels a click may move and still be one
const QColor CURSOR_COLOR(90, 90, 90);
const QColor FIXED_CURSOR_COLORS[2] = {QColor(200, 30, 30), QColor(30, 30, 200)};
const char* const FIXED_CURSOR_NAMES[2] = {"A", "B"};

QCPAxis* FrequencyAxis(QCPAxisRect* rect) { return rect->axis(QCPAxis::atBottom); }
QCPAxis* ValueAxis(QCPAxisRect* rect) { return rect->axis(QCPAxis::atLeft); }

// The range the visible graphs of a rect take within the frequency range.
std::optional<QCPRange> DataRange(QCPAxisRect* rect, const QCPRange& frequencies) {
  std::optional<QCPRange> total;
  for (QCPGraph* graph : rect->graphs()) {
    if (!graph->visible()) continue;
    bool found = false;
    const QCPRange range = graph->getValueRange(found, QCP::sdBoth, frequencies);
    if (!found) continue;
    total = total
                ? QCPRange(std::min(total->lower, range.lower), std::max(total->upper, range.upper))
                : range;
  }
  return total;
}

QString Level(double db) { return QString::number(db, 'f', 3) + QStringLiteral(" dB"); }
QString Phase(double deg) { return QString::number(deg, 'f', 2) + QStringLiteral("°"); }
QString Delay(double s) { return FormatSi(s, QStringLiteral("s"), 5); }
QString Frequency(double hz) { return FormatSi(hz, QStringLiteral("Hz"), 6); }

}  // namespace

FrequencyTab::FrequencyTab(QWidget* parent) : QWidget(parent) {
  plot_ = new QCustomPlot(this);
  plot_->setAntialiasedElements(QCP::aeAll);
  plot_->setNoAntialiasingOnDrag(true);
  plot_->setMinimumSize(300, 300);
  readout_ = new QLabel(this);
  readout_->setTextFormat(Qt::RichText);
  readout_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  readout_->setWordWrap(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(plot_, 1);
  layout->addWidget(readout_);

  auto* group = new QCPMarginGroup(plot_);
  rects_[kLevel] = plot_->axisRect();
  MoveLegendToTopRow(plot_);
  for (int panel = kPhase; panel < kPanelCount; ++panel) {
    rects_[panel] = new QCPAxisRect(plot_);
    plot_->plotLayout()->addElement(panel + 1, 0, rects_[panel]);
  }
  plot_->plotLayout()->setRowSpacing(2);
  for (int panel = 0; panel < kPanelCount; ++panel) {
    QCPAxisRect* rect = rects_[panel];
    rect->setMarginGroup(QCP::msLeft | QCP::msRight, group);
    rect->setRangeDrag(Qt::Horizontal | Qt::Vertical);
    rect->setRangeZoom(Qt::Horizontal);
    rect->setRangeZoomFactor(WHEEL_ZOOM_FACTOR);
    FrequencyAxis(rect)->grid()->setSubGridVisible(true);
    FrequencyAxis(rect)->setTickLabels(panel == kDelay);
    connect(FrequencyAxis(rect), QOverload<const QCPRange&>::of(&QCPAxis::rangeChanged), this,
            &FrequencyTab::SyncFrequencyRange);
    connect(ValueAxis(rect), QOverload<const QCPRange&>::of(&QCPAxis::rangeChanged), this, [this] {
      if (!fitting_) user_zoomed_ = true;
      UpdateClipIndicators();
    });
    auto* note = new QCPItemText(plot_);
    note->setClipToAxisRect(false);
    note->position->setType(QCPItemPosition::ptAxisRectRatio);
    note->position->setAxisRect(rect);
    note->position->setCoords(0.995, 0.02);
    note->setPositionAlignment(Qt::AlignRight | Qt::AlignTop);
    note->setColor(QColor(160, 60, 0));
    note->setBrush(QColor(255, 245, 220, 230));
    note->setPadding(QMargins(4, 2, 4, 2));
    note->setVisible(false);
    clip_notes_[panel] = note;
  }
  ValueAxis(rects_[kDelay])->setTicker(QSharedPointer<SiTicker>::create());
  FrequencyAxis(rects_[kDelay])->setLabel(tr("Frequency (Hz)"));
  UpdateAxisTitles();
  SetLogarithmic(true);

  plot_->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
  plot_->setSelectionRectMode(QCP::srmNone);
  plot_->setMouseTracking(true);
  connect(plot_, &QCustomPlot::mouseMove, this, &FrequencyTab::OnMouseMove);
  connect(plot_, &QCustomPlot::mousePress, this, &FrequencyTab::OnMousePress);
  connect(plot_, &QCustomPlot::mouseRelease, this, &FrequencyTab::OnMouseRelease);
  connect(plot_, &QCustomPlot::mouseWheel, this, &FrequencyTab::OnMouseWheel);
  connect(plot_, &QCustomPlot::mouseDoubleClick, this, &FrequencyTab::OnDoubleClick);
  UpdateReadout();
}

void FrequencyTab::SetTraces(const std::vector<const AnalysisTrace*>& traces) {
  traces_.clear();
  for (const AnalysisTrace* trace : traces) {
    if (trace->visible && !trace->sweep.empty()) traces_.push_back(trace);
  }
  Rebuild();
  if (!user_zoomed_) Fit();
  hover_solves_ = true;
  if (cursor_hz_) ReadCursor(*cursor_hz_);
  for (int i = 0; i < 2; ++i) {
    if (fixed_hz_[i]) fixed_values_[i] = SolveAt(*fixed_hz_[i]);
  }
  UpdateCursorItems();
  UpdateReadout();
  UpdateClipIndicators();
  plot_->replot();
}

void FrequencyTab::SetLogarithmic(bool logarithmic) {
  logarithmic_ = logarithmic;
  // A new scale is no zoom of the user's; the caller fits.
  const bool zoomed = user_zoomed_;
  for (QCPAxisRect* rect : rects_) {
    QCPAxis* axis = FrequencyAxis(rect);
    if (logarithmic) {
      axis->setScaleType(QCPAxis::stLogarithmic);
      axis->setTicker(QSharedPointer<SiLogTicker>::create());
    } else {
      axis->setScaleType(QCPAxis::stLinear);
      axis->setTicker(QSharedPointer<SiTicker>::create());
    }
  }
  user_zoomed_ = zoomed;
}

void FrequencyTab::SetShowGain(bool gain) {
  if (gain == show_gain_) return;
  show_gain_ = gain;
  // Mirror the value ranges so the zoom shows the same part of the curves.
  const bool zoomed = user_zoomed_;
  for (Panel panel : {kLevel, kPhase}) {
    QCPAxis* axis = ValueAxis(rects_[panel]);
    const QCPRange range = axis->range();
    axis->setRange(-range.upper, -range.lower);
  }
  user_zoomed_ = zoomed;
  UpdateAxisTitles();
  SetTraces(std::vector<const AnalysisTrace*>(traces_));
}

void FrequencyTab::UpdateAxisTitles() {
  ValueAxis(rects_[kLevel])->setLabel(show_gain_ ? tr("Gain (dB)") : tr("Attenuation (dB)"));
  ValueAxis(rects_[kPhase])->setLabel(show_gain_ ? tr("Phase of gain (°)") : tr("Phase (°)"));
  ValueAxis(rects_[kDelay])->setLabel(tr("Group delay (s)"));
}

double FrequencyTab::PanelValue(Panel panel, const ResponsePoint& point) const {
  switch (panel) {
    case kLevel:
      return Sign() * point.level_db;
    case kPhase:
      return Sign() * point.phase_deg;
    default:
      return point.group_delay_s;
  }
}

void FrequencyTab::Rebuild() {
  plot_->clearGraphs();
  for (QCPAbstractItem* item : marker_items_) plot_->removeItem(item);
  marker_items_.clear();
  for (const AnalysisTrace* trace : traces_) {
    QVector<double> keys;
    keys.reserve(static_cast<int>(trace->sweep.size()));
    for (const ResponsePoint& p : trace->sweep) keys.push_back(p.frequency_hz);
    for (int panel = 0; panel < kPanelCount; ++panel) {
      QCPAxisRect* rect = rects_[panel];
      QCPGraph* graph = plot_->addGraph(FrequencyAxis(rect), ValueAxis(rect));
      QVector<double> values;
      values.reserve(keys.size());
      for (const ResponsePoint& p : trace->sweep) {
        const double v = PanelValue(static_cast<Panel>(panel), p);
        values.push_back(std::isfinite(v) ? v : qQNaN());  // undrawable points break the curve
      }
      graph->setData(keys, values, true);
      graph->setPen(QPen(trace->color, 1.6));
      graph->setName(trace->Name());
      if (panel != kLevel) graph->removeFromLegend();
    }
    if (!trace->edges.found) continue;
    const double min_db = trace->edges.minimum_db;
    auto add_marker = [&](double f, double db, QCPItemTracer::TracerStyle style,
                          const QString& text) {
      auto* tracer = new QCPItemTracer(plot_);
      tracer->setClipAxisRect(rects_[kLevel]);
      tracer->position->setAxes(FrequencyAxis(rects_[kLevel]), ValueAxis(rects_[kLevel]));
      tracer->position->setCoords(f, Sign() * db);
      tracer->setStyle(style);
      tracer->setSize(9);
      tracer->setPen(QPen(trace->color.darker(130), 1.5));
      tracer->setBrush(Qt::white);
      marker_items_.push_back(tracer);
      if (text.isEmpty()) return;
      auto* label = new QCPItemText(plot_);
      label->setClipAxisRect(rects_[kLevel]);
      label->position->setParentAnchor(tracer->position);
      // Up and to the left for a rising curve, down and to the left for a
      // falling one: where a low-pass curve is flat.
      label->position->setCoords(-6, show_gain_ ? 6 : -6);
      label->setPositionAlignment(Qt::AlignRight | (show_gain_ ? Qt::AlignTop : Qt::AlignBottom));
      label->setText(text);
      label->setColor(trace->color.darker(150));
      label->setBrush(QColor(255, 255, 255, 200));
      marker_items_.push_back(label);
    };
    // The minimum's values are in the marker panel: a label here would
    // crowd the edges' labels of the traces on the flat passband.
    add_marker(trace->edges.minimum_hz, min_db, QCPItemTracer::tsCircle, {});
    for (double edge : trace->edges.edges_hz) {
      add_marker(edge, min_db + 3.0, QCPItemTracer::tsSquare,
                 tr("−3 dB at %1").arg(Frequency(edge)));
    }
  }
  ShowLegendRow(plot_, !traces_.empty());
  emit MarkersChanged();
}

void FrequencyTab::Fit() {
  user_zoomed_ = false;
  fitting_ = true;
  std::optional<QCPRange> frequencies;
  for (const AnalysisTrace* trace : traces_) {
    double lo = trace->sweep.front().frequency_hz, hi = trace->sweep.back().frequency_hz;
    if (logarithmic_ && lo <= 0.0 && trace->sweep.size() > 1) lo = trace->sweep[1].frequency_hz;
    frequencies = frequencies
                      ? QCPRange(std::min(frequencies->lower, lo), std::max(frequencies->upper, hi))
                      : QCPRange(lo, hi);
  }
  if (!frequencies) {
    // Nothing open: an empty grid over a common band, not Qt's 0..5.
    for (QCPAxisRect* rect : rects_) {
      FrequencyAxis(rect)->setRange(logarithmic_ ? QCPRange(1e3, 1e6) : QCPRange(0, 1e6));
      ValueAxis(rect)->setRange(0, 1);
    }
    fitting_ = false;
    plot_->replot();
    return;
  }
  if (frequencies->upper <= frequencies->lower) {
    const double pad = frequencies->lower != 0 ? std::fabs(frequencies->lower) * 0.1 : 1.0;
    *frequencies = QCPRange(frequencies->lower - pad, frequencies->upper + pad);
  }
  syncing_ = true;
  for (QCPAxisRect* rect : rects_) FrequencyAxis(rect)->setRange(*frequencies);
  syncing_ = false;
  for (QCPAxisRect* rect : rects_) {
    const std::optional<QCPRange> data = DataRange(rect, *frequencies);
    if (!data) continue;
    double span = data->upper - data->lower;
    if (span <= 0.0) span = std::max(std::fabs(data->upper) * 0.1, 1e-12);
    ValueAxis(rect)->setRange(data->lower - FIT_MARGIN * span, data->upper + FIT_MARGIN * span);
  }
  fitting_ = false;
  UpdateClipIndicators();
  plot_->replot();
}

void FrequencyTab::SyncFrequencyRange(const QCPRange& range) {
  if (syncing_) return;
  if (!fitting_) user_zoomed_ = true;
  syncing_ = true;
  for (QCPAxisRect* rect : rects_) {
    if (FrequencyAxis(rect)->range() != range) FrequencyAxis(rect)->setRange(range);
  }
  syncing_ = false;
  UpdateClipIndicators();
}

std::vector<FrequencyTab::Panel> FrequencyTab::ClippedPanels() const {
  std::vector<Panel> clipped;
  for (int panel = 0; panel < kPanelCount; ++panel) {
    if (clip_notes_[panel]->visible()) clipped.push_back(static_cast<Panel>(panel));
  }
  return clipped;
}

void FrequencyTab::UpdateClipIndicators() {
  for (int panel = 0; panel < kPanelCount; ++panel) {
    QCPAxisRect* rect = rects_[panel];
    const std::optional<QCPRange> data = DataRange(rect, FrequencyAxis(rect)->range());
    const QCPRange shown = ValueAxis(rect)->range();
    const bool above = data && data->upper > shown.upper;
    const bool below = data && data->lower < shown.lower;
    QString text;
    if (above && below)
      text = tr("▲▼ curves continue above and below — Home fits");
    else if (above)
      text = tr("▲ curves continue above — Home fits");
    else if (below)
      text = tr("▼ curves continue below — Home fits");
    clip_notes_[panel]->setText(text);
    clip_notes_[panel]->setVisible(!text.isEmpty());
  }
}

std::vector<ResponsePoint> FrequencyTab::SolveAt(double frequency_hz) const {
  std::vector<ResponsePoint> values;
  for (const AnalysisTrace* trace : traces_) {
    values.push_back(ComputeResponseAt(*trace->model, frequency_hz,
                                       NearestSweepPoint(trace->sweep, frequency_hz)));
  }
  return values;
}

// Each trace's sweep point nearest the frequency, as it was computed.
std::vector<ResponsePoint> FrequencyTab::NearestSweepPoints(double frequency_hz) const {
  std::vector<ResponsePoint> values;
  for (const AnalysisTrace* trace : traces_) {
    const auto nearest = std::min_element(
        trace->sweep.begin(), trace->sweep.end(), [&](const ResponsePoint& a, const ResponsePoint& b) {
          return std::fabs(a.frequency_hz - frequency_hz) < std::fabs(b.frequency_hz - frequency_hz);
        });
    values.push_back(*nearest);
  }
  return values;
}

// The mouse cursor's values: solved there while a solve keeps within the
// hover budget, else the nearest sweep points.
void FrequencyTab::ReadCursor(double frequency_hz) {
  cursor_off_sweep_ = !hover_solves_;
  if (cursor_off_sweep_) {
    cursor_values_ = NearestSweepPoints(frequency_hz);
    return;
  }
  const auto start = std::chrono::steady_clock::now();
  cursor_values_ = SolveAt(frequency_hz);
  hover_solves_ = std::chrono::steady_clock::now() - start <= hover_solve_budget_;
}

void FrequencyTab::MoveCursor(double frequency_hz) {
  cursor_hz_ = frequency_hz;
  ReadCursor(frequency_hz);
  UpdateCursorItems();
  UpdateReadout();
  plot_->replot(QCustomPlot::rpQueuedReplot);
}

void FrequencyTab::SetFixedCursor(int which, std::optional<double> frequency_hz) {
  fixed_hz_[which] = frequency_hz;
  fixed_values_[which] = frequency_hz ? SolveAt(*frequency_hz) : std::vector<ResponsePoint>{};
  emit FixedCursorMoved(which, frequency_hz.value_or(qQNaN()));
  UpdateCursorItems();
  UpdateReadout();
  plot_->replot(QCustomPlot::rpQueuedReplot);
}

void FrequencyTab::UpdateCursorItems() {
  for (QCPAbstractItem* item : cursor_items_) plot_->removeItem(item);
  cursor_items_.clear();
  auto add_cursor = [&](double f, const std::vector<ResponsePoint>& values, const QColor& color,
                        Qt::PenStyle style, const QString& name) {
    for (int panel = 0; panel < kPanelCount; ++panel) {
      QCPAxisRect* rect = rects_[panel];
      auto* line = new QCPItemStraightLine(plot_);
      line->setClipAxisRect(rect);
      line->point1->setAxes(FrequencyAxis(rect), ValueAxis(rect));
      line->point2->setAxes(FrequencyAxis(rect), ValueAxis(rect));
      line->point1->setCoords(f, 0.0);
      line->point2->setCoords(f, 1.0);
      line->setPen(QPen(color, 1, style));
      cursor_items_.push_back(line);
      for (std::size_t i = 0; i < values.size() && i < traces_.size(); ++i) {
        const double v = PanelValue(static_cast<Panel>(panel), values[i]);
        if (!std::isfinite(v)) continue;
        auto* dot = new QCPItemTracer(plot_);
        dot->setClipAxisRect(rect);
        dot->position->setAxes(FrequencyAxis(rect), ValueAxis(rect));
        dot->position->setCoords(f, v);
        dot->setStyle(QCPItemTracer::tsCircle);
        dot->setSize(6);
        dot->setPen(QPen(traces_[i]->color.darker(140)));
        dot->setBrush(traces_[i]->color);
        cursor_items_.push_back(dot);
      }
      if (!name.isEmpty() && panel == kLevel) {
        auto* label = new QCPItemText(plot_);
        label->setClipAxisRect(rect);
        label->position->setAxes(FrequencyAxis(rect), ValueAxis(rect));
        label->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
        label->position->setAxisRect(rect);
        label->position->setCoords(f, 0.0);
        label->setPositionAlignment(Qt::AlignHCenter | Qt::AlignTop);
        label->setText(name);
        label->setColor(Qt::white);
        label->setBrush(color);
        label->setPadding(QMargins(3, 1, 3, 1));
        cursor_items_.push_back(label);
      }
    }
  };
  if (cursor_hz_) add_cursor(*cursor_hz_, cursor_values_, CURSOR_COLOR, Qt::DotLine, {});
  for (int i = 0; i < 2; ++i) {
    if (fixed_hz_[i]) {
      add_cursor(*fixed_hz_[i], fixed_values_[i], FIXED_CURSOR_COLORS[i], Qt::DashLine,
                 QString::fromLatin1(FIXED_CURSOR_NAMES[i]));
    }
  }
}

QString FrequencyTab::ReadoutText() const {
  QTextDocument document;
  document.setHtml(readout_->text());
  return document.toPlainText();
}

QString FrequencyTab::MarkerText() const {
  QStringList lines;
  for (const AnalysisTrace* trace : traces_) {
    if (!trace->edges.found) continue;
    QStringList edges;
    for (double edge : trace->edges.edges_hz) edges << Frequency(edge);
    lines << tr("%1: minimum %2 at %3; −3 dB edges: %4")
                 .arg(trace->Name(), Level(Sign() * trace->edges.minimum_db),
                      Frequency(trace->edges.minimum_hz),
                      edges.isEmpty() ? tr("none in the sweep") : edges.join(QStringLiteral(", ")));
    if (!trace->edges.complete) lines.back() += tr(" (the list may be incomplete)");
  }
  return lines.join(QLatin1Char('\n'));
}

void FrequencyTab::UpdateReadout() {
  const QString level_name = show_gain_ ? tr("Gain") : tr("Attenuation");
  QString html;
  html = QStringLiteral(
             "<table cellspacing=0 cellpadding=3><tr><th align=left>%1</th>"
             "<th align=left>%2</th><th align=right>&nbsp;&nbsp;%3</th><th "
             "align=right>&nbsp;&nbsp;%4</th>"
             "<th align=right>&nbsp;&nbsp;%5</th><th align=right>&nbsp;&nbsp;%6</th></tr>")
             .arg(tr("Trace"), tr("Cursor"), tr("Frequency"), level_name, tr("Phase"),
                  tr("Group delay"));
  auto row = [&](const AnalysisTrace* trace, const QString& cursor, double f, double level,
                 double phase, double delay, bool difference) {
    const QString name = trace ? QStringLiteral("<font color=%1>■</font> %2")
                                     .arg(trace->color.name(), trace->Name().toHtmlEscaped())
                               : QString();
    const QString sign = difference ? QStringLiteral("Δ") : QString();
    html += QStringLiteral(
                "<tr><td>%1</td><td>%2</td><td align=right>%3</td><td align=right>%4</td>"
                "<td align=right>%5</td><td align=right>%6</td></tr>")
                .arg(name, cursor, sign + Frequency(f), sign + Level(level), sign + Phase(phase),
                     sign + Delay(delay));
  };
  bool any = false;
  for (std::size_t i = 0; i < traces_.size(); ++i) {
    const AnalysisTrace* trace = traces_[i];
    if (cursor_hz_ && i < cursor_values_.size()) {
      const ResponsePoint& p = cursor_values_[i];
      row(trace, cursor_off_sweep_ ? tr("mouse, nearest sweep point") : tr("mouse"),
          p.frequency_hz, Sign() * p.level_db, Sign() * p.phase_deg, p.group_delay_s, false);
      any = true;
    }
    for (int k = 0; k < 2; ++k) {
      if (!fixed_hz_[k] || i >= fixed_values_[k].size()) continue;
      const ResponsePoint& p = fixed_values_[k][i];
      row(trace, QString::fromLatin1(FIXED_CURSOR_NAMES[k]), p.frequency_hz, Sign() * p.level_db,
          Sign() * p.phase_deg, p.group_delay_s, false);
      any = true;
    }
    if (fixed_hz_[0] && fixed_hz_[1] && i < fixed_values_[0].size() &&
        i < fixed_values_[1].size()) {
      const ResponsePoint& a = fixed_values_[0][i];
      const ResponsePoint& b = fixed_values_[1][i];
      row(trace, QStringLiteral("B−A"), b.frequency_hz - a.frequency_hz,
          Sign() * (b.level_db - a.level_db), Sign() * (b.phase_deg - a.phase_deg),
          b.group_delay_s - a.group_delay_s, true);
    }
  }
  html += QStringLiteral("</table>");
  if (!any) {
    html =
        tr("Move the mouse over the plots to read values; click sets cursor A, Shift+click "
           "cursor B. Drag pans, Ctrl+drag zooms to a rectangle, the wheel zooms "
           "(Ctrl+wheel: the value axis), double-click or Home fits.");
  }
  readout_->setText(html);
}

void FrequencyTab::OnMouseMove(QMouseEvent* event) {
  if (event->buttons() != Qt::NoButton) return;  // panning or zooming
  QCPAxisRect* rect = plot_->axisRectAt(event->position());
  if (rect == nullptr || traces_.empty()) return;
  MoveCursor(FrequencyAxis(rect)->pixelToCoord(event->position().x()));
}

void FrequencyTab::OnMousePress(QMouseEvent* event) {
  press_position_ = event->pos();
  plot_->setSelectionRectMode(event->modifiers() & Qt::ControlModifier ? QCP::srmZoom
                                                                       : QCP::srmNone);
}

void FrequencyTab::OnMouseRelease(QMouseEvent* event) {
  const bool click = (event->pos() - press_position_).manhattanLength() <= CLICK_SLOP;
  plot_->setSelectionRectMode(QCP::srmNone);
  if (!click) {
    UpdateClipIndicators();
    plot_->replot(QCustomPlot::rpQueuedReplot);
    return;
  }
  QCPAxisRect* rect = plot_->axisRectAt(event->position());
  if (rect == nullptr || event->button() != Qt::LeftButton || traces_.empty()) return;
  const int which = event->modifiers() & Qt::ShiftModifier ? 1 : 0;
  SetFixedCursor(which, FrequencyAxis(rect)->pixelToCoord(event->position().x()));
}

void FrequencyTab::OnMouseWheel(QWheelEvent* event) {
  const bool value_axis = event->modifiers() & Qt::ControlModifier;
  for (QCPAxisRect* rect : rects_) rect->setRangeZoom(value_axis ? Qt::Vertical : Qt::Horizontal);
}

void FrequencyTab::OnDoubleClick(QMouseEvent*) { Fit(); }

}  // namespace kiv
