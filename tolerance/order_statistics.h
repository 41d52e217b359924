// The k-th smallest of many values for a few k at once, in a few passes
// over them rather than a selection per k: the envelope of a Monte Carlo
// takes the minimum, p05, p50, p95 and the maximum of a thousand runs at each
// of a thousand frequencies.
//
//   std::array<long long, 3> ranks = {49, 499, 949};   // 0-based, ascending
//   std::array<double, 3> found;
//   SelectRanks(values, ranks, found);   // found[i] = sorted(values)[ranks[i]]
//
// Values must not be NaN; they may be infinite, and they may be reordered.
// Of a -0 and a +0, either may be found, as in a sort.
// Each answer is one of the values, bit for bit, as a full sort would give it.
#pragma once

#include <span>

namespace kiv {

void SelectRanks(std::span<double> values, std::span<const long long> ranks,
                 std::span<double> found);

}  // namespace kiv
