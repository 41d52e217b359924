#include "gui/analysis_view/waveform_tab.h"

#include <qcustomplot.h>

#include <QLabel>
#include <QVBoxLayout>

#include "gui/analysis_view/legend_row.h"
#include "gui/analysis_view/si_units.h"

namespace kiv {
namespace {

QCPAxis* TimeAxis(QCPAxisRect* rect) { return rect->axis(QCPAxis::atBottom); }
QCPAxis* ValueAxis(QCPAxisRect* rect) { return rect->axis(QCPAxis::atLeft); }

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
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(note_);
  layout->addWidget(trace_notes_);
  layout->addWidget(plot_, 1);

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
  connect(plot_, &QCustomPlot::mouseDoubleClick, this, &WaveformTab::Fit);
}

QString WaveformTab::NoteText() const {
  return note_->text() + QLatin1Char('\n') + trace_notes_->text();
}

void WaveformTab::SetTraces(const std::vector<const AnalysisTrace*>& traces) {
  plot_->clearGraphs();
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
  }
  trace_notes_->setText(notes.join(QLatin1Char('\n')));
  trace_notes_->setVisible(!notes.isEmpty());
  ShowLegendRow(plot_, plot_->graphCount() > 0);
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
