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

QString SiLogTicker::getTickLabel(double tick, const QLocale&, QChar, int) {
  if (narrow_) {
    const double mantissa = tick / std::pow(10.0, std::floor(std::log10(tick) + 1e-9));
    const long leading = std::lround(mantissa);
    if (leading != 1 && leading != 2 && leading != 5) return {};
  }
  return FormatSi(tick, {}, 3);
}

QVector<double> SiLogTicker::createTickVector(double tick_step, const QCPRange& range) {
  narrow_ =
      range.lower > 0 && range.upper > 0 && std::log10(range.upper / range.lower) < NARROW_DECADES;
  if (!narrow_) return QCPAxisTickerLog::createTickVector(tick_step, range);
  QVector<double> ticks;
  const int first = static_cast<int>(std::floor(std::log10(range.lower)));
  const int last = static_cast<int>(std::ceil(std::log10(range.upper)));
  for (int decade = first; decade <= last; ++decade) {
    for (int m = 1; m <= 9; ++m) ticks.push_back(m * std::pow(10.0, decade));
  }
  return ticks;
}

int SiLogTicker::getSubTickCount(double tick_step) {
  return narrow_ ? 0 : QCPAxisTickerLog::getSubTickCount(tick_step);
}

}  // namespace kiv
