/*
 * Checks the plot text helpers against C printf: fixed-point output over awkward values and
 * widths, axis labels with printf's rounding and signed zero, the spaced integer form, and
 * captions carrying UTF-8 unit bytes.
 */
#include "plot/text_format.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace kiv {
namespace {

// The test program never changes the locale, so the C library's printf is
// in the C locale here and serves as the oracle.
std::string Printf(const char* format, double value) {
  // 512 bytes fit the widest case, %12.3f or %1.6f of DBL_MAX: 309 integer digits plus sign, point
  // and up to 6 decimals.
  char text[512];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

TEST(TextFormat, FormatFixedMatchesPrintfForEveryKindOfValue) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Covers decimal ties that are not exact in binary (0.15, 0.35), exact ties that round to even
  // (0.25, 2.5), subnormals, values printing hundreds of digits, and signed NaN and infinity.
  const double values[] = {
      0.0,      -0.0,  0.05, 0.15, 0.25,       0.35,    -0.05,    3 * 0.1, 7 * 0.1, 9.95,   99.95,
      999.95,   -80.0, 80.0, 1e-7, 5e-324,     DBL_MIN, 1e15 + 1, 1e22,    1e300,   -1e300, DBL_MAX,
      -DBL_MAX, 0.5,   1.5,  2.5,  123456.789, 1e-300,  nan,      -nan,    inf,     -inf};
  const struct {
    const char* format;
    int width;
    int precision;
  } formats[] = {{"%3.1f", 3, 1}, {"%1.6f", 1, 6}, {"%0.0f", 0, 0}, {"%12.3f", 12, 3}};
  for (const auto& f : formats) {
    for (const double v : values) {
      EXPECT_EQ(FormatFixed(v, f.width, f.precision), Printf(f.format, v))
          << f.format << " of " << v;
    }
  }
}

TEST(TextFormat, AxisLabelsRoundLikePrintfAndKeepTheSignOfZero) {
  EXPECT_EQ(FormatAxisLabel(3 * 0.1), "0.3");  // 3 * 0.1 is a little above 0.3
  EXPECT_EQ(FormatAxisLabel(0.25), "0.2");     // an exact tie goes to even
  EXPECT_EQ(FormatAxisLabel(-0.0), "-0.0");
  EXPECT_EQ(FormatAxisLabel(-80.0), "-80.0");
  EXPECT_EQ(FormatAxisLabel(0.0), "0.0");
  // The sign bit of a NaN is printed.
  EXPECT_EQ(FormatAxisLabel(-std::numeric_limits<double>::quiet_NaN()), "-nan");
  EXPECT_EQ(FormatAxisLabel(std::numeric_limits<double>::infinity()), "inf");
  // NaN is right-aligned in the field like a number.
  EXPECT_EQ(FormatFixed(std::numeric_limits<double>::quiet_NaN(), 6, 1), "   nan");
}

TEST(TextFormat, SpacedIntegerIsASpaceThenTheDigits) {
  EXPECT_EQ(FormatSpacedInteger(1), " 1");
  EXPECT_EQ(FormatSpacedInteger(0), " 0");
  EXPECT_EQ(FormatSpacedInteger(-1), " -1");
  // INT_MIN, whose magnitude no int can hold, must still come out in full.
  EXPECT_EQ(FormatSpacedInteger(INT_MIN), " -2147483648");
}

TEST(TextFormat, CaptionsCarryTheirUnitsInUtf8) {
  // Both bounds print as %f with six decimals, and a negative zero keeps its sign.
  EXPECT_EQ(FrequencyCaption(100, 100000),
            "100.000000[Hz]\xEF\xBD\x9E"
            "100000.000000[Hz]");
  EXPECT_EQ(FrequencyCaption(-0.0, std::numeric_limits<double>::quiet_NaN()),
            "-0.000000[Hz]\xEF\xBD\x9E"
            "nan[Hz]");
  // The value is printed as given, with no scaling.
  EXPECT_EQ(WaveformCaption(1000 * 10.0), "10000.000000[\xCE\xBCs]");
  EXPECT_EQ(WaveformCaption(-2.5), "-2.500000[\xCE\xBCs]");
}

}  // namespace
}  // namespace kiv
