// What rounding a design to stock values costs: each value beside its
// rounded value, and the largest change of the level the exact solver
// finds in the pass band and at the stop-band edge.
//
//   RoundingReport report = CompareRounded(design);   // design.rounded set
//   for (const ValueChange& v : report.values) ...     // C 2 0: 3.1831e-09 -> 3.3e-09, +3.67 %
#pragma once

#include <vector>

#include "design/filter_design.h"

namespace kiv::design {

struct ValueChange {
  LadderElement exact;             // kind, nodes and the exact value
  double rounded = 0.0;            // the series value
  double deviation_percent = 0.0;  // 100 (rounded / exact - 1)
};

struct RoundingReport {
  std::vector<ValueChange> values;  // the L and C, in the file's order
  double passband_change_db = 0.0;  // largest |level change| over the pass band
  double stopband_change_db = 0.0;  // the same at the stop-band edge; NaN when none is known
};

// The pass band is sampled at PASSBAND_POINTS prototype frequencies up to
// the cut-off (both sides of a band type).
constexpr int PASSBAND_POINTS = 400;

RoundingReport CompareRounded(const FilterDesign& design);

}  // namespace kiv::design
