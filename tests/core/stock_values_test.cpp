// The preferred-value series: membership against the published tables, and
// the nearest value on a log scale at the boundaries where a rounding fault
// would show (geometric midpoints, the wrap from one decade to the next).
#include "design/stock_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace kiv::design {
namespace {

// The published E24 significands, and the older values where they depart
// from round(10^(i/24), 1).
const std::vector<double> kPublishedE24 = {1.0, 1.1, 1.2, 1.3, 1.5, 1.6, 1.8, 2.0,
                                           2.2, 2.4, 2.7, 3.0, 3.3, 3.6, 3.9, 4.3,
                                           4.7, 5.1, 5.6, 6.2, 6.8, 7.5, 8.2, 9.1};

TEST(StockValues, SeriesHoldThePublishedValues) {
  EXPECT_EQ(StockSignificands(StockSeries::kE24), kPublishedE24);
  EXPECT_EQ(StockSignificands(StockSeries::kE12),
            (std::vector<double>{1.0, 1.2, 1.5, 1.8, 2.2, 2.7, 3.3, 3.9, 4.7, 5.6, 6.8, 8.2}));
  EXPECT_EQ(StockSignificands(StockSeries::kE6),
            (std::vector<double>{1.0, 1.5, 2.2, 3.3, 4.7, 6.8}));
  EXPECT_EQ(StockSignificands(StockSeries::kE48).size(), 48u);
  EXPECT_EQ(StockSignificands(StockSeries::kE96).size(), 96u);
  EXPECT_EQ(StockSignificands(StockSeries::kE192).size(), 192u);
  // The formula's own values for E48/E96, and E192's one departure.
  for (int i = 0; i < 96; ++i) {
    const double formula = std::round(100.0 * std::pow(10.0, i / 96.0)) / 100.0;
    EXPECT_DOUBLE_EQ(StockSignificands(StockSeries::kE96)[i], formula) << i;
  }
  EXPECT_TRUE(IsStockValue(9.20, StockSeries::kE192));
  EXPECT_FALSE(IsStockValue(9.19, StockSeries::kE192));
  // Where E24 departs from the formula: 2.7 is stock, the formula's 2.6 is not.
  for (double older : {2.7, 3.0, 3.3, 3.6, 3.9, 4.3, 4.7, 8.2}) {
    EXPECT_TRUE(IsStockValue(older, StockSeries::kE24)) << older;
    const double formula =
        std::round(10.0 * std::pow(10.0, std::round(24 * std::log10(older)) / 24.0)) / 10.0;
    EXPECT_FALSE(IsStockValue(formula, StockSeries::kE24)) << formula;
  }
  EXPECT_TRUE(IsStockValue(4.7e-9, StockSeries::kE6));
  EXPECT_TRUE(IsStockValue(1e3, StockSeries::kE6));
  EXPECT_FALSE(IsStockValue(5.1e-6, StockSeries::kE12));
}

struct Nearest {
  double value;
  StockSeries series;
  double expected;
};

TEST(StockValues, NearestOnALogScale) {
  const double below = 1.0 - 1e-9, above = 1.0 + 1e-9;
  const Nearest cases[] = {
      // The geometric midpoint of 9.1 and 10 is sqrt(91) = 9.539; the
      // arithmetic one, 9.55, would send 9.54 down.
      {std::sqrt(91.0) * below, StockSeries::kE24, 9.1},
      {std::sqrt(91.0) * above, StockSeries::kE24, 10.0},
      {9.54, StockSeries::kE24, 10.0},
      // The decade wraps: 9.9e-9 rounds up to 1e-8, a new decade.
      {9.9e-9, StockSeries::kE24, 1e-8},
      {0.97, StockSeries::kE12, 1.0},
      {1.0, StockSeries::kE6, 1.0},
      {1.0e-12, StockSeries::kE192, 1.0e-12},
      {std::sqrt(1.0 * 1.5) * below, StockSeries::kE6, 1.0},
      {std::sqrt(1.0 * 1.5) * above, StockSeries::kE6, 1.5},
      {std::sqrt(6.8 * 10.0) * below * 1e3, StockSeries::kE6, 6.8e3},
      {std::sqrt(6.8 * 10.0) * above * 1e3, StockSeries::kE6, 1e4},
      {std::sqrt(2.7 * 3.0) * below, StockSeries::kE24, 2.7},
      {std::sqrt(2.7 * 3.0) * above, StockSeries::kE24, 3.0},
      {3.183098861837907e-09, StockSeries::kE24, 3.3e-9},
      {1.5915494309189534e-05, StockSeries::kE24, 1.6e-5},
      {9.19e3, StockSeries::kE192, 9.2e3},
      {9.87e6, StockSeries::kE96, 9.76e6},
  };
  for (const Nearest& c : cases) {
    // Exactly the double of the decimal value, so that it prints short.
    EXPECT_EQ(NearestStockValue(c.value, c.series), c.expected)
        << c.value << " in " << StockSeriesName(c.series);
  }
}

TEST(StockValues, SeriesAreNamedAsWritten) {
  EXPECT_EQ(StockSeriesNamed("E24"), StockSeries::kE24);
  EXPECT_EQ(StockSeriesNamed("E192"), StockSeries::kE192);
  EXPECT_FALSE(StockSeriesNamed("E25"));
  EXPECT_FALSE(StockSeriesNamed("e24"));
}

}  // namespace
}  // namespace kiv::design
