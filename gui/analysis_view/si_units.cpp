#include "gui/analysis_view/si_units.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace kiv {
namespace {

struct Prefix {
  int exponent;
  const char* symbol;
};
constexpr Prefix PREFIXES[] = {{12, "T"}, {9, "G"},  {6, "M"},  {3, "k"},   {0, ""},
                               {-3, "m"}, {-6, "µ"}, {-9, "n"}, {-12, "p"}, {-15, "f"}};

// Fewer decades than this get 1-2-5 labels on a logarithmic axis.
constexpr double NARROW_DECADES = 3.5;

// The mantissa in `significant` digits, without trailing zeros or a
// locale-dependent decimal mark.
QString Mantissa(double value, int significant) {
  QString text = QString::number(value, 'g', significant);
  if (text.contains(QLatin1Char('e'))) return WithMinusSign(text);
  if (text.contains(QLatin1Char('.'))) {
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
  }
  return WithMinusSign(text);
}

QString Joined(const QString& number, const QString& prefix, const QString& unit) {
  const QString suffix = prefix + unit;
  return suffix.isEmpty() ? number : number + QLatin1Char(' ') + suffix;
}

}  // namespace

QString WithMinusSign(QString number) {
  const bool zero = std::none_of(number.begin(), number.end(), [](QChar c) {
    return c >= QLatin1Char('1') && c <= QLatin1Char('9');
  });
  if (zero && number.startsWith(QLatin1Char('-'))) number.remove(0, 1);
  return number.replace(QLatin1Char('-'), QChar(0x2212));
}

QString FormatSi(double value, const QString& unit, int significant) {
  if (std::isnan(value)) return QStringLiteral("—");
  if (std::isinf(value))
    return Joined(value > 0 ? QStringLiteral("∞") : QStringLiteral("−∞"), {}, unit);
  if (value == 0.0) return Joined(QStringLiteral("0"), {}, unit);
  const double magnitude = std::fabs(value);
  for (const Prefix& prefix : PREFIXES) {
    const double scale = std::pow(10.0, prefix.exponent);
    // Rounding to `significant` digits may carry into the next prefix.
    const double rounded = QString::number(magnitude / scale, 'g', significant).toDouble();
    if (rounded >= 1.0 || prefix.exponent == -15) {
      if (rounded >= 1000.0 && prefix.exponent < 12) continue;
      return Joined(Mantissa(value / scale, significant), QString::fromUtf8(prefix.symbol), unit);
    }
  }
  return Joined(Mantissa(value, significant), {}, unit);
}

QString SiTicker::getTickLabel(double tick, const QLocale&, QChar, int) {
  return FormatSi(tick, {});
}

QVector<double> SiTicker::createTickVector(double tick_step, const QCPRange& range) {
  // Ticks are multiples of the step computed in floating point: a tick
  // meant to be zero may come out as 1e-20.
  QVector<double> ticks = QCPAxisTicker::createTickVector(tick_step, range);
  for (double& tick : ticks) {
    if (std::fabs(tick) < std::fabs(tick_step) * 1e-9) tick = 0.0;
  }
  return ticks;
}

QString SignedTicker::getTickLabel(double tick, const QLocale& locale, QChar format_char,
                                   int precision) {
  // Only the leading sign: the plot reads an exponent's own sign back
  // when it writes powers of ten.
  QString label = QCPAxisTicker::getTickLabel(tick, locale, format_char, precision);
  if (label.startsWith(QLatin1Char('-'))) label[0] = QChar(0x2212);
  return label;
}

namespace {

// The ticks 1…9 × 10ⁿ across the range, and how many of those within it
// carry the labels 1, 2 and 5.
QVector<double> DecadeTicks(const QCPRange& range, int& labelled) {
  QVector<double> ticks;
  labelled = 0;
  const int first = static_cast<int>(std::floor(std::log10(range.lower)));
  const int last = static_cast<int>(std::ceil(std::log10(range.upper)));
  for (int decade = first; decade <= last; ++decade) {
    for (int m = 1; m <= 9; ++m) {
      const double tick = m * std::pow(10.0, decade);
      ticks.push_back(tick);
      if ((m == 1 || m == 2 || m == 5) && range.contains(tick)) ++labelled;
    }
  }
  return ticks;
}

// The largest step of 1, 2 or 5 × 10ⁿ with at least `count` multiples in
// the range.
double EvenStep(const QCPRange& range, int count, int& sub_ticks) {
  double step = std::pow(10.0, std::ceil(std::log10(range.size())));
  constexpr double DOWN[] = {0.5, 0.4, 0.5};  // 10 -> 5 -> 2 -> 1 (× 10ⁿ)
  constexpr int SUB_TICKS[] = {4, 3, 4};      // a 5, a 2, a 1 step divided in fifths, quarters
  int next = 0;
  sub_ticks = 4;
  while (std::floor(range.upper / step) - std::ceil(range.lower / step) + 1 < count) {
    step *= DOWN[next];
    sub_ticks = SUB_TICKS[next];
    next = (next + 1) % 3;
  }
  return step;
}

}  // namespace

QString SiLogTicker::getTickLabel(double tick, const QLocale&, QChar, int) {
  if (mode_ == Mode::kEvenStep) return FormatSi(tick, {}, digits_);
  if (mode_ == Mode::kOneTwoFive) {
    const double mantissa = tick / std::pow(10.0, std::floor(std::log10(tick) + 1e-9));
    const long leading = std::lround(mantissa);
    if (leading != 1 && leading != 2 && leading != 5) return {};
  }
  return FormatSi(tick, {}, 3);
}

QVector<double> SiLogTicker::createTickVector(double tick_step, const QCPRange& range) {
  constexpr int MIN_LABELS = 3;
  const bool narrow =
      range.lower > 0 && range.upper > 0 && std::log10(range.upper / range.lower) < NARROW_DECADES;
  mode_ = Mode::kDecades;
  if (!narrow) return QCPAxisTickerLog::createTickVector(tick_step, range);
  int labelled = 0;
  QVector<double> ticks = DecadeTicks(range, labelled);
  mode_ = Mode::kOneTwoFive;
  if (labelled >= MIN_LABELS || !(range.size() > 0)) return ticks;

  mode_ = Mode::kEvenStep;
  const double step = EvenStep(range, MIN_LABELS, sub_ticks_);
  // Enough digits to tell neighbours apart: down to the step's own digit.
  const double largest = std::max(std::fabs(range.lower), std::fabs(range.upper));
  digits_ = std::max(
      3, static_cast<int>(std::floor(std::log10(largest)) - std::floor(std::log10(step))) + 1);
  ticks.clear();
  // One tick beyond each end, so the sub-ticks reach the axis' ends.
  for (double k = std::ceil(range.lower / step) - 1; k <= std::floor(range.upper / step) + 1; ++k) {
    if (k * step > 0) ticks.push_back(k * step);
  }
  return ticks;
}

int SiLogTicker::getSubTickCount(double tick_step) {
  switch (mode_) {
    case Mode::kDecades:
      return QCPAxisTickerLog::getSubTickCount(tick_step);
    case Mode::kOneTwoFive:
      return 0;
    case Mode::kEvenStep:
      return sub_ticks_;
  }
  return 0;
}

}  // namespace kiv
