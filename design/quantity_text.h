// Quantities in the design's sentences and header, as a designer writes
// them (not for values that must read back: design_file_text.h's
// ExactNumber is for those).
//
//   FrequencyText(1e6)      -> "1 MHz"      FrequencyText(10.7e6) -> "10.7 MHz"
//   ShortNumber(60.2059991) -> "60.206"
#pragma once

#include <string>

namespace kiv::design {

std::string ShortNumber(double value);  // six significant digits, no locale
std::string FrequencyText(double hz);   // with Hz, kHz, MHz, GHz or THz

}  // namespace kiv::design
