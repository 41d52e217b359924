#include "model/number_conversion.h"

#include <gtest/gtest.h>
#include <locale.h>
#include <stdlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace kiv {
namespace {

// What C's strtod gives in the "C" locale: the meaning ParseReal keeps.
double CStrtod(const std::string& token) {
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return strtod_l(token.c_str(), nullptr, c_locale);
}

std::size_t CStrtodLength(const std::string& token) {
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  char* end = nullptr;
  strtod_l(token.c_str(), &end, c_locale);
  return static_cast<std::size_t>(end - token.c_str());
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(NumberConversion, ParseRealReadsEveryTokenAsStrtodDoes) {
  const std::vector<std::string> tokens = {
      // ordinary and signed zeros
      "0", "-0", "0.0", "-0.000", "1", "-1", "+1", "+0", "-", "+", ".", "-.", ".5", "-.5", "5.",
      "007", "1.5e3", "1.5E+3", "2e-3", "1e", "1e+", "1e-", "1.e5", ".e5", "e5",
      // halfway and hard rounding cases
      "9007199254740993", "9007199254740992.5", "1e23", "8.589973e9", "2.2250738585072011e-308",
      "2.2250738585072014e-308", "0.1000000000000000055511151231257827021181583404541015625",
      "0.10000000000000000555111512312578270211815834045410156250000000000000001",
      "123456789012345678901234567890", "179769313486231580793728971405303415079934132710037",
      // the edges of the range
      "1.7976931348623157e308", "1.7976931348623158e308", "1.7976931348623159e308", "1e309",
      "-1e400", "4.9406564584124654e-324", "2.4703282292062328e-324", "2.4703282292062327e-324",
      "1e-310", "-7e-320", "1e-400", "0e999999",
      // spellings only strtod knows, and what follows a number
      "inf", "-inf", "INF", "infinity", "-Infinity", "nan", "NAN", "nan(123)", "-nan", "0x1p-3",
      "0X1.8P1", "-0x10", "0x", "1.5abc", "2,5", "3e2x", "1_000", "\r1", "\v2", "1\r", "１",
      "", "abc", "--1", "+-1", "0.5.5",
  };
  for (const std::string& token : tokens) {
    EXPECT_TRUE(SameBits(ParseReal(token), CStrtod(token))) << "'" << token << "'";
    EXPECT_EQ(RealTextLength(token), CStrtodLength(token)) << "'" << token << "'";
  }
}

// Node numbers and counts: strtoll's value and length in the "C" locale,
// on the plain digits the fast path reads and everything around them.
TEST(NumberConversion, ParseIntegerReadsEveryTokenAsStrtollDoes) {
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  const std::vector<std::string> tokens = {
      "0", "-0", "7", "-7", "+7", "007", "999", "123456789012345678", "-123456789012345678",
      "1234567890123456789", "9223372036854775807", "9223372036854775808", "-9223372036854775809",
      "99999999999999999999999", "", "-", "+", "12abc", "1.5", "1e3", " 5", "\t5", "5 ", "0x10",
      "--1", "１",
  };
  for (const std::string& token : tokens) {
    char* end = nullptr;
    const long long want = strtoll_l(token.c_str(), &end, 10, c_locale);
    EXPECT_EQ(ParseInteger(token), want) << "'" << token << "'";
    EXPECT_EQ(IntegerTextLength(token), static_cast<std::size_t>(end - token.c_str()))
        << "'" << token << "'";
  }
}

// Random plain decimals of every length and exponent, where the fast path
// does its work.
TEST(NumberConversion, ParseRealMatchesStrtodOnRandomDecimals) {
  std::mt19937_64 random(41);
  std::uniform_int_distribution<int> digit(0, 9);
  std::uniform_int_distribution<int> length(1, 40);
  std::uniform_int_distribution<int> exponent(-340, 320);
  std::uniform_int_distribution<int> choice(0, 3);
  for (int i = 0; i < 200000; ++i) {
    std::string token = choice(random) == 0 ? "-" : "";
    const int digits = length(random);
    const int point = std::uniform_int_distribution<int>(0, digits)(random);
    for (int d = 0; d < digits; ++d) {
      if (d == point && choice(random) != 0) token += '.';
      token += static_cast<char>('0' + digit(random));
    }
    if (choice(random) != 0) {
      token += 'e';
      token += std::to_string(exponent(random) / (choice(random) + 1));
    }
    ASSERT_TRUE(SameBits(ParseReal(token), CStrtod(token))) << "'" << token << "'";
    ASSERT_EQ(RealTextLength(token), CStrtodLength(token)) << "'" << token << "'";
  }
}

}  // namespace
}  // namespace kiv
