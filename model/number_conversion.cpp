#include "model/number_conversion.h"

#include <locale.h>
#include <stdlib.h>

namespace kiv {
namespace {

// One "C" locale object for the whole run; strtod_l never looks at the
// process locale, which Qt sets from the user's environment.
locale_t CLocale() {
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c_locale;
}

}  // namespace

double ParseReal(const std::string& token) { return strtod_l(token.c_str(), nullptr, CLocale()); }

long long ParseInteger(const std::string& token) {
  // strtoll_l saturates at LLONG_MIN / LLONG_MAX on overflow.
  return strtoll_l(token.c_str(), nullptr, 10, CLocale());
}

std::size_t RealTextLength(const std::string& token) {
  char* end = nullptr;
  strtod_l(token.c_str(), &end, CLocale());
  return static_cast<std::size_t>(end - token.c_str());
}

std::size_t IntegerTextLength(const std::string& token) {
  char* end = nullptr;
  strtoll_l(token.c_str(), &end, 10, CLocale());
  return static_cast<std::size_t>(end - token.c_str());
}

}  // namespace kiv
