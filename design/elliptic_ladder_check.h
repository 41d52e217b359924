// The check every elliptic ladder passes before it is given out: its
// values, as rounded to double, analysed in extended precision against the
// approximation's loss.
//
//   double worst = LadderDeviationDb(prototype, characteristic);
//   if (!(worst <= LADDER_CHECK_TOLERANCE_DB)) refuse(...);
//
// Where the stop band begins within a hair of the pass band, the roots
// crowd at the band edge and the polynomial forms lose more digits than
// extended precision holds, or the response hangs on digits a double
// cannot keep. Such a ladder is refused rather than given out wrong.
#pragma once

#include "design/elliptic_characteristic.h"
#include "design/low_pass_prototype.h"

namespace kiv::design {

// A ladder may stray this far from its loss: well inside what a design is
// checked against afterwards (1e-6 dB by the exact solver).
constexpr double LADDER_CHECK_TOLERANCE_DB = 1e-8;

// The largest difference between the ladder's transducer loss and the
// approximation's loss plus 10 log10(1/K), over the pass band, the band
// edges and the stop band down to 120 dB; NaN if a value is not finite.
double LadderDeviationDb(const LowPassPrototype& prototype, const EllipticCharacteristic& e);

}  // namespace kiv::design
