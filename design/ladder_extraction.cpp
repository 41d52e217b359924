#include "design/ladder_extraction.h"

#include <algorithm>

namespace kiv::design {

LadderExtraction ExtractLadder(RealPolynomial a, RealPolynomial b) {
  // Each step takes g = a_m / b_(m-1) and leaves a - g s b. Of a ladder's
  // immittance the s^(m-1) term of that cancels too (the rest has a zero
  // at infinity); in arithmetic it leaves a residue, which is dropped and
  // measured. The last step, from a + b s over a constant, leaves the
  // termination.
  LadderExtraction x;
  x.largest_residue = 0;
  while (a.size() >= 2) {
    const std::size_t m = a.size() - 1;
    const Real g = a[m] / b[m - 1];
    x.quotients.push_back(g);
    RealPolynomial rest(a.begin(), a.end() - 1);  // a without its s^m term
    for (std::size_t i = 1; i < m; ++i) rest[i] -= g * b[i - 1];
    if (m >= 2) {
      const Real cancelled = std::max(Real(abs(a[m - 1])), Real(abs(g * b[m - 2])));
      x.largest_residue = std::max(x.largest_residue, Real(abs(rest[m - 1]) / cancelled));
      rest.pop_back();
    }
    a = std::move(b);
    b = std::move(rest);
  }
  x.termination = b[0] / a[0];  // after the swap: the last rest over the last divisor
  return x;
}

}  // namespace kiv::design
