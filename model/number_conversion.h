// The two number conversions of the circuit file, with the C library's
// atof / atol meaning but independent of the process locale ('.' is always
// the decimal point) and without undefined behaviour on overflow.
#pragma once

#include <cstddef>
#include <string>

namespace kiv {

// The longest leading part of the token that strtod accepts in the "C"
// locale (blanks, sign, decimal or hex digits, exponent, inf, nan); 0.0 when
// there is none. Out-of-range values give +-inf or a (sub)normal/zero.
double ParseReal(const std::string& token);

// Optional blanks and sign, then decimal digits; 0 when there are none. A
// value beyond the 64-bit range saturates instead of wrapping, so a huge
// node number stays huge.
long long ParseInteger(const std::string& token);

// How many leading bytes of the token ParseReal / ParseInteger use (0 when
// they find no number): the rest of the token is ignored.
std::size_t RealTextLength(const std::string& token);
std::size_t IntegerTextLength(const std::string& token);

}  // namespace kiv
