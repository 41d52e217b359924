#include "analysis/complex_arith.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kiv {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::nan("");

bool IsPositiveNaN(double x) { return std::isnan(x) && !std::signbit(x); }

TEST(ComplexArith, QuotientFollowsSmithWithItsNaNRules) {
  const Complex q = Div({1, 2}, {3, 4});  // (1+2j)/(3+4j) = 0.44 + 0.08j
  EXPECT_DOUBLE_EQ(q.re, 0.44);
  EXPECT_DOUBLE_EQ(q.im, 0.08);
  const Complex big = Div({1e300, 1e300}, {1e300, 1e300});  // no overflow
  EXPECT_DOUBLE_EQ(big.re, 1.0);
  EXPECT_DOUBLE_EQ(big.im, 0.0);
  for (Complex w : {Complex{0, 0}, Complex{-0.0, 0}, Complex{kNaN, 1}, Complex{1, kNaN}}) {
    const Complex r = Div({1, 1}, w);
    EXPECT_TRUE(IsPositiveNaN(r.re) && IsPositiveNaN(r.im));
  }
  // An infinite divisor part: r = inf/inf is NaN, so d is NaN.
  const Complex r = Div({1, 1}, {kInf, kInf});
  EXPECT_TRUE(IsPositiveNaN(r.re));
  // The second branch, |Im w| >= |Re w|.
  const Complex j = Div({1, 0}, {0, 2});
  EXPECT_EQ(j.re, 0.0);
  EXPECT_EQ(j.im, -0.5);
}

TEST(ComplexArith, MagnitudeIsInfiniteBeforeNaNAndNeverOverflows) {
  EXPECT_EQ(Magnitude({3e300, 4e300}), 5e300);
  EXPECT_EQ(Magnitude({3e-300, 4e-300}), 5e-300);
  EXPECT_EQ(Magnitude({kInf, kNaN}), kInf);
  EXPECT_EQ(Magnitude({kNaN, -kInf}), kInf);
  EXPECT_TRUE(std::isnan(Magnitude({kNaN, 1})));
}

TEST(ComplexArith, ProductAndNegationArePlain) {
  const Complex p = Mul({kInf, 0}, {1, 0});  // inf*0 in the cross terms: NaN
  EXPECT_TRUE(std::isnan(p.im));
  const Complex n = Negate({0, 1});
  EXPECT_TRUE(std::signbit(n.re));
}

}  // namespace
}  // namespace kiv
