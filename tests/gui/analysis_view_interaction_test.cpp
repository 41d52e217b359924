// The analysis view used by hand, on the offscreen platform: the rubber
// band, the keys after a typed cursor, typed frequencies, the message bar,
// the language of every text, the signs and words of the readouts, and the
// level panel's range on a ladder whose attenuation overflows.
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QTabWidget>
#include <QTest>
#include <QTranslator>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <utility>

#include "analysis/nodal_solver.h"
#include "analysis/non_finite_results.h"
#include "analysis_view_fixture.h"
#include "gui/analysis_view/analysis_entry.h"
#include "gui/analysis_view/analysis_window.h"
#include "gui/analysis_view/frequency_tab.h"
#include "gui/analysis_view/si_units.h"
#include "gui/analysis_view/waveform_tab.h"
#include "model/circuit_reader.h"
#include "plot/frequency_plot.h"

namespace kiv {
namespace {

const QString BUTTERWORTH = QStringLiteral(KIV_EXAMPLES_DIR "/butterworth7.kiv");

// A divider, r1 over 1000 ohms and 1 nF: (r1 + 1000) / 1000 at low frequencies.
QByteArray Divider(int r1) {
  return QStringLiteral(
             "begin element\nR %1 1 2\nC 1e-9 2 0\nR 1000 2 0\nend\n"
             "begin freq\nf_min 1e3\nf_max 1e7\noutput_node 2\nend\n")
      .arg(r1)
      .toUtf8();
}

// The benchmark's doubly terminated LC ladder up to node 999 (ladder nodes
// 3, 5, ... 999): past about 8 MHz its attenuation overflows a double.
QByteArray Ladder999(double y_max) {
  QByteArray text = "begin element\nR 50 1 3\n";
  for (int node = 3; node <= 999; node += 2) {
    text += QByteArray("C 1e-9 ") + QByteArray::number(node) + " 0\n";
    if (node < 999) {
      text += QByteArray("L 2.5e-6 ") + QByteArray::number(node) + ' ' +
              QByteArray::number(node + 2) + '\n';
    }
  }
  text += "R 50 999 0\nend\nbegin freq\nf_min 1e3\nf_max 1e7\nY_max " + QByteArray::number(y_max) +
          "\nY_memori 10\ngain_hosei 6.02\noutput_node 999\nend\n";
  return text;
}

// The file's attenuation level at f from a fresh model and the literal solver.
double LiteralLevel(const QString& path, double f) {
  auto model = NewCircuitModel();
  EXPECT_EQ(ReadCircuitFile(QFile::encodeName(path).toStdString(), *model).status,
            ReadStatus::kRead);
  return AttenuationLevel(ComputeAttenuation(*model, f), model->gain_hosei);
}

QCPAxis* FrequencyAxis(const AnalysisWindow& view, FrequencyTab::Panel panel) {
  return view.Frequency()->Rect(panel)->axis(QCPAxis::atBottom);
}
QCPAxis* ValueAxis(const AnalysisWindow& view, FrequencyTab::Panel panel) {
  return view.Frequency()->Rect(panel)->axis(QCPAxis::atLeft);
}

// The readout's row of a fixed cursor ("A", "B"): its cursor cell and the
// cells after it (frequency, level, phase, delay). The plain text of the
// readout's table has one cell a line.
std::optional<QStringList> CursorRow(const FrequencyTab& tab, const QString& name) {
  const QStringList lines = tab.ReadoutText().split(QLatin1Char('\n'));
  for (int i = 0; i + 4 < lines.size(); ++i) {
    if (lines[i] == name || lines[i].startsWith(name + QStringLiteral(" ("))) {
      return lines.mid(i, 5);
    }
  }
  return std::nullopt;
}

// Every text item of a plot, and its axis titles and tick labels.
QStringList PlotTexts(QCustomPlot* plot) {
  plot->replot();
  QStringList texts;
  for (int i = 0; i < plot->itemCount(); ++i) {
    if (auto* text = qobject_cast<QCPItemText*>(plot->item(i))) {
      if (text->visible()) texts << text->text();
    }
  }
  for (QCPAxisRect* rect : plot->axisRects()) {
    for (QCPAxis* axis : rect->axes()) {
      texts << axis->label();
      texts += axis->tickVectorLabels().toList();
    }
  }
  return texts;
}

bool HasJapanese(const QString& text) {
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if ((u >= 0x3040 && u <= 0x30FF) || (u >= 0x4E00 && u <= 0x9FFF) ||
        (u >= 0xFF00 && u <= 0xFFEF)) {
      return true;
    }
  }
  return false;
}

class AnalysisViewInteractionTest : public AnalysisViewFixture {
 protected:
  void Replace(const QString& path, const QByteArray& bytes) {
    const QString temporary = path + QStringLiteral(".new");
    QFile file(temporary);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    ASSERT_EQ(
        std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()),
        0);
  }

  void Activate() {
    view_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view_));
  }

  // Types into a cursor box and presses Enter, as a user does.
  void TypeCursor(int which, const QString& text) {
    QLineEdit* box = view_->CursorBox(which);
    box->setFocus(Qt::MouseFocusReason);
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    for (const QChar c : text) {
      // QTest has key codes for ASCII only; the rest arrives as text alone.
      if (c.unicode() < 0x80) {
        QTest::keyClick(box, c.toLatin1());
      } else {
        QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
      }
    }
    QTest::keyClick(box, Qt::Key_Return);
  }

  void SendMouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons,
                 Qt::KeyboardModifiers modifiers) {
    QCustomPlot* plot = view_->Frequency()->Plot();
    QMouseEvent event(type, QPointF(at), plot->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons,
                      modifiers);
    QApplication::sendEvent(plot, &event);
  }
};

TEST_F(AnalysisViewInteractionTest, CtrlDragZoomsBothAxesToTheRubberBand) {
  view_->OpenFiles({BUTTERWORTH});
  QCustomPlot* plot = view_->Frequency()->Plot();
  plot->replot();
  QCPAxisRect* rect = view_->Frequency()->Rect(FrequencyTab::kLevel);
  QCPAxis* frequency = FrequencyAxis(*view_, FrequencyTab::kLevel);
  QCPAxis* level = ValueAxis(*view_, FrequencyTab::kLevel);
  const QPoint from(rect->left() + rect->width() / 4, rect->top() + rect->height() / 4);
  const QPoint to(rect->left() + rect->width() / 2, rect->top() + rect->height() * 3 / 4);
  const double f_from = frequency->pixelToCoord(from.x()), f_to = frequency->pixelToCoord(to.x());
  const double level_top = level->pixelToCoord(from.y()),
               level_bottom = level->pixelToCoord(to.y());

  SendMouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::ControlModifier);
  SendMouse(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton, Qt::ControlModifier);
  SendMouse(QEvent::MouseMove, to, Qt::LeftButton, Qt::ControlModifier);
  SendMouse(QEvent::MouseButtonRelease, to, Qt::NoButton, Qt::ControlModifier);

  // Within a pixel of the band, on the frequency axis of every panel.
  const double pixel_ratio = std::pow(f_to / f_from, 1.0 / (to.x() - from.x()));
  EXPECT_NEAR(std::log(frequency->range().lower), std::log(f_from), std::log(pixel_ratio) * 1.5);
  EXPECT_NEAR(std::log(frequency->range().upper), std::log(f_to), std::log(pixel_ratio) * 1.5);
  EXPECT_EQ(FrequencyAxis(*view_, FrequencyTab::kDelay)->range(), frequency->range());
  const double level_pixel = (level_top - level_bottom) / (to.y() - from.y());
  EXPECT_NEAR(level->range().lower, level_bottom, level_pixel * 1.5);
  EXPECT_NEAR(level->range().upper, level_top, level_pixel * 1.5);
  EXPECT_FALSE(CursorRow(*view_->Frequency(), QStringLiteral("A"))) << "a drag sets no cursor";

  // The next plain drag pans again instead of drawing a band.
  const QCPRange zoomed = frequency->range();
  SendMouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::NoModifier);
  SendMouse(QEvent::MouseMove, from + QPoint(40, 0), Qt::LeftButton, Qt::NoModifier);
  SendMouse(QEvent::MouseButtonRelease, from + QPoint(40, 0), Qt::NoButton, Qt::NoModifier);
  EXPECT_LT(frequency->range().lower, zoomed.lower);
  EXPECT_NEAR(frequency->range().upper / frequency->range().lower, zoomed.upper / zoomed.lower,
              1e-9 * zoomed.upper / zoomed.lower);
}

TEST_F(AnalysisViewInteractionTest, ShortcutsWorkAfterEnterInACursorBox) {
  view_->OpenFiles({BUTTERWORTH});
  Activate();
  QCPAxis* frequency = FrequencyAxis(*view_, FrequencyTab::kLevel);
  const QCPRange fitted = frequency->range();
  frequency->setRange(1e5, 1e6);  // as a user's zoom

  TypeCursor(0, QStringLiteral("2 MHz"));
  const std::optional<QStringList> row = CursorRow(*view_->Frequency(), QStringLiteral("A"));
  ASSERT_TRUE(row);
  EXPECT_EQ((*row)[1], QStringLiteral("2 MHz"));
  EXPECT_NE(QApplication::focusWidget(), view_->CursorBox(0));

  // The keys go where the focus is, as from a keyboard.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
  EXPECT_EQ(frequency->range(), fitted) << "Home fits";
  QApplication::clipboard()->clear();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_FALSE(QApplication::clipboard()->image().isNull()) << "Ctrl+C copies the picture";

  // A refused entry keeps the keys in the box, to be corrected there.
  TypeCursor(1, QStringLiteral("2 mhz"));
  EXPECT_EQ(QApplication::focusWidget(), view_->CursorBox(1));
}

// Typed frequencies read as the design command's options: M and meg are
// mega, a lower-case m, a negative value or anything else is refused with a
// sentence, and the cursor's old readout is marked stale.
TEST_F(AnalysisViewInteractionTest, TypedCursorFrequencies) {
  view_->OpenFiles({BUTTERWORTH});
  const struct {
    const char* text;
    double hz;         // 0: refused
    const char* says;  // the refusal's words
  } cases[] = {
      {"2 MHz", 2e6, ""},
      {" 2 MHz ", 2e6, ""},
      {"2M", 2e6, ""},
      {"2meg", 2e6, ""},
      {"1.5 MEG", 1.5e6, ""},
      {"150k", 150e3, ""},
      {"2e6", 2e6, ""},
      {"2e6 Hz", 2e6, ""},
      {"2 mhz", 0, "milli"},
      {"2m", 0, "milli"},
      {"-1 MHz", 0, "above zero"},
      {"\u22121 MHz", 0, "is not a frequency"},
      {"0", 0, "above zero"},
      {"2,5k", 0, "is not a frequency"},
      {"MHz", 0, "is not a frequency"},
      {"abc", 0, "is not a frequency"},
      {"inf", 0, "out of range"},
  };
  FrequencyTab* tab = view_->Frequency();
  for (const auto& c : cases) {
    const QString text = QString::fromUtf8(c.text);
    SCOPED_TRACE(text.toStdString());
    tab->SetFixedCursor(0, 1e5);  // the value before the entry
    TypeCursor(0, text);
    const std::optional<QStringList> row = CursorRow(*tab, QStringLiteral("A"));
    ASSERT_TRUE(row) << tab->ReadoutText().toStdString();
    if (c.hz > 0) {
      EXPECT_EQ((*row)[0], QStringLiteral("A"));
      EXPECT_EQ((*row)[1], FormatSi(c.hz, QStringLiteral("Hz"), 6));
      EXPECT_EQ((*row)[2],
                QString::number(LiteralLevel(BUTTERWORTH, c.hz), 'f', 3) + QStringLiteral(" dB"));
      EXPECT_TRUE(view_->Messages().isEmpty()) << view_->Messages().toStdString();
    } else {
      EXPECT_TRUE(view_->Messages().contains(QString::fromUtf8(c.says)))
          << view_->Messages().toStdString();
      EXPECT_TRUE(view_->Messages().contains(QStringLiteral("'%1'").arg(text.trimmed())));
      EXPECT_TRUE((*row)[0].contains(QStringLiteral("stale"))) << (*row)[0].toStdString();
      EXPECT_EQ((*row)[1], QStringLiteral("100 kHz")) << "the old value, marked";
      EXPECT_EQ(view_->CursorBox(0)->text(), text) << "kept for correcting";
    }
  }
}

TEST_F(AnalysisViewInteractionTest, TheMessageBarDropsWhatAGoodReloadOrEntryAnswers) {
  const QString good = Write(QStringLiteral("good.kiv"), Divider(1000));
  const QString never = Write(QStringLiteral("never.kiv"), "begin element\nX 5 2 0\nend\n");
  view_->OpenFiles({good, never});
  ASSERT_EQ(view_->TraceCount(), 1);
  EXPECT_TRUE(view_->Messages().contains(QStringLiteral("never.kiv:2:")));

  // Broken and fixed again, by F5.
  Replace(good, "begin element\nQ 1 1 2\nend\n");
  view_->ReloadAll();
  EXPECT_TRUE(view_->Messages().contains(QStringLiteral("good.kiv:2:")));
  EXPECT_TRUE(view_->Messages().contains(QStringLiteral("still showing")));
  Replace(good, Divider(3000));
  view_->ReloadAll();
  EXPECT_NEAR(view_->Trace(0).sweep.front().level_db, 20 * std::log10(4.0), 1e-3);
  EXPECT_FALSE(view_->Messages().contains(QStringLiteral("good.kiv")))
      << view_->Messages().toStdString();
  EXPECT_FALSE(view_->Messages().contains(QStringLiteral("still showing")));
  EXPECT_TRUE(view_->Messages().contains(QStringLiteral("never.kiv:2:")))
      << "the other file is still broken";

  // Broken and fixed again on disk: the reload on change clears it too.
  Replace(good, "begin element\nQ 1 1 2\nend\n");
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return view_->Messages().contains(QStringLiteral("still showing")); }, 5000));
  Replace(good, Divider(1000));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return !view_->Messages().contains(QStringLiteral("good.kiv")); }, 5000))
      << view_->Messages().toStdString();

  // A refused frequency goes with the next good one.
  TypeCursor(0, QStringLiteral("abc"));
  EXPECT_TRUE(view_->Messages().contains(QStringLiteral("'abc' is not a frequency")));
  TypeCursor(0, QStringLiteral("2 MHz"));
  EXPECT_FALSE(view_->Messages().contains(QStringLiteral("abc")));
  TypeCursor(1, QStringLiteral("2 mhz"));
  EXPECT_TRUE(view_->Messages().contains(QStringLiteral("milli")));
  view_->Frequency()->SetFixedCursor(1, std::nullopt);  // as Esc does
  EXPECT_FALSE(view_->Messages().contains(QStringLiteral("milli")));

  // With nothing left to say, the bar goes.
  view_->OpenFiles({Write(QStringLiteral("never.kiv"), Divider(2000))});
  EXPECT_TRUE(view_->Messages().isEmpty()) << view_->Messages().toStdString();
}

// The classic window's Japanese texts stay there and on the command line;
// the view, untranslated, is English throughout.
TEST_F(AnalysisViewInteractionTest, NoJapaneseTextUnderAnEnglishLocale) {
  const QByteArray circuit =
      "begin element\nR 50 1 2\nC 1e-9 2 0\nR 50 2 0\nend\n"
      "begin freq\nf_min 1e3\nf_max 1e7\noutput_node 2\nend\n";
  view_->OpenFiles({BUTTERWORTH,  // no samples
                    Write(QStringLiteral("no_period.kiv"), circuit + "begin hakei\n1\n2\nend\n"),
                    Write(QStringLiteral("odd.kiv"),
                          circuit + "begin hakei\nsampling_period 0.1\n1\n2\n3\nend\n")});
  ASSERT_EQ(view_->TraceCount(), 3) << view_->Messages().toStdString();
  view_->Frequency()->SetFixedCursor(0, 1e5);
  view_->Frequency()->SetFixedCursor(1, 2e6);
  view_->Frequency()->MoveCursor(1e6);

  QStringList texts = {view_->windowTitle(), view_->Messages(), view_->Waveform()->NoteText(),
                       view_->Frequency()->ReadoutText(), view_->Frequency()->MarkerText()};
  texts += PlotTexts(view_->Frequency()->Plot());
  texts += PlotTexts(view_->Waveform()->Plot());
  for (QWidget* widget : view_->findChildren<QWidget*>()) {
    if (auto* label = qobject_cast<QLabel*>(widget)) texts << label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) texts << button->text();
    if (auto* group = qobject_cast<QGroupBox*>(widget)) texts << group->title();
    if (auto* box = qobject_cast<QLineEdit*>(widget)) texts << box->placeholderText();
    texts << widget->toolTip();
  }
  for (int i = 0; i < view_->Tabs()->count(); ++i) texts << view_->Tabs()->tabText(i);
  for (QAction* action : view_->findChildren<QAction*>()) texts << action->text();

  const QString waveform = view_->Waveform()->NoteText();
  EXPECT_TRUE(
      waveform.contains(QStringLiteral("butterworth7.kiv: the file has no waveform samples")))
      << waveform.toStdString();
  EXPECT_TRUE(waveform.contains(QStringLiteral("no_period.kiv: the file sets no sampling_period")))
      << waveform.toStdString();
  EXPECT_TRUE(waveform.contains(QStringLiteral("odd.kiv: the number of waveform samples is odd")))
      << waveform.toStdString();
  for (const QString& text : texts) EXPECT_FALSE(HasJapanese(text)) << text.toStdString();

  // Under a Japanese locale the view says the same in Japanese.
  QTranslator japanese;
  ASSERT_TRUE(LoadViewTranslation(japanese, QLocale(QLocale::Japanese, QLocale::Japan)));
  QCoreApplication::installTranslator(&japanese);
  view_->ReloadAll();
  const QString translated = view_->Waveform()->NoteText();
  QCoreApplication::removeTranslator(&japanese);
  EXPECT_TRUE(translated.contains(QString::fromUtf8("butterworth7.kiv: 波形データが有りません")))
      << translated.toStdString();
}

// Gain and attenuation each in their own words; one minus sign throughout.
TEST_F(AnalysisViewInteractionTest, MarkersAndReadoutsSpeakTheShownQuantity) {
  view_->OpenFiles({BUTTERWORTH});
  FrequencyTab* tab = view_->Frequency();
  tab->SetFixedCursor(0, 1e5);
  tab->SetFixedCursor(1, 2e6);
  const auto edge_labels = [&] {
    QStringList labels;
    for (const QString& text : PlotTexts(tab->Plot())) {
      if (text.contains(QStringLiteral(" dB at "))) labels << text;
    }
    return labels;
  };

  EXPECT_TRUE(tab->MarkerText().contains(QStringLiteral("minimum")))
      << tab->MarkerText().toStdString();
  EXPECT_TRUE(tab->MarkerText().contains(QStringLiteral("+3 dB edges")));
  ASSERT_EQ(edge_labels().size(), 1);
  EXPECT_TRUE(edge_labels()[0].startsWith(QStringLiteral("+3 dB at "))) << "3 dB more attenuation";
  const QString phase_of_a = ValueAxis(*view_, FrequencyTab::kPhase)->label();
  EXPECT_TRUE(phase_of_a.contains(QStringLiteral("V1/Vout"))) << phase_of_a.toStdString();

  view_->SetShowGain(true);
  const QString markers = tab->MarkerText();
  EXPECT_TRUE(markers.contains(QStringLiteral("maximum"))) << markers.toStdString();
  EXPECT_FALSE(markers.contains(QStringLiteral("minimum"))) << markers.toStdString();
  EXPECT_TRUE(markers.contains(QString::fromUtf8("\u22123 dB edges")));
  ASSERT_EQ(edge_labels().size(), 1);
  EXPECT_TRUE(edge_labels()[0].startsWith(QString::fromUtf8("\u22123 dB at ")));
  const QString transfer_phase = ValueAxis(*view_, FrequencyTab::kPhase)->label();
  EXPECT_TRUE(transfer_phase.contains(QStringLiteral("Vout/V1"))) << transfer_phase.toStdString();

  // Gains, phases and the B−A delay are negative here: each with U+2212.
  const QString readout = tab->ReadoutText();
  EXPECT_FALSE(readout.contains(QLatin1Char('-'))) << readout.toStdString();
  EXPECT_GE(readout.count(QChar(0x2212)), 4) << readout.toStdString();
  for (FrequencyTab::Panel panel : {FrequencyTab::kLevel, FrequencyTab::kPhase}) {
    const QStringList ticks = ValueAxis(*view_, panel)->tickVectorLabels().toList();
    EXPECT_FALSE(ticks.join(' ').contains(QLatin1Char('-'))) << ticks.join(' ').toStdString();
  }
}

// A 100-section LC ladder fed through an inductor of 1e-315 H breaks twice:
// below f0 = 1 / (2 pi L DBL_MAX), about 885 kHz, that inductor's admittance
// -1/(2 pi f L) overflows, and above about 2.9 MHz |A| does. Each run has its own
// band and line, with the cause the core finds there; the command line's
// one warning names the same two causes at its first and last point.
TEST_F(AnalysisViewInteractionTest, EachRunWithoutValuesIsNamedWithTheCoresCause) {
  QByteArray text = "begin element\nR 50 1 2\nL 1e-315 2 3\n";
  for (int node = 3; node < 201; node += 2) {
    text += "C 4e-8 " + QByteArray::number(node) + " 0\nL 1e-4 " + QByteArray::number(node) + ' ' +
            QByteArray::number(node + 2) + '\n';
  }
  text += "C 4e-8 201 0\nR 50 201 0\nend\nbegin freq\nf_min 1e3\nf_max 1e7\noutput_node 201\nend\n";
  view_->OpenFiles({Write(QStringLiteral("ladder_l.kiv"), text)});
  ASSERT_EQ(view_->TraceCount(), 1) << view_->Messages().toStdString();
  const std::vector<ResponsePoint>& sweep = view_->Trace(0).sweep;
  const auto finite = [&](std::size_t i) { return std::isfinite(sweep[i].level_db); };
  std::size_t passband = 0;  // the first point with a value
  while (passband < sweep.size() && !finite(passband)) ++passband;
  std::size_t overflow = passband;  // the first point past it without one
  while (overflow < sweep.size() && finite(overflow)) ++overflow;
  ASSERT_GT(passband, 0u);
  ASSERT_LT(overflow, sweep.size());
  const double f0 = 1.0 / (2.0 * M_PI * 1e-315 * std::numeric_limits<double>::max());
  EXPECT_LT(sweep[passband - 1].frequency_hz, f0);
  EXPECT_GE(sweep[passband].frequency_hz, f0);
  EXPECT_GT(sweep[overflow].frequency_hz, 2e6);
  for (std::size_t i = overflow; i < sweep.size(); ++i) EXPECT_FALSE(finite(i)) << i;

  const auto range = FindNonFiniteResults(*view_->Trace(0).model, sweep);
  ASSERT_TRUE(range);
  EXPECT_EQ(range->cause, NonFiniteCause::kElementValue);
  EXPECT_EQ(range->last_cause, NonFiniteCause::kAttenuationOverflow);

  QStringList notes;
  for (const QString& line : PlotTexts(view_->Frequency()->Plot())) {
    if (line.contains(QStringLiteral("no value"))) notes << line.split('\n');
  }
  const auto hz = [&](std::size_t i) {
    return FormatSi(sweep[i].frequency_hz, QStringLiteral("Hz"), 6);
  };
  const QStringList expected = {
      QStringLiteral("ladder_l.kiv: no values from 1 kHz to ") + hz(passband - 1) +
          QStringLiteral(" (an element's admittance is infinite or not a number: a value of 0, "
                         "inf or nan)"),
      QStringLiteral("ladder_l.kiv: no values from ") + hz(overflow) +
          QStringLiteral(" to 10 MHz (overflow: |A| is beyond the largest number, about 6154 dB)")};
  EXPECT_EQ(notes, expected) << notes.join('\n').toStdString();
}

// The level panel starts at the file's Y_max (0 dB to Y_max, as the classic
// plot), not at a fit that a stop band thousands of dB deep would flatten;
// where the values overflow, the plot says where and why.
TEST_F(AnalysisViewInteractionTest, TheLevelPanelFollowsYMaxAndTheOverflowIsNamed) {
  const struct {
    const char* name;
    double y_max;
  } cases[] = {{"ladder100.kiv", 100}, {"ladder60.kiv", 60}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = Write(QString::fromLatin1(c.name), Ladder999(c.y_max));
    view_->OpenFiles({path});
    ASSERT_EQ(view_->TraceCount(), 1) << view_->Messages().toStdString();
    QCPAxis* level = ValueAxis(*view_, FrequencyTab::kLevel);
    for (const bool gain : {false, true}) {
      view_->SetShowGain(gain);
      view_->Frequency()->Fit();
      const QCPRange shown =
          gain ? QCPRange(-level->range().upper, -level->range().lower) : level->range();
      EXPECT_LE(shown.lower, 0.0) << gain;
      EXPECT_GE(shown.lower, -0.1 * c.y_max) << gain;
      EXPECT_GE(shown.upper, c.y_max) << gain;
      EXPECT_LE(shown.upper, 1.1 * c.y_max) << gain;
    }
    view_->SetShowGain(false);

    // The first and last sweep points without a value, named on the plot.
    const std::vector<ResponsePoint>& sweep = view_->Trace(0).sweep;
    std::size_t first = 0;
    while (first < sweep.size() && std::isfinite(sweep[first].level_db)) ++first;
    ASSERT_LT(first, sweep.size());
    EXPECT_GT(sweep[first].frequency_hz, 7e6);
    QStringList notes;
    for (const QString& text : PlotTexts(view_->Frequency()->Plot())) {
      if (text.contains(QStringLiteral("no values"))) notes << text;
    }
    ASSERT_EQ(notes.size(), 1) << notes.join('\n').toStdString();
    // The core's check, which the command line's warning reports, finds the
    // same points and the same cause as the note names.
    const auto range = FindNonFiniteResults(*view_->Trace(0).model, sweep);
    ASSERT_TRUE(range);
    EXPECT_EQ(range->first, first);
    EXPECT_EQ(range->last, sweep.size() - 1);
    EXPECT_EQ(range->cause, NonFiniteCause::kAttenuationOverflow);
    EXPECT_EQ(range->last_cause, NonFiniteCause::kAttenuationOverflow);
    EXPECT_EQ(notes[0], QString::fromLatin1(c.name) + QStringLiteral(": no values from ") +
                            FormatSi(sweep[first].frequency_hz, QStringLiteral("Hz"), 6) +
                            QStringLiteral(" to 10 MHz (overflow: |A| is beyond the largest "
                                           "number, about 6154 dB)"));
    view_->RemoveTrace(0);
  }

  // Without Y_max the panel fits the curve.
  view_->OpenFiles({Write(QStringLiteral("divider.kiv"), Divider(1000))});
  const QCPRange fitted = ValueAxis(*view_, FrequencyTab::kLevel)->range();
  const std::vector<ResponsePoint>& sweep = view_->Trace(0).sweep;
  const auto [least, most] = std::minmax_element(
      sweep.begin(), sweep.end(),
      [](const ResponsePoint& a, const ResponsePoint& b) { return a.level_db < b.level_db; });
  EXPECT_LT(fitted.lower, least->level_db);
  EXPECT_GT(fitted.upper, most->level_db);
  EXPECT_LT(fitted.size(), 1.2 * (most->level_db - least->level_db));
}

}  // namespace
}  // namespace kiv
