// The texts the plots draw, formatted without the C library's locale: the
// decimal separator is always '.', whatever locale the front end has set.
//
//   FormatFixed(0.30000000000000004, 3, 1)   // "0.3", like printf("%3.1f")
//   FrequencyCaption(100, 100000)            // "100.000000[Hz]～100000.000000[Hz]"
//
// Each function gives byte for byte what glibc's printf gives for the
// corresponding format in the C locale, "nan", "-nan", "inf", "-inf" and
// "-0.0" included.
#pragma once

#include <string>

namespace kiv {

// printf("%<width>.<precision>f", value): right-aligned in at least `width`
// characters, padded with spaces, rounded as printf rounds (the exact binary
// value, ties to even). A negative width or precision counts as 0.
std::string FormatFixed(double value, int width, int precision);

// printf(" %d", value): a space, then the decimal digits with '-' if negative.
std::string FormatSpacedInteger(int value);

// "%3.1f": the labels of the axes and of the horizontal grid.
std::string FormatAxisLabel(double value);

// "%1f[Hz]～%1f[Hz]" of f_min and f_max (～ is U+FF5E in UTF-8).
std::string FrequencyCaption(double f_min, double f_max);

// "%1f[μs]" of the record's duration in microseconds (μ is U+03BC).
std::string WaveformCaption(double duration_us);

}  // namespace kiv
