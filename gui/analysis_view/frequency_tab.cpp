#include "gui/analysis_view/frequency_tab.h"

#include <qcustomplot.h>

#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <span>

#include "analysis/non_finite_results.h"
#include "gui/analysis_view/legend_row.h"
#include "gui/analysis_view/readout_table.h"
#include "gui/analysis_view/si_units.h"
#include "gui/analysis_view/view_size.h"

namespace kiv {
namespace {

constexpr double WHEEL_ZOOM_FACTOR = 0.85;
constexpr double FIT_MARGIN = 0.05;  // of the data's span, above and below
constexpr int CLICK_SLOP = 4;        // pixels a click may move and still be one
const QColor GAP_COLOR(150, 40, 40);
constexpr int GHOST_ALPHA = 90;  // of 255: a tuned trace's file response behind it
constexpr double NOTE_RIGHT = 0.995;  // of a panel's width, the right edge of its notes
constexpr double NOTE_TOP = 0.02;     // of a panel's height, from the top or the bottom
constexpr int NOTE_SPACING = 2;       // pixels between notes on one side
constexpr int FIT_MARGIN_PX = 10;     // at least this room above and below a fitted curve
constexpr int LABEL_GAP = 4;          // pixels between an edge label and its marker or neighbour
constexpr int READOUT_ROWS_PER_TRACE = 4;  // mouse, A, B, B−A
constexpr int MAX_READOUT_ROWS = 9;        // beyond, the readout scrolls
// Tick labels of a value axis are at least this many text lines apart.
constexpr double TICK_LABEL_SPACING_LINES = 1.8;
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

QString Level(double db) {
  if (!std::isfinite(db)) return FormatSi(db, QStringLiteral("dB"));  // "∞ dB", "—"
  return WithMinusSign(QString::number(db, 'f', 3)) + QStringLiteral(" dB");
}
QString Phase(double deg) {
  if (!std::isfinite(deg)) return FormatSi(deg, QStringLiteral("°"));
  return WithMinusSign(QString::number(deg, 'f', 2)) + QStringLiteral("°");
}
QString Delay(double s) { return FormatSi(s, QStringLiteral("s"), 5); }
QString Frequency(double hz) { return FormatSi(hz, QStringLiteral("Hz"), 6); }

// The runs of sweep points without a finite level (the curves break there).
struct Gap {
  std::size_t first, last;  // sweep indices, both without a value
};

std::vector<Gap> FindGaps(const std::vector<ResponsePoint>& sweep) {
  std::vector<Gap> gaps;
  for (std::size_t i = 0; i < sweep.size(); ++i) {
    if (std::isfinite(sweep[i].level_db)) continue;
    Gap gap{i, i};
    while (gap.last + 1 < sweep.size() && !std::isfinite(sweep[gap.last + 1].level_db)) ++gap.last;
    gaps.push_back(gap);
    i = gap.last;
  }
  return gaps;
}

// Why a trace has no values, as the command line's warning says it
// (plot/circuit_diagnostics.cpp), one phrase a cause.
QString CauseText(NonFiniteCause cause) {
  switch (cause) {
    case NonFiniteCause::kFrequency:
      return FrequencyTab::tr("the frequency is not a finite number: see f_min and f_max");
    case NonFiniteCause::kOutputNode:
      return FrequencyTab::tr("output_node names no row of the equations");
    case NonFiniteCause::kElementValue:
      return FrequencyTab::tr(
          "an element's admittance is infinite or not a number: a value of 0, inf or nan");
    case NonFiniteCause::kGainHosei:
      return FrequencyTab::tr("gain_hosei is not a finite number");
    case NonFiniteCause::kEliminationOverflow:
      return FrequencyTab::tr("numbers in the elimination leave the range of a double");
    case NonFiniteCause::kAttenuationOverflow:
      return FrequencyTab::tr("overflow: |A| is beyond the largest number, about 6154 dB");
    case NonFiniteCause::kAttenuationUnderflow:
      return FrequencyTab::tr("underflow: |A| is below the smallest number");
    case NonFiniteCause::kSingular:
      return FrequencyTab::tr("the nodal equations are singular");
    case NonFiniteCause::kUnexplained:
      break;
  }
  return FrequencyTab::tr("the cause could not be found");
}

}  // namespace

FrequencyTab::FrequencyTab(QWidget* parent) : QWidget(parent) {
  plot_ = new QCustomPlot(this);
  plot_->setAntialiasedElements(QCP::aeAll);
  plot_->setNoAntialiasingOnDrag(true);
  plot_->setMinimumSize(300, 300);
  plot_->setFocusPolicy(Qt::ClickFocus);  // a click takes the keys back from a text box
  plot_->setMaximumSize(MAX_VIEW_WIDTH, MAX_VIEW_HEIGHT);
  readout_ = new QLabel(this);
  readout_->setTextFormat(Qt::RichText);
  readout_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  readout_->setWordWrap(true);
  readout_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The readout's room is kept whatever it shows, so the plots never move
  // when a cursor is set or the mouse comes in; more rows scroll.
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setWidget(readout_);
  readout_area_ = scroll;
  readout_area_->setFixedHeight(ReadoutHeight(1 + READOUT_ROWS_PER_TRACE));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(plot_, 1);
  layout->addWidget(readout_area_);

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
    note->position->setCoords(NOTE_RIGHT, NOTE_TOP);
    note->setPositionAlignment(Qt::AlignRight | Qt::AlignTop);
    note->setColor(QColor(160, 60, 0));
    note->setBrush(QColor(255, 245, 220, 230));
    note->setPadding(QMargins(4, 2, 4, 2));
    note->setVisible(false);
    clip_notes_[panel] = note;
  }
  gap_note_ = new QCPItemText(plot_);
  gap_note_->setClipToAxisRect(false);
  gap_note_->setColor(GAP_COLOR);
  gap_note_->setBrush(QColor(255, 255, 255, 230));
  gap_note_->setPadding(QMargins(4, 2, 4, 2));
  gap_note_->setTextAlignment(Qt::AlignRight);
  gap_note_->setVisible(false);
  ValueAxis(rects_[kLevel])->setTicker(QSharedPointer<SignedTicker>::create());
  ValueAxis(rects_[kPhase])->setTicker(QSharedPointer<SignedTicker>::create());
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
  connect(plot_, &QCustomPlot::afterLayout, this, [this] {
    PlaceEdgeLabels();
    FitTickCounts();
  });
  UpdateReadout();
}

void FrequencyTab::SetTraces(const std::vector<const AnalysisTrace*>& traces) {
  traces_.clear();
  for (const AnalysisTrace* trace : traces) {
    if (trace->visible && !trace->sweep.empty()) traces_.push_back(trace);
  }
  const int rows = 1 + READOUT_ROWS_PER_TRACE * std::max<int>(1, traces_.size());
  readout_area_->setFixedHeight(ReadoutHeight(std::min(rows, MAX_READOUT_ROWS)));
  Rebuild();
  if (!user_zoomed_) FitRanges();  // the replot below draws it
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
  // Gain shows the transfer function's phase, as SPICE gives it; attenuation
  // the phase of A, which rises where the transfer function's falls.
  ValueAxis(rects_[kPhase])
      ->setLabel(show_gain_ ? tr("Phase of Vout/V1 (°)") : tr("Phase of A = V1/Vout (°)"));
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
  gap_lines_.clear();
  edge_labels_.clear();
  for (const AnalysisTrace* trace : traces_) {
    AddGhost(*trace);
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
    AddGapItems(*trace);
    if (!trace->edges.found) continue;
    const double min_db = trace->edges.minimum_db;
    auto add_marker = [&](double f, double db, QCPItemTracer::TracerStyle style,
                          const QString& text, bool left_first) {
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
      label->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);  // placed once laid out
      label->setText(text);
      label->setColor(trace->color.darker(150));
      label->setBrush(QColor(255, 255, 255, 200));
      marker_items_.push_back(label);
      edge_labels_.push_back({label, left_first});
    };
    // The minimum's values are in the marker panel: a label here would
    // crowd the edges' labels of the traces on the flat passband.
    add_marker(trace->edges.minimum_hz, min_db, QCPItemTracer::tsCircle, {}, true);
    for (double edge : trace->edges.edges_hz) {
      // Above the passband's side of the edge, where the curve is flat.
      add_marker(edge, min_db + 3.0, QCPItemTracer::tsSquare,
                 (show_gain_ ? tr("−3 dB at %1") : tr("+3 dB at %1")).arg(Frequency(edge)),
                 edge > trace->edges.minimum_hz);
    }
  }
  AddToleranceBands();
  AddLimitMask();
  ShowLegendRow(plot_, !traces_.empty());
  emit MarkersChanged();
}

void FrequencyTab::SetLimits(const std::vector<LevelLimit>& limits) {
  limits_ = limits;
  Rebuild();
  plot_->replot();
}

void FrequencyTab::AddToleranceBands() {
  QCPAxisRect* rect = rects_[kLevel];
  for (const AnalysisTrace* trace : traces_) {
    const MonteCarloResult* r = trace->tolerance.get();
    if (r == nullptr || r->frequencies.size() != trace->sweep.size()) continue;
    const QVector<double> keys(r->frequencies.begin(), r->frequencies.end());
    const auto add = [&](const std::vector<double>& levels) {
      QCPGraph* graph = plot_->addGraph(FrequencyAxis(rect), ValueAxis(rect));
      QVector<double> values;
      values.reserve(keys.size());
      for (double level : levels) values.push_back(std::isfinite(level) ? Sign() * level : qQNaN());
      graph->setData(keys, values, true);
      graph->setLayer(QStringLiteral("grid"));
      graph->setPen(Qt::NoPen);
      graph->removeFromLegend();
      return graph;
    };
    QColor light = trace->color;
    light.setAlpha(45);
    QColor dark = trace->color;
    dark.setAlpha(100);
    QCPGraph* lowest = add(r->min_db);
    QCPGraph* highest = add(r->max_db);
    highest->setBrush(light);
    highest->setChannelFillGraph(lowest);
    QCPGraph* p05 = add(r->p05_db);
    QCPGraph* p95 = add(r->p95_db);
    p95->setBrush(dark);
    p95->setChannelFillGraph(p05);
  }
}

void FrequencyTab::AddLimitMask() {
  // The forbidden side of each limit, shaded to far beyond any level.
  constexpr double kFarDecibels = 1e4;
  QCPAxisRect* rect = rects_[kLevel];
  for (const LevelLimit& limit : limits_) {
    const double edge = Sign() * limit.db;
    const double away = Sign() * (limit.kind == LimitKind::kPassMax ? kFarDecibels : -kFarDecibels);
    auto* mask = new QCPItemRect(plot_);
    mask->setClipAxisRect(rect);
    mask->topLeft->setAxes(FrequencyAxis(rect), ValueAxis(rect));
    mask->bottomRight->setAxes(FrequencyAxis(rect), ValueAxis(rect));
    mask->topLeft->setCoords(limit.f1_hz, edge + away);
    mask->bottomRight->setCoords(limit.f2_hz, edge);
    mask->setPen(Qt::NoPen);
    mask->setBrush(QColor(200, 40, 40, 40));
    marker_items_.push_back(mask);
    auto* line = new QCPItemLine(plot_);
    line->setClipAxisRect(rect);
    line->start->setAxes(FrequencyAxis(rect), ValueAxis(rect));
    line->end->setAxes(FrequencyAxis(rect), ValueAxis(rect));
    line->start->setCoords(limit.f1_hz, edge);
    line->end->setCoords(limit.f2_hz, edge);
    line->setPen(QPen(QColor(200, 40, 40), 2.0));
    marker_items_.push_back(line);
  }
}

// A tuned trace keeps its file's response behind it, faint, out of the legend.
void FrequencyTab::AddGhost(const AnalysisTrace& trace) {
  if (trace.ghost.empty()) return;
  QVector<double> keys;
  for (const ResponsePoint& p : trace.ghost) keys.push_back(p.frequency_hz);
  QColor faint = trace.color;
  faint.setAlpha(GHOST_ALPHA);
  for (int panel = 0; panel < kPanelCount; ++panel) {
    QCPAxisRect* rect = rects_[panel];
    QCPGraph* graph = plot_->addGraph(FrequencyAxis(rect), ValueAxis(rect));
    QVector<double> values;
    for (const ResponsePoint& p : trace.ghost) {
      const double v = PanelValue(static_cast<Panel>(panel), p);
      values.push_back(std::isfinite(v) ? v : qQNaN());
    }
    graph->setData(keys, values, true);
    graph->setPen(QPen(faint, 1.2, Qt::DashLine));
    graph->removeFromLegend();
  }
}

// Where a trace has no values, its curves would break off without a sign: a
// hatched band over every panel shows where, and a line of the level
// panel's gap note says from which frequency to which, and why.
void FrequencyTab::AddGapItems(const AnalysisTrace& trace) {
  const std::vector<ResponsePoint>& sweep = trace.sweep;
  for (const Gap& gap : FindGaps(sweep)) {
    // The band covers the whole break of the line, from the last point
    // drawn to the next.
    const double left = sweep[gap.first > 0 ? gap.first - 1 : gap.first].frequency_hz;
    const double right = sweep[gap.last + 1 < sweep.size() ? gap.last + 1 : gap.last].frequency_hz;
    for (QCPAxisRect* rect : rects_) {
      auto* band = new QCPItemRect(plot_);
      band->setClipAxisRect(rect);
      for (QCPItemPosition* corner : {band->topLeft, band->bottomRight}) {
        corner->setAxes(FrequencyAxis(rect), ValueAxis(rect));
        corner->setAxisRect(rect);
        corner->setTypeY(QCPItemPosition::ptAxisRectRatio);
      }
      band->topLeft->setCoords(left, 0.0);
      band->bottomRight->setCoords(right, 1.0);
      band->setPen(Qt::NoPen);
      QColor hatch = trace.color;
      hatch.setAlpha(90);
      band->setBrush(QBrush(hatch, Qt::BDiagPattern));
      marker_items_.push_back(band);
    }
    // The cause is the core's, found for this run as the command line finds
    // it for the whole sweep: the first and the last run agree with its warning.
    const auto run = std::span(sweep).subspan(gap.first, gap.last - gap.first + 1);
    const std::optional<NonFiniteRange> range = FindNonFiniteResults(*trace.model, run);
    const std::size_t first = gap.first + (range ? range->first : 0);
    const std::size_t last = gap.first + (range ? range->last : run.size() - 1);
    const NonFiniteCause cause = range ? range->cause : NonFiniteCause::kUnexplained;
    const NonFiniteCause last_cause = range ? range->last_cause : cause;
    const QString from = Frequency(sweep[first].frequency_hz);
    const QString to = Frequency(sweep[last].frequency_hz);
    const QString why =
        cause == last_cause
            ? CauseText(cause)
            : tr("at %1 %2; at %3 %4").arg(from, CauseText(cause), to, CauseText(last_cause));
    gap_lines_ << (first == last
                       ? tr("%1: no value at %2 (%3)").arg(trace.Name(), from, why)
                       : tr("%1: no values from %2 to %3 (%4)").arg(trace.Name(), from, to, why));
  }
}

// The gaps' note lies beside the stop band, away from the pass band's
// curves (at the top for attenuation, the bottom for gain), after the clip
// note if that is on the same side.
void FrequencyTab::UpdateGapNote() {
  gap_note_->setText(gap_lines_.join(QLatin1Char('\n')));
  gap_note_->setVisible(!gap_lines_.isEmpty());
  const bool top = !show_gain_;
  const QCPItemText* clip = clip_notes_[kLevel];
  const bool clip_on_top = clip->positionAlignment().testFlag(Qt::AlignTop);
  gap_note_->setPositionAlignment(Qt::AlignRight | (top ? Qt::AlignTop : Qt::AlignBottom));
  QCPItemPosition* position = gap_note_->position;
  if (clip->visible() && clip_on_top == top) {
    position->setType(QCPItemPosition::ptAbsolute);
    position->setParentAnchor(top ? clip->bottomRight : clip->topRight);
    position->setCoords(0, top ? NOTE_SPACING : -NOTE_SPACING);
  } else {
    position->setParentAnchor(nullptr);
    position->setType(QCPItemPosition::ptAxisRectRatio);
    position->setAxisRect(rects_[kLevel]);
    position->setCoords(NOTE_RIGHT, top ? NOTE_TOP : 1.0 - NOTE_TOP);
  }
}

// The level panel's default range: 0 dB to the files' Y_max, as the classic
// plot draws it, so that a stop band thousands of dB deep leaves the pass
// band readable; widened to a pass band beyond 0 dB. nullopt (fit the
// curves) when no file sets a usable Y_max or the curves lie wholly beyond it.
std::optional<QCPRange> FrequencyTab::YMaxLevelRange(const std::optional<QCPRange>& data) const {
  std::optional<QCPRange> range;
  for (const AnalysisTrace* trace : traces_) {
    const double y_max = trace->model->Y_max;
    if (!std::isfinite(y_max) || y_max == 0.0) continue;
    QCPRange own(std::min(0.0, y_max), std::max(0.0, y_max));
    if (show_gain_) own = QCPRange(-own.upper, -own.lower);
    range = range ? QCPRange(std::min(range->lower, own.lower), std::max(range->upper, own.upper))
                  : own;
  }
  if (!range || !data) return range;
  if (show_gain_) {
    if (data->upper < range->lower) return std::nullopt;
    range->upper = std::max(range->upper, data->upper);
  } else {
    if (data->lower > range->upper) return std::nullopt;
    range->lower = std::min(range->lower, data->lower);
  }
  return range;
}

void FrequencyTab::Fit() {
  FitRanges();
  UpdateClipIndicators();
  plot_->replot();
}

void FrequencyTab::FitRanges() {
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
    return;
  }
  if (frequencies->upper <= frequencies->lower) {
    const double pad = frequencies->lower != 0 ? std::fabs(frequencies->lower) * 0.1 : 1.0;
    *frequencies = QCPRange(frequencies->lower - pad, frequencies->upper + pad);
  }
  syncing_ = true;
  for (QCPAxisRect* rect : rects_) FrequencyAxis(rect)->setRange(*frequencies);
  syncing_ = false;
  level_follows_y_max_ = false;
  for (QCPAxisRect* rect : rects_) {
    std::optional<QCPRange> data = DataRange(rect, *frequencies);
    if (rect == rects_[kLevel]) {
      if (const std::optional<QCPRange> y_max = YMaxLevelRange(data)) {
        data = y_max;
        level_follows_y_max_ = true;
      }
    }
    if (!data) continue;
    double span = data->upper - data->lower;
    if (span <= 0.0) span = std::max(std::fabs(data->upper) * 0.1, 1e-12);
    // A fraction of the span, but never so few pixels that a peak touches the frame.
    const double free_px = std::max(rect->height() - 2 * FIT_MARGIN_PX, FIT_MARGIN_PX);
    const double margin = std::max(FIT_MARGIN, FIT_MARGIN_PX / free_px);
    ValueAxis(rect)->setRange(data->lower - margin * span, data->upper + margin * span);
  }
  fitting_ = false;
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
    if ((above || below) && panel == kLevel && level_follows_y_max_ && !user_zoomed_) {
      // Home would give this range again.
      text = tr("%1 curves continue beyond Y_max — Ctrl+wheel zooms out")
                 .arg(above && below ? QStringLiteral("▲▼")
                      : above        ? QStringLiteral("▲")
                                     : QStringLiteral("▼"));
    } else if (above && below)
      text = tr("▲▼ curves continue above and below — Home fits");
    else if (above)
      text = tr("▲ curves continue above — Home fits");
    else if (below)
      text = tr("▼ curves continue below — Home fits");
    // On the side where the curves continue.
    QCPItemText* note = clip_notes_[panel];
    note->setText(text);
    note->setVisible(!text.isEmpty());
    const bool bottom = below && !above;
    note->position->setCoords(NOTE_RIGHT, bottom ? 1.0 - NOTE_TOP : NOTE_TOP);
    note->setPositionAlignment(Qt::AlignRight | (bottom ? Qt::AlignBottom : Qt::AlignTop));
  }
  UpdateGapNote();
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
    const auto nearest = std::min_element(trace->sweep.begin(), trace->sweep.end(),
                                          [&](const ResponsePoint& a, const ResponsePoint& b) {
                                            return std::fabs(a.frequency_hz - frequency_hz) <
                                                   std::fabs(b.frequency_hz - frequency_hz);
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
  fixed_stale_[which] = false;
  fixed_values_[which] = frequency_hz ? SolveAt(*frequency_hz) : std::vector<ResponsePoint>{};
  emit FixedCursorMoved(which, frequency_hz.value_or(qQNaN()));
  UpdateCursorItems();
  UpdateReadout();
  plot_->replot(QCustomPlot::rpQueuedReplot);
}

void FrequencyTab::MarkFixedCursorStale(int which) {
  fixed_stale_[which] = fixed_hz_[which].has_value();
  UpdateReadout();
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

std::vector<QCPItemText*> FrequencyTab::EdgeLabels() const {
  std::vector<QCPItemText*> labels;
  for (const EdgeLabel& label : edge_labels_) labels.push_back(label.text);
  return labels;
}

namespace {

// The box a text item draws, padding included, as QCPItemText measures it.
QSizeF TextBoxSize(const QCPItemText* item) {
  const QRect text =
      QFontMetrics(item->font())
          .boundingRect(0, 0, 0, 0, Qt::TextDontClip | item->textAlignment(), item->text());
  const QMargins padding = item->padding();
  return QSizeF(text.width() + padding.left() + padding.right(),
                text.height() + padding.top() + padding.bottom());
}

QRectF ItemRect(const QCPItemText* item) {
  return QRectF(item->topLeft->pixelPosition(), item->bottomRight->pixelPosition()).normalized();
}

// A graph as drawn, in pixels: pieces between undrawable points, each
// ascending in x.
std::vector<std::vector<QPointF>> CurvePixels(const QCPGraph* graph) {
  std::vector<std::vector<QPointF>> pieces(1);
  const QCPAxis* keys = graph->keyAxis();
  const QCPAxis* values = graph->valueAxis();
  for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it) {
    if (!std::isfinite(it->value) ||
        (keys->scaleType() == QCPAxis::stLogarithmic && it->key <= 0)) {
      if (!pieces.back().empty()) pieces.emplace_back();
      continue;
    }
    pieces.back().emplace_back(keys->coordToPixel(it->key), values->coordToPixel(it->value));
  }
  return pieces;
}

bool SegmentCrosses(const QLineF& segment, const QRectF& box) {
  if (box.contains(segment.p1()) || box.contains(segment.p2())) return true;
  const QLineF edges[] = {{box.topLeft(), box.topRight()},
                          {box.topRight(), box.bottomRight()},
                          {box.bottomRight(), box.bottomLeft()},
                          {box.bottomLeft(), box.topLeft()}};
  return std::any_of(std::begin(edges), std::end(edges), [&](const QLineF& edge) {
    return segment.intersects(edge, nullptr) == QLineF::BoundedIntersection;
  });
}

bool CrossesCurves(const std::vector<std::vector<QPointF>>& curves, const QRectF& box) {
  for (const std::vector<QPointF>& piece : curves) {
    // Only the segments that reach into the box's columns.
    auto it = std::lower_bound(piece.begin(), piece.end(), box.left(),
                               [](const QPointF& p, double x) { return p.x() < x; });
    if (it != piece.begin()) --it;
    for (; it != piece.end() && std::next(it) != piece.end(); ++it) {
      if (it->x() > box.right()) break;
      if (SegmentCrosses(QLineF(*it, *std::next(it)), box)) return true;
    }
  }
  return false;
}

}  // namespace

void FrequencyTab::PlaceEdgeLabels() {
  if (edge_labels_.empty()) return;
  const QRectF area = QRectF(rects_[kLevel]->rect()).adjusted(1, 1, -1, -1);
  std::vector<QRectF> taken;
  for (QCPAbstractItem* item : marker_items_) {
    if (auto* tracer = qobject_cast<QCPItemTracer*>(item)) {
      const double half = tracer->size() / 2.0 + 1.0;
      const QPointF at = tracer->position->pixelPosition();
      taken.emplace_back(at.x() - half, at.y() - half, 2 * half, 2 * half);
    }
  }
  for (QCPAbstractItem* item : cursor_items_) {
    if (auto* text = qobject_cast<QCPItemText*>(item)) taken.push_back(ItemRect(text));
  }
  if (clip_notes_[kLevel]->visible()) taken.push_back(ItemRect(clip_notes_[kLevel]));
  std::vector<std::vector<QPointF>> curves;
  for (const QCPGraph* graph : rects_[kLevel]->graphs()) {
    if (!graph->visible()) continue;
    for (std::vector<QPointF>& piece : CurvePixels(graph)) curves.push_back(std::move(piece));
  }

  // From left to right, each label takes the first free place: beside its
  // marker on the flat side, away from the passband, then further out in
  // rows, then the other side, then towards the passband; off the curves
  // where there is such a place, else over them.
  std::vector<const EdgeLabel*> order;
  for (const EdgeLabel& label : edge_labels_) order.push_back(&label);
  std::sort(order.begin(), order.end(), [](const EdgeLabel* a, const EdgeLabel* b) {
    return a->text->position->parentAnchor()->pixelPosition().x() <
           b->text->position->parentAnchor()->pixelPosition().x();
  });
  const double away = show_gain_ ? 1.0 : -1.0;  // the passband lies at the curve's low attenuation
  for (const EdgeLabel* label : order) {
    const QPointF anchor = label->text->position->parentAnchor()->pixelPosition();
    const QSizeF size = TextBoxSize(label->text);
    const int rows = static_cast<int>(area.height() / (size.height() + LABEL_GAP)) + 1;
    std::optional<QRectF> place;
    for (bool off_curves : {true, false}) {
      for (double vertical : {away, -away}) {
        for (int row = 0; row < rows && !place; ++row) {
          for (bool left : {label->left_first, !label->left_first}) {
            const double x = left ? anchor.x() - LABEL_GAP - size.width() : anchor.x() + LABEL_GAP;
            const double reach = LABEL_GAP + row * (size.height() + LABEL_GAP);
            const double y = vertical < 0 ? anchor.y() - reach - size.height() : anchor.y() + reach;
            const QRectF box(QPointF(x, y), size);
            if (!area.contains(box)) continue;
            if (std::any_of(taken.begin(), taken.end(),
                            [&](const QRectF& other) { return other.intersects(box); })) {
              continue;
            }
            if (off_curves && CrossesCurves(curves, box)) continue;
            place = box;
            break;
          }
        }
        if (place) break;
      }
      if (place) break;
    }
    label->text->setVisible(place.has_value());
    if (!place) continue;
    label->text->position->setCoords(place->topLeft() - anchor);
    taken.push_back(*place);
  }
}

void FrequencyTab::FitTickCounts() {
  bool changed = false;
  for (QCPAxisRect* rect : rects_) {
    QCPAxis* axis = ValueAxis(rect);
    const double spacing = TICK_LABEL_SPACING_LINES * QFontMetrics(axis->tickLabelFont()).height();
    const int count = std::clamp(static_cast<int>(rect->height() / spacing), 2, 5);
    if (axis->ticker()->tickCount() != count) {
      axis->ticker()->setTickCount(count);
      changed = true;
    }
  }
  // The ticks were made before the layout: once more with the new counts.
  if (changed) plot_->replot(QCustomPlot::rpQueuedReplot);
}

int FrequencyTab::ReadoutHeight(int rows) const {
  return ReadoutTableHeight(readout_->font(), rows) + 2 * readout_->margin();
}

QString FrequencyTab::ReadoutHtml() const {
  // The hint that stands in for an empty readout is no value.
  const QString html = readout_->text();
  return html.startsWith(READOUT_TABLE) ? html : QString();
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
    // The least attenuation is the greatest gain.
    const QString line = show_gain_ ? tr("%1: maximum %2 at %3; −3 dB edges: %4")
                                    : tr("%1: minimum %2 at %3; +3 dB edges: %4");
    lines << line.arg(trace->Name(), Level(Sign() * trace->edges.minimum_db),
                      Frequency(trace->edges.minimum_hz),
                      edges.isEmpty() ? tr("none in the sweep") : edges.join(QStringLiteral(", ")));
    if (!trace->edges.complete) lines.back() += tr(" (the list may be incomplete)");
  }
  return lines.join(QLatin1Char('\n'));
}

void FrequencyTab::UpdateReadout() {
  const QString level_name = show_gain_ ? tr("Gain") : tr("Attenuation");
  QString html;
  html = READOUT_TABLE +
         QStringLiteral(
             "<tr><th align=left>%1</th>"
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
      row(trace, cursor_off_sweep_ ? tr("mouse, nearest sweep point") : tr("mouse"), p.frequency_hz,
          Sign() * p.level_db, Sign() * p.phase_deg, p.group_delay_s, false);
      any = true;
    }
    for (int k = 0; k < 2; ++k) {
      if (!fixed_hz_[k] || i >= fixed_values_[k].size()) continue;
      const ResponsePoint& p = fixed_values_[k][i];
      const QString name = QString::fromLatin1(FIXED_CURSOR_NAMES[k]);
      row(trace, fixed_stale_[k] ? tr("%1 (stale: the new entry was refused)").arg(name) : name,
          p.frequency_hz, Sign() * p.level_db, Sign() * p.phase_deg, p.group_delay_s, false);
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

// The plot signals a press before it handles it, so the mode chosen here
// decides between a pan and a rubber band. It stays until the next press:
// the plot applies the band's zoom only after signalling the release, and
// leaving the mode would cancel the band first.
void FrequencyTab::OnMousePress(QMouseEvent* event) {
  press_position_ = event->pos();
  plot_->setSelectionRectMode(event->modifiers() & Qt::ControlModifier ? QCP::srmZoom
                                                                       : QCP::srmNone);
}

void FrequencyTab::OnMouseRelease(QMouseEvent* event) {
  const bool click = (event->pos() - press_position_).manhattanLength() <= CLICK_SLOP;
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
