#include "gui/analysis_view/summary_panel.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

#include "gui/analysis_view/analysis_trace.h"
#include "gui/analysis_view/si_units.h"

namespace kiv {
namespace {

constexpr int kFrequencyDigits = 6;
constexpr int kDigits = 4;

QString Hz(double value) { return FormatSi(value, QStringLiteral("Hz"), kFrequencyDigits); }
QString Db(double value) {
  return std::isfinite(value) ? QString::number(value, 'f', 3) + QStringLiteral(" dB")
                              : QStringLiteral("—");
}

}  // namespace

QString TraceSummaryText(const AnalysisTrace& trace) {
  const ResponseSummary& s = trace.summary;
  const BandEdges& band = s.band;
  QStringList lines;
  lines << trace.Name();
  if (!band.found) {
    lines << SummaryPanel::tr("  no finite attenuation in the sweep");
    return lines.join(QLatin1Char('\n'));
  }
  // A pass band that runs to an end of the sweep (a low-pass or a
  // high-pass) has one edge: its centre and Q would only describe the sweep.
  const bool from_start = band.pass_low_hz == trace.sweep.front().frequency_hz;
  const bool to_end = band.pass_high_hz == trace.sweep.back().frequency_hz;
  if (from_start && !to_end) {
    lines << SummaryPanel::tr("  pass band up to %1").arg(Hz(band.pass_high_hz));
  } else if (to_end && !from_start) {
    lines << SummaryPanel::tr("  pass band from %1").arg(Hz(band.pass_low_hz));
  } else {
    lines << SummaryPanel::tr("  pass band %1 to %2")
                 .arg(Hz(band.pass_low_hz), Hz(band.pass_high_hz));
    lines << SummaryPanel::tr("  centre %1, bandwidth %2, Q %3")
                 .arg(Hz(s.centre_hz), Hz(s.bandwidth_hz), FormatSi(s.q, QString(), kDigits));
  }
  lines << SummaryPanel::tr("  ripple %1").arg(Db(s.ripple_db));
  lines << SummaryPanel::tr("  minimum attenuation %1 at %2")
               .arg(Db(band.minimum_db), Hz(band.minimum_hz));
  lines << SummaryPanel::tr("  group delay peak %1 at %2")
               .arg(FormatSi(s.delay_peak_s, QStringLiteral("s"), kDigits), Hz(s.delay_peak_hz));
  if (!band.complete) lines << SummaryPanel::tr("  the list of band edges may be incomplete");
  return lines.join(QLatin1Char('\n'));
}

SummaryPanel::SummaryPanel(QWidget* parent) : QGroupBox(tr("Summary"), parent) {
  auto* layout = new QVBoxLayout(this);
  text_ = new QLabel(this);
  text_->setWordWrap(true);
  text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  text_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  text_->setToolTip(
      tr("The pass band lies between the crossings of the minimum "
         "attenuation + 3 dB; kiv freq FILE --summary prints the same"));
  // However many traces and lines, the panel scrolls instead of pushing
  // the side panel past the window.
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setWidget(text_);
  layout->addWidget(scroll);
}

void SummaryPanel::ShowTraces(const std::vector<const AnalysisTrace*>& traces) {
  QStringList parts;
  for (const AnalysisTrace* trace : traces) {
    if (!trace->sweep.empty()) parts << TraceSummaryText(*trace);
  }
  text_->setText(parts.join(QStringLiteral("\n\n")));
}

QString SummaryPanel::Text() const { return text_->text(); }

}  // namespace kiv
