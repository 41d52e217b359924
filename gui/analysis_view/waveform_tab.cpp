#include "gui/analysis_view/waveform_tab.h"

#include <qcustomplot.h>

#include <QLabel>
#include <QMouseEvent>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "gui/analysis_view/legend_row.h"
#include "gui/analysis_view/readout_table.h"
#include "gui/analysis_view/si_units.h"
#include "gui/analysis_view/view_size.h"

namespace kiv {
namespace {

QCPAxis* TimeAxis(QCPAxisRect* rect) { return rect->axis(QCPAxis::atBottom); }
QCPAxis* ValueAxis(QCPAxisRect* rect) { return rect->axis(QCPAxis::atLeft); }

const QColor CURSOR_COLOR(90, 90, 90);

// The index of the sample nearest to t (times ascending).
std::size_t NearestSample(const std::vector<double>& time, double t) {
  const auto after = std::lower_bound(time.begin(), time.end(), t);
  if (after == time.begin()) return 0;
  if (after == time.end()) return time.size() - 1;
  const auto before = after - 1;
  return static_cast<std::size_t>((t - *before <= *after - t ? before : after) - time.begin());
}

}  // namespace

WaveformTab::WaveformTab(QWidget* parent) : QWidget(parent) {
  note_ = new QLabel(this);
  note_->setWordWrap(true);
  note_->setText(
      tr("The response is periodic: the record is treated as one period of a "
         "repeating signal, so its end wraps into its start (a step at the end shows "
         "up at the beginning of the output)."));
  note_->setStyleSheet(QStringLiteral("QLabel { background: #eef4ff; padding: 4px; }"));
  trace_notes_ = new QLabel(this);
  trace_notes_->setWordWrap(true);
  trace_notes_->hide();
  plot_ = new QCustomPlot(this);
  plot_->setAntialiasedElements(QCP::aeAll);
  plot_->setMinimumSize(300, 300);
  plot_->setFocusPolicy(Qt::ClickFocus);  // a click takes the keys back from a text box
  plot_->setMaximumSize(MAX_VIEW_WIDTH, MAX_VIEW_HEIGHT);
  readout_ = new QLabel(this);
  readout_->setTextFormat(Qt::RichText);
  readout_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  readout_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(note_);
  layout->addWidget(trace_notes_);
  layout->addWidget(plot_, 1);
  layout->addWidget(readout_);

  auto* group = new QCPMarginGroup(plot_);
  QCPAxisRect* input = plot_->axisRect();
  MoveLegendToTopRow(plot_);
  auto* output = new QCPAxisRect(plot_);
  plot_->plotLayout()->addElement(2, 0, output);
  for (QCPAxisRect* rect : {input, output}) {
    rect->setMarginGroup(QCP::msLeft | QCP::msRight, group);
    rect->setRangeDrag(Qt::Horizontal | Qt::Vertical);
    rect->setRangeZoom(Qt::Horizontal);
    TimeAxis(rect)->setTicker(QSharedPointer<SiTicker>::create());
    ValueAxis(rect)->setTicker(QSharedPointer<SignedTicker>::create());
    TimeAxis(rect)->setLabel(tr("Time (s)"));
  }
  ValueAxis(input)->setLabel(tr("Input (V)"));
  ValueAxis(output)->setLabel(tr("Output (V)"));
  connect(TimeAxis(input), QOverload<const QCPRange&>::of(&QCPAxis::rangeChanged), TimeAxis(output),
          QOverload<const QCPRange&>::of(&QCPAxis::setRange));
  connect(TimeAxis(output), QOverload<const QCPRange&>::of(&QCPAxis::rangeChanged), TimeAxis(input),
          QOverload<const QCPRange&>::of(&QCPAxis::setRange));
  plot_->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
  plot_->setMouseTracking(true);
  connect(plot_, &QCustomPlot::mouseDoubleClick, this, &WaveformTab::Fit);
  connect(plot_, &QCustomPlot::mouseMove, this, &WaveformTab::OnMouseMove);
  UpdateCursor();
}

void WaveformTab::OnMouseMove(QMouseEvent* event) {
  if (event->buttons() != Qt::NoButton) return;  // panning
  QCPAxisRect* rect = plot_->axisRectAt(event->position());
  if (rect == nullptr || traces_.empty()) return;
  MoveCursor(TimeAxis(rect)->pixelToCoord(event->position().x()));
}

void WaveformTab::MoveCursor(double time_s) {
  cursor_s_ = time_s;
  UpdateCursor();
  plot_->replot(QCustomPlot::rpQueuedReplot);
}

// The cursor's line on both panels and the readout of each trace's sample
// nearest to it: the values kiv wave computes, not interpolated ones.
void WaveformTab::UpdateCursor() {
  for (QCPAbstractItem* item : cursor_items_) plot_->removeItem(item);
  cursor_items_.clear();
  // The readout keeps a row for every trace, so the plot never moves.
  const int rows = 1 + std::max<int>(1, traces_.size());
  readout_->setFixedHeight(ReadoutTableHeight(readout_->font(), rows));
  QString html = READOUT_TABLE +
                 QStringLiteral(
                     "<tr><th align=left>%1</th><th align=right>&nbsp;&nbsp;%2</th>"
                     "<th align=right>&nbsp;&nbsp;%3</th><th align=right>&nbsp;&nbsp;%4</th></tr>")
                     .arg(tr("Trace"), tr("Time (nearest sample)"), tr("Input"), tr("Output"));
  if (!cursor_s_ || traces_.empty()) {
    readout_->setText(tr("Move the mouse over the plots to read the samples."));
    return;
  }
  for (QCPAxisRect* rect : plot_->axisRects()) {
    auto* line = new QCPItemStraightLine(plot_);
    line->setClipAxisRect(rect);
    line->point1->setAxes(TimeAxis(rect), ValueAxis(rect));
    line->point2->setAxes(TimeAxis(rect), ValueAxis(rect));
    line->point1->setCoords(*cursor_s_, 0.0);
    line->point2->setCoords(*cursor_s_, 1.0);
    line->setPen(QPen(CURSOR_COLOR, 1, Qt::DotLine));
    cursor_items_.push_back(line);
  }
  for (const AnalysisTrace* trace : traces_) {
    const std::size_t i = NearestSample(trace->time_s, *cursor_s_);
    const QList<QCPAxisRect*> rects = plot_->axisRects();
    const double values[2] = {trace->input[i], trace->output[i]};
    for (int panel = 0; panel < 2; ++panel) {
      if (!std::isfinite(values[panel])) continue;
      auto* dot = new QCPItemTracer(plot_);
      dot->setClipAxisRect(rects[panel]);
      dot->position->setAxes(TimeAxis(rects[panel]), ValueAxis(rects[panel]));
      dot->position->setCoords(trace->time_s[i], values[panel]);
      dot->setStyle(QCPItemTracer::tsCircle);
      dot->setSize(6);
      dot->setPen(QPen(trace->color.darker(140)));
      dot->setBrush(trace->color);
      cursor_items_.push_back(dot);
    }
    html += QStringLiteral(
                "<tr><td><font color=%1>■</font> %2</td><td align=right>%3</td>"
                "<td align=right>%4</td><td align=right>%5</td></tr>")
                .arg(trace->color.name(), trace->Name().toHtmlEscaped(),
                     FormatSi(trace->time_s[i], QStringLiteral("s"), 6),
                     FormatSi(values[0], QStringLiteral("V"), 6),
                     FormatSi(values[1], QStringLiteral("V"), 6));
  }
  readout_->setText(html + QStringLiteral("</table>"));
}

QString WaveformTab::ReadoutHtml() const {
  const QString html = readout_->text();
  return html.startsWith(READOUT_TABLE) ? html : QString();
}

QString WaveformTab::ReadoutText() const {
  QTextDocument document;
  document.setHtml(readout_->text());
  return document.toPlainText();
}

QString WaveformTab::NoteText() const {
  return note_->text() + QLatin1Char('\n') + trace_notes_->text();
}

void WaveformTab::SetTraces(const std::vector<const AnalysisTrace*>& traces) {
  plot_->clearGraphs();
  traces_.clear();
  QList<QCPAxisRect*> rects = plot_->axisRects();
  QStringList notes;
  for (const AnalysisTrace* trace : traces) {
    if (trace->visible) notes += trace->waveform_notes;
    if (!trace->visible || !trace->has_waveform) continue;
    const QVector<double> time(trace->time_s.begin(), trace->time_s.end());
    const QVector<double> input(trace->input.begin(), trace->input.end());
    const QVector<double> output(trace->output.begin(), trace->output.end());
    QCPGraph* in = plot_->addGraph(TimeAxis(rects[0]), ValueAxis(rects[0]));
    in->setData(time, input, true);
    in->setPen(QPen(trace->color, 1.4));
    in->setName(trace->Name());
    QCPGraph* out = plot_->addGraph(TimeAxis(rects[1]), ValueAxis(rects[1]));
    out->setData(time, output, true);
    out->setPen(QPen(trace->color, 1.4));
    out->removeFromLegend();
    if (!trace->time_s.empty()) traces_.push_back(trace);
  }
  trace_notes_->setText(notes.join(QLatin1Char('\n')));
  trace_notes_->setVisible(!notes.isEmpty());
  ShowLegendRow(plot_, plot_->graphCount() > 0);
  UpdateCursor();
  Fit();
}

void WaveformTab::Fit() {
  plot_->rescaleAxes();
  for (QCPAxisRect* rect : plot_->axisRects()) {
    QCPAxis* axis = ValueAxis(rect);
    const double span = axis->range().size();
    axis->setRange(axis->range().lower - 0.05 * span, axis->range().upper + 0.05 * span);
  }
  plot_->replot();
}

}  // namespace kiv
