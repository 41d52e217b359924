// Numbers as a filter designer reads them: SI prefixes instead of exponents,
// on axis ticks and in the readouts.
//
//   FormatSi(1.0e6, "Hz")      -> "1 MHz"
//   FormatSi(2.5e-7, "s", 3)   -> "250 ns"
//   WithMinusSign(QString::number(-3.0))   -> "−3"
//   axis->setTicker(QSharedPointer<SiLogTicker>::create());   // 100, 1 k, 10 k, 1 M
//
// Prefixes run from f (1e-15) to T (1e12); outside that the number keeps
// its exponent. NaN and infinities show as "—" and "∞". Negative numbers
// carry the minus sign U+2212, as every number the view shows.
#pragma once

#include <qcustomplot.h>

#include <QString>

namespace kiv {

// value with `significant` digits at most, trailing zeros dropped, then a
// space, the prefix and the unit ("" for none).
QString FormatSi(double value, const QString& unit, int significant = 4);

// A number as QString::number writes it, with U+2212 for its hyphens; a
// number that rounded to zero loses its sign ("-0.000" -> "0.000").
QString WithMinusSign(QString number);

// Linear axis whose tick labels carry SI prefixes (no unit: the axis title
// names it).
class SiTicker : public QCPAxisTicker {
 protected:
  QString getTickLabel(double tick, const QLocale& locale, QChar format_char,
                       int precision) override;
  QVector<double> createTickVector(double tick_step, const QCPRange& range) override;
};

// Linear axis of plain numbers (dB, degrees): no prefixes, a leading minus
// sign U+2212.
class SignedTicker : public QCPAxisTicker {
 protected:
  QString getTickLabel(double tick, const QLocale& locale, QChar format_char,
                       int precision) override;
};

// Logarithmic axis labelled 100, 1 k, 10 k, 1 M. Across a few decades the
// ticks fall on 1…9 × 10ⁿ with labels at 1, 2 and 5, so a narrow range still
// has numbers on it; where that leaves fewer than three labels (a zoom
// around 1 MHz), every tick is labelled, on an even 1-2-5 step
// (900 k, 950 k, 1 M, 1.05 M) with the digits the step needs.
class SiLogTicker : public QCPAxisTickerLog {
 protected:
  QString getTickLabel(double tick, const QLocale& locale, QChar format_char,
                       int precision) override;
  QVector<double> createTickVector(double tick_step, const QCPRange& range) override;
  int getSubTickCount(double tick_step) override;

 private:
  enum class Mode { kDecades, kOneTwoFive, kEvenStep };
  Mode mode_ = Mode::kDecades;  // chosen for the last range asked for
  int sub_ticks_ = 0;           // between two even-step ticks
  int digits_ = 3;              // significant digits of an even-step label
};

}  // namespace kiv
