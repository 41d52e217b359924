#include "model/number_conversion.h"

#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <cmath>

namespace kiv {
namespace {

// One "C" locale object for the whole run; strtod_l never looks at the
// process locale, which Qt sets from the user's environment.
locale_t CLocale() {
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c_locale;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Longer tokens are rare enough to leave to strtod.
constexpr std::size_t MAX_FAST_TOKEN = 48;

// The value of a token that is a plain decimal number and nothing else:
// an optional '-', digits with an optional point, an optional exponent.
// Both from_chars and strtod round such a number correctly (to nearest,
// ties to even), so they give the same double. Everything they might read
// differently goes to strtod instead: a '+' sign, hex, inf and nan
// spellings, blanks, a token with bytes after the number, and results that
// from_chars reports out of range (strtod gives 0, a subnormal or inf there).
bool ParsePlainDecimal(const std::string& token, double& value) {
  if (token.empty() || token.size() > MAX_FAST_TOKEN) return false;
  const std::size_t first = token[0] == '-' ? 1 : 0;
  if (first == token.size() || !(IsDigit(token[first]) || token[first] == '.')) return false;
  const char* end = token.data() + token.size();
  const auto [stop, error] = std::from_chars(token.data(), end, value);
  return error == std::errc() && stop == end && std::isfinite(value);
}

// The same for an integer token: an optional '-' and up to 18 digits, so
// that it fits a long long, and nothing else. strtoll and from_chars agree
// on such a token.
constexpr std::size_t MAX_FAST_DIGITS = 18;

bool ParsePlainInteger(const std::string& token, long long& value) {
  const std::size_t first = !token.empty() && token[0] == '-' ? 1 : 0;
  const std::size_t digits = token.size() - first;
  if (digits == 0 || digits > MAX_FAST_DIGITS) return false;
  for (std::size_t i = first; i < token.size(); ++i) {
    if (!IsDigit(token[i])) return false;
  }
  std::from_chars(token.data(), token.data() + token.size(), value);
  return true;
}

}  // namespace

double ParseReal(const std::string& token) {
  double value = 0.0;
  if (ParsePlainDecimal(token, value)) return value;
  return strtod_l(token.c_str(), nullptr, CLocale());
}

long long ParseInteger(const std::string& token) {
  long long value = 0;
  if (ParsePlainInteger(token, value)) return value;
  // strtoll_l saturates at LLONG_MIN / LLONG_MAX on overflow.
  return strtoll_l(token.c_str(), nullptr, 10, CLocale());
}

std::size_t RealTextLength(const std::string& token) {
  double value = 0.0;
  if (ParsePlainDecimal(token, value)) return token.size();
  char* end = nullptr;
  strtod_l(token.c_str(), &end, CLocale());
  return static_cast<std::size_t>(end - token.c_str());
}

std::size_t IntegerTextLength(const std::string& token) {
  long long value = 0;
  if (ParsePlainInteger(token, value)) return token.size();
  char* end = nullptr;
  strtoll_l(token.c_str(), &end, 10, CLocale());
  return static_cast<std::size_t>(end - token.c_str());
}

}  // namespace kiv
