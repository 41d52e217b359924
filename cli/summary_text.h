// The text of `kiv freq FILE --summary`: one line per quantity, a name and
// its value in Hz, s or dB, each number written as the CSV writes it (the
// shortest form that reads back to the same double; "nan" where there is
// none):
//
//   pass_band_low_hz 871712.0468749911
//   ...
//   attenuation_db_at_hz 2000000 45.61...
#pragma once

#include <string>

#include "analysis/response_summary.h"

namespace kiv {

std::string ResponseSummaryText(const ResponseSummary& summary);

}  // namespace kiv
