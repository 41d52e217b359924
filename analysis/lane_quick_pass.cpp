// The lanes' quick pass over the rows before the dense block
// (lane_elimination.h): the operations of EliminateRow and of the output
// row's later pivots, in the same order on the same values, for a group in
// which every pivot passes the test and every value stays finite. Then
// every lane uses every pivot and no lane fails, so the per-lane checks of
// the careful path decide nothing; the pass only gathers, across all rows,
// whether a pivot could have been skipped (a part below twice the
// threshold) and whether any value was not finite: it adds up every value
// the careful path looks at, and an infinity or a NaN among them leaves a
// sum that is not finite (as may a sum of finite values that overflows,
// which only costs a needless second pass). If either happened it reports false
// and the caller eliminates the group again with the checks, from the
// stamped admittances, which the pass leaves as they were.
#include <cmath>
#include <cstring>

#include "analysis/lane_elimination.h"
#include "analysis/lane_vectors.h"
#include "analysis/nodal_solver.h"

namespace kiv {
using namespace lane_vectors;  // NOLINT: the lanes' vectors, this file's own vocabulary

namespace {

// Rows between polls of the cancel token.
constexpr int kRowsPerPoll = 256;
constexpr bool kAllUsed[kLanes] = {true, true, true, true, true, true, true, true};

// Lane by lane; where either is NaN, the first (vminpd and vmaxpd give
// their second operand then).
[[gnu::always_inline, gnu::target("avx2")]] inline Vector Min(Vector a, Vector b) {
  return {_mm256_min_pd(b.lo, a.lo), _mm256_min_pd(b.hi, a.hi)};
}
[[gnu::always_inline, gnu::target("avx2")]] inline Vector Max(Vector a, Vector b) {
  return {_mm256_max_pd(b.lo, a.lo), _mm256_max_pd(b.hi, a.hi)};
}

}  // namespace

__attribute__((target("avx2"))) bool LaneElimination::EliminateQuickly() {
  const int o = s_.output_node;
  const int n = s_.node_count;
  const int block = s_.dense_from;
  constexpr double kSurelyAbove = 2 * PIVOT_THRESHOLD;
  // The structure's arrays and the buffers, read through pointers of the
  // pass's own: the vector stores may alias anything, so the compiler would
  // otherwise fetch every array's address again after each of them.
  const IndexRange* const lower = s_.lower.data();
  const int* const lower_column = s_.lower_column.data();
  const IndexRange* const upper = s_.upper.data();
  const int* const upper_column = s_.upper_column.data();
  const char* const has_column1 = s_.has_column1.data();
  const IndexRange* const unstamped = s_.unstamped.data();
  const int* const unstamped_column = s_.unstamped_column.data();
  Lanes* const row = row_.data();
  Lanes* const column1 = column1_.data();
  Lanes* const upper_value = upper_value_.data();
  // The sum of the multipliers, the pivots and the quotients (one sum: the
  // registers are better spent on the elimination than on shorter chains).
  Vector sum{};
  Vector smallest_pivot = Vector{} + HUGE_VAL;  // its larger part, lane by lane
  int rows = 0;

  // target -= g * (pivot row k), g = target[k], as ApplyPivotWide with
  // every lane using pivot k.
  auto apply_pivot = [&](int k, Lanes* target) __attribute__((target("avx2"), always_inline)) {
    const Vector g_re = Load(target[k].re);
    const Vector g_im = Load(target[k].im);
    sum = (sum + g_re) + g_im;
    if (has_column1[k]) SubtractProduct(target[SOURCE_NODE], column1[k], g_re, g_im);
    const int end = upper[k].end;
    for (int u = upper[k].begin + 1; u < end; ++u) {
      SubtractProduct(target[upper_column[u]], upper_value[u], g_re, g_im);
    }
  };

  for (const int i : s_.active_rows) {
    if (i >= block) break;
    if (++rows == kRowsPerPoll) {
      rows = 0;
      ThrowIfCancelled(cancel_);
    }
    const Vector cleared{};
    for (int c = unstamped[i].begin, end = unstamped[i].end; c < end; ++c) {
      Lanes& entry = row[unstamped_column[c]];
      Store(entry.re, cleared);
      Store(entry.im, cleared);
    }
    lane_vectors::StampRow(s_, y_.data(), row, i);
    for (int l = lower[i].begin, end = lower[i].end; l < end; ++l) {
      apply_pivot(lower_column[l], row);
    }
    if (keep_pivots_) pivot_[i] = row[i];

    const Vector p_re = Load(row[i].re);
    const Vector p_im = Load(row[i].im);
    // The test might skip a pivot whose larger part is below twice the
    // threshold. (A NaN part shows in the sum instead: Min and Max
    // keep their first operand where one is NaN.)
    const Vector abs_re = Abs(p_re);
    const Vector abs_im = Abs(p_im);
    smallest_pivot = Min(smallest_pivot, Max(abs_re, abs_im));
    sum = (sum + p_re) + p_im;
    std::memcpy(pivot_used_[i].used, kAllUsed, kLanes);
    const WideDivisor divisor(p_re, p_im, WideDivisor::Unchecked{});
    auto normalise = [&](const Lanes& z, Lanes& result)
                         __attribute__((target("avx2"), always_inline)) {
      Vector q_re;
      Vector q_im;
      divisor.Quotients(Load(z.re), Load(z.im), q_re, q_im);
      Store(result.re, q_re);
      Store(result.im, q_im);
      sum = (sum + q_re) + q_im;
    };
    normalise(row[SOURCE_NODE], column1[i]);
    for (int u = upper[i].begin + 1, end = upper[i].end; u < end; ++u) {
      normalise(row[upper_column[u]], upper_value[u]);
    }
    if (i == o) {
      normalise(row[i], output_row_[i]);
      CopyOutputRow(i);
    }
  }
  if (block > n) {
    for (const int k : s_.output_pivots) apply_pivot(k, output_row_.data());
  }
  return !Any(~(smallest_pivot >= kSurelyAbove) | ~Finite(sum, sum));
}

}  // namespace kiv
