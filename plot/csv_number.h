// How every output writes a number: the shortest form that reads back to the
// same double, NaN as "nan", infinities as "inf" and "-inf". The CSVs use it,
// and so do the messages that name a value the CSV holds, so both agree.
//
//   char text[MAX_CSV_NUMBER_CHARS];
//   char* end = PutCsvNumber(text, 8050195.0);   // "8050195"
//   std::string s = FormatCsvNumber(1e7);          // "1e+07"
#pragma once

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <string>

namespace kiv {

// The longest number: sign, 17 digits, point, "e-308".
constexpr std::size_t MAX_CSV_NUMBER_CHARS = 24;

// Writes the number at out and returns the end; out has room for
// MAX_CSV_NUMBER_CHARS.
inline char* PutCsvNumber(char* out, double value) {
  if (std::isnan(value)) return std::copy_n("nan", 3, out);
  if (std::isinf(value))
    return value > 0 ? std::copy_n("inf", 3, out) : std::copy_n("-inf", 4, out);
  return std::to_chars(out, out + MAX_CSV_NUMBER_CHARS, value).ptr;
}

inline std::string FormatCsvNumber(double value) {
  char text[MAX_CSV_NUMBER_CHARS];
  return std::string(text, PutCsvNumber(text, value));
}

}  // namespace kiv
