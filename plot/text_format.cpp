#include "plot/text_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace kiv {
namespace {

constexpr int AXIS_LABEL_WIDTH = 3;  // "%3.1f"
constexpr int AXIS_LABEL_PRECISION = 1;
constexpr int CAPTION_WIDTH = 1;      // "%1f"
constexpr int CAPTION_PRECISION = 6;  // printf's default precision for %f

constexpr const char* HERTZ_UNIT = "[Hz]";
constexpr const char* RANGE_SEPARATOR = "～";      // U+FF5E, fullwidth tilde
constexpr const char* MICROSECONDS_UNIT = "[μs]";  // U+03BC, Greek small mu

// The digits of a finite value, sign included. DBL_MAX has 309 integer
// digits, so the integer part, the point, the sign and `precision` decimals
// always fit in 320 + precision characters.
std::string FixedDigits(double value, int precision) {
  std::string text(static_cast<std::size_t>(320 + precision), '\0');
  const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), value,
                                          std::chars_format::fixed, precision);
  // Cannot fail with the size above; an empty text would be the safe answer.
  if (error != std::errc{}) return {};
  text.resize(static_cast<std::size_t>(end - text.data()));
  return text;
}

// glibc writes the sign of a NaN too: "-nan" for a NaN with its sign bit set.
std::string NonFiniteText(double value) {
  const char* magnitude = std::isnan(value) ? "nan" : "inf";
  return std::signbit(value) ? std::string("-") + magnitude : std::string(magnitude);
}

}  // namespace

std::string FormatFixed(double value, int width, int precision) {
  precision = std::max(precision, 0);
  std::string text = std::isfinite(value) ? FixedDigits(value, precision) : NonFiniteText(value);
  const std::size_t min_width = static_cast<std::size_t>(std::max(width, 0));
  if (text.size() < min_width) text.insert(0, min_width - text.size(), ' ');
  return text;
}

std::string FormatSpacedInteger(int value) {
  char digits[16];  // "-2147483648" is 11 characters
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  return ' ' + std::string(digits, end);
}

std::string FormatAxisLabel(double value) {
  return FormatFixed(value, AXIS_LABEL_WIDTH, AXIS_LABEL_PRECISION);
}

std::string FrequencyCaption(double f_min, double f_max) {
  return FormatFixed(f_min, CAPTION_WIDTH, CAPTION_PRECISION) + HERTZ_UNIT + RANGE_SEPARATOR +
         FormatFixed(f_max, CAPTION_WIDTH, CAPTION_PRECISION) + HERTZ_UNIT;
}

std::string WaveformCaption(double duration_us) {
  return FormatFixed(duration_us, CAPTION_WIDTH, CAPTION_PRECISION) + MICROSECONDS_UNIT;
}

}  // namespace kiv
