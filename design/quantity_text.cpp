#include "design/quantity_text.h"

#include <cmath>
#include <cstdio>

namespace kiv::design {

std::string ShortNumber(double value) {
  // '.' as the decimal point: LC_NUMERIC stays "C" (the window sets it
  // back after Qt has set the user's).
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

std::string FrequencyText(double hz) {
  static constexpr struct {
    double scale;
    const char* unit;
  } kUnits[] = {{1e12, "THz"}, {1e9, "GHz"}, {1e6, "MHz"}, {1e3, "kHz"}};
  for (const auto& u : kUnits) {
    if (std::abs(hz) >= u.scale) return ShortNumber(hz / u.scale) + " " + u.unit;
  }
  return ShortNumber(hz) + " Hz";
}

}  // namespace kiv::design
