#include "analysis/lane_elimination.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <immintrin.h>
#include <limits>

#include "analysis/complex_arith.h"
#include "analysis/lane_vectors.h"
#include "analysis/nodal_solver.h"
#include "analysis/pivot_test.h"
#include "analysis/prepared_divisor.h"

// Why an early NaN is exact. Every used pivot k is applied to every other
// row 2..n of the matrix, whatever that row's multiplier g is, and a NaN in
// either part of a factor makes both parts of the product NaN. So:
//  - a used pivot with a NaN part makes its whole normalised row NaN, column 1
//    included, and then column 1 of every row, the output row among them;
//  - a NaN in column 1 of a normalised pivot row does the same directly;
//  - a NaN in column c > k of pivot row k makes Y[c][c] NaN, so pivot c is
//    used (a NaN magnitude passes the test) and is a NaN pivot;
//  - a NaN multiplier g of row i at pivot k < i makes Y[i][i] NaN, likewise;
//  - a NaN multiplier of the output row after its own pivot makes its
//    column 1 NaN at once.
// Once Y[o][1] is NaN it stays NaN, and A = (-Y[o][o]) / Y[o][1] is NaN.

namespace kiv {
using namespace lane_vectors;  // NOLINT: the lanes' vectors, this file's own vocabulary

// The value of a stamped entry at f: the build clears it, then adds the
// terms in table order.
Complex StampedValue(const SparseStructure& s, int row, int column, double f) {
  for (int entry = s.stamp_row[row].begin; entry < s.stamp_row[row].end; ++entry) {
    if (s.stamp_column[entry] != column) continue;
    Complex v{0.0, 0.0};
    for (int t = s.stamp_terms[entry].begin; t < s.stamp_terms[entry].end; ++t) {
      const StampTerm term = s.terms[t];
      const Complex y = ElementAdmittance(s.part_kind[term.part], s.part_value[term.part], f);
      v = term.add ? Add(v, y) : Sub(v, y);
    }
    return v;
  }
  return {0.0, 0.0};
}

LaneElimination::LaneElimination(const SparseStructure& structure, VectorIsa isa)
    : s_(structure),
      wide_(isa >= VectorIsa::kAvx2),
      y_(structure.part_kind.size()),
      row_(RowSlots(structure)),
      output_row_(row_.size()),
      upper_value_(std::max<std::size_t>(structure.upper_column.size(), 1)),
      column1_(row_.size()),
      pivot_used_(row_.size()),
      tail_(structure, isa) {}

void LaneElimination::Solve(std::span<const double> frequencies, std::span<Complex> out) {
  keep_pivots_ = false;
  const int o = s_.output_node;
  if (!IsNodeIndex(o) || o > s_.node_count) {  // a row no element touches
    std::fill_n(out.begin(), frequencies.size(), ComplexNaN());
    return;
  }
  if (o < 2) {  // rows 0 and 1 are never reduced: their stamped entries are final
    for (std::size_t i = 0; i < frequencies.size(); ++i) {
      const double f = frequencies[i];
      out[i] = Div(Negate(StampedValue(s_, o, o, f)), StampedValue(s_, o, SOURCE_NODE, f));
    }
    return;
  }
  // A last group of fewer frequencies fills its other lanes with the last one.
  for (std::size_t i = 0; i < frequencies.size(); i += kLanes) {
    const int count = static_cast<int>(std::min<std::size_t>(kLanes, frequencies.size() - i));
    SolveGroup(&frequencies[i], count, &out[i], nullptr, 0);
  }
}

void LaneElimination::Solve(std::span<const double> frequencies, std::span<Complex> out,
                            std::span<Complex> slopes, const DerivativeStamps& stamps) {
  unsolved_.clear();
  const int o = s_.output_node;
  // Without a row of its own the output has no slope: it is the source
  // itself (0), or the equations do not fix it (NaN).
  const bool own_row = IsNodeIndex(o) && o >= 2 && o <= s_.node_count && stamps.determined[o];
  if (!own_row) {
    Solve(frequencies, out);
    for (std::size_t i = 0; i < frequencies.size(); ++i) {
      const bool source =
          o == SOURCE_NODE && frequencies[i] != 0.0 && std::isfinite(frequencies[i]);
      slopes[i] = source ? Complex{} : ComplexNaN();
    }
    return;
  }
  PrepareSlopes(stamps);
  keep_pivots_ = true;
  for (std::size_t i = 0; i < frequencies.size(); i += kLanes) {
    const int count = static_cast<int>(std::min<std::size_t>(kLanes, frequencies.size() - i));
    SolveGroup(&frequencies[i], count, &out[i], &slopes[i], static_cast<int>(i));
  }
}

FinishedRows LaneElimination::Finished(int lane) const {
  constexpr std::ptrdiff_t kStride = sizeof(Lanes) / sizeof(double);
  const double* upper = reinterpret_cast<const double*>(upper_value_.data());
  const double* column1 = reinterpret_cast<const double*>(column1_.data());
  return {upper + lane,
          upper + kLanes + lane,
          column1 + lane,
          column1 + kLanes + lane,
          pivot_used_.data()->used + lane,
          kStride,
          sizeof(LaneFlags) / sizeof(bool)};
}

void LaneElimination::SolveGroup(const double* group, int count, Complex* out, Complex* slopes,
                                 int first) {
  static_assert(sizeof(Lanes) == 2 * kLanes * sizeof(double));
  const int o = s_.output_node;
  const int n = s_.node_count;
  const int block = s_.dense_from;
  double frequencies[kLanes];
  for (int l = 0; l < kLanes; ++l) frequencies[l] = group[std::min(l, count - 1)];
  for (LaneState& state : state_) state = LaneState::kRunning;
  Stamp(frequencies);
  // Most groups meet no skipped pivot and no value that is not finite: the
  // quick pass does the same operations without looking at each lane as it
  // goes, and the rows are done again with those checks where it met one.
  if (!(wide_ && EliminateQuickly())) {
    for (int i : s_.active_rows) {
      if (i >= block) break;
      ThrowIfCancelled(cancel_);
      current_row_ = i;
      EliminateRow(i);
    }
    // The output row keeps taking the later pivots (the block's, in the tail).
    current_row_ = n + 1;
    if (block > n) {
      for (int k : s_.output_pivots) {
        wide_ ? ApplyPivotWide(k, output_row_.data()) : ApplyPivot(k, output_row_.data());
      }
    }
  }

  // The group's answers are written together: a cancel inside one lane's
  // dense tail leaves none of them half-reported. A slope is wanted where
  // the admittances have a derivative; only a lane that ran through
  // without a failure has the factors to solve it with.
  Complex answer[kLanes];
  Complex slope[kLanes];
  bool wanted[kLanes] = {};
  bool solved[kLanes] = {};
  for (int l = 0; l < kLanes && slopes != nullptr; ++l) {
    wanted[l] = frequencies[l] != 0.0 && std::isfinite(frequencies[l]);
  }
  // Without a block, a group whose lanes all ran through divides in the
  // lanes: Div's operations, as WideDivisor does them.
  bool divided = false;
  if (wide_ && block > n) {
    bool running = true;
    for (int l = 0; l < count; ++l) running = running && state_[l] == LaneState::kRunning;
    if (running) {
      DivideOutputRow(answer);
      divided = true;
    }
  }
  for (int l = 0; l < count && !divided; ++l) {
    switch (state_[l]) {
      case LaneState::kRunning:
        answer[l] = block <= n
                        ? tail_.Finish(frequencies[l], Finished(l), block)
                        : Div(Negate({output_row_[o].re[l], output_row_[o].im[l]}),
                              {output_row_[SOURCE_NODE].re[l], output_row_[SOURCE_NODE].im[l]});
        if (wanted[l] && block <= n) solved[l] = SlopeWithBlock(l, frequencies[l], slope[l]);
        break;
      case LaneState::kAllNaN:
        answer[l] = ComplexNaN();
        break;
      case LaneState::kResumes:
        ++resumed_;
        answer[l] = tail_.Finish(frequencies[l], Finished(l), resume_row_[l]);
        break;
    }
  }
  if (slopes != nullptr && block > n) {
    bool running[kLanes];
    for (int l = 0; l < kLanes; ++l) running[l] = wanted[l] && state_[l] == LaneState::kRunning;
    SlopesInLanes(frequencies, running, slope, solved);
  }
  std::copy_n(answer, count, out);
  for (int l = 0; l < count && slopes != nullptr; ++l) {
    if (!wanted[l]) {
      slopes[l] = ComplexNaN();
    } else if (solved[l]) {
      slopes[l] = slope[l];
    } else {
      unsolved_.push_back(first + l);
    }
  }
}

// answer[l] = Div(-output row's own entry, its column 1) in every lane.
__attribute__((target("avx2"))) void LaneElimination::DivideOutputRow(Complex* answer) const {
  Mask all{};
  all = ~all;
  const Lanes& column1 = output_row_[SOURCE_NODE];
  const Lanes& own = output_row_[s_.output_node];
  const WideDivisor divisor(Load(column1.re), Load(column1.im), all);
  Lanes negated;
  Store(negated.re, Negated(Load(own.re)));
  Store(negated.im, Negated(Load(own.im)));
  Lanes q;
  divisor.Divide(negated.re, negated.im, q.re, q.im);
  for (int l = 0; l < kLanes; ++l) answer[l] = {q.re[l], q.im[l]};
}

// The loops of StampLanes vectorise four lanes to an instruction with
// AVX2, two without: the same operations either way.
void LaneElimination::Stamp(const double* frequencies) {
  wide_ ? StampWide(frequencies) : StampLanes(frequencies);
}

__attribute__((target("avx2"))) void LaneElimination::StampWide(const double* frequencies) {
  StampLanes(frequencies);
}

[[gnu::always_inline]] inline void LaneElimination::StampLanes(const double* frequencies) {
  bool zero_frequency = false;  // ElementAdmittance's own values there
  for (int l = 0; l < kLanes; ++l) zero_frequency = zero_frequency || frequencies[l] == 0.0;
  if (zero_frequency) {
    for (std::size_t p = 0; p < y_.size(); ++p) {
      for (int l = 0; l < kLanes; ++l) {
        const Complex y = ElementAdmittance(s_.part_kind[p], s_.part_value[p], frequencies[l]);
        y_[p].re[l] = y.re;
        y_[p].im[l] = y.im;
      }
    }
    return;
  }
  // ElementAdmittance's formulas written out per kind, the same operations
  // in the same order (so the same bits), so that the lanes vectorise: a
  // sweep of many small circuits (Monte Carlo) spends much of its time here.
  double omega[kLanes];
  for (int l = 0; l < kLanes; ++l) omega[l] = frequencies[l] * TWO_PI;
  for (std::size_t p = 0; p < y_.size(); ++p) {
    const double value = s_.part_value[p];
    Lanes& y = y_[p];
    switch (s_.part_kind[p]) {
      case ELEMENT_INDUCTOR:
        for (int l = 0; l < kLanes; ++l) {
          y.re[l] = 0.0;
          y.im[l] = -1.0 / (omega[l] * value);
        }
        break;
      case ELEMENT_CAPACITOR:
        for (int l = 0; l < kLanes; ++l) {
          y.re[l] = 0.0;
          y.im[l] = omega[l] * value;
        }
        break;
      default:
        for (int l = 0; l < kLanes; ++l) {
          y.re[l] = 1.0 / value;
          y.im[l] = 0.0;
        }
        break;
    }
  }
}

// Marks a lane's first failure; later ones change nothing (its values are
// no longer used).
void LaneElimination::Fail(int lane, LaneState failure) {
  if (state_[lane] != LaneState::kRunning) return;
  state_[lane] = failure;
  resume_row_[lane] = current_row_;
}

// target -= g * (pivot row k) in every lane whose pivot k was used; a lane
// that skipped it gets g = 0 against its zeroed pivot row, which changes
// nothing.
void LaneElimination::ApplyPivot(int k, Lanes* target) {
  Lanes g;
  bool any_used = false;
  for (int l = 0; l < kLanes; ++l) {
    const bool used = pivot_used_[k].used[l];
    any_used = any_used || used;
    g.re[l] = used ? target[k].re[l] : 0.0;
    g.im[l] = used ? target[k].im[l] : 0.0;
    if (used && !(std::isfinite(g.re[l]) && std::isfinite(g.im[l]))) {
      Fail(l, HasNaN({g.re[l], g.im[l]}) ? LaneState::kAllNaN : LaneState::kResumes);
    }
  }
  if (!any_used) return;
  auto subtract = [&g](Lanes& y, const Lanes& u) {
    for (int l = 0; l < kLanes; ++l) {  // y - (g u), as Sub(y, Mul(g, u))
      const double re = g.re[l] * u.re[l] - g.im[l] * u.im[l];
      const double im = g.re[l] * u.im[l] + g.im[l] * u.re[l];
      y.re[l] = y.re[l] - re;
      y.im[l] = y.im[l] - im;
    }
  };
  if (s_.has_column1[k]) subtract(target[SOURCE_NODE], column1_[k]);
  for (int u = s_.upper[k].begin + 1; u < s_.upper[k].end; ++u) {
    subtract(target[s_.upper_column[u]], upper_value_[u]);
  }
}

void LaneElimination::EliminateRow(int i) {
  const IndexRange lower = s_.lower[i];
  for (int c = s_.unstamped[i].begin; c < s_.unstamped[i].end; ++c) row_[s_.unstamped_column[c]] = {};
  wide_ ? StampRowWide(i) : StampRow(i);
  for (int l = lower.begin; l < lower.end; ++l) {
    const int k = s_.lower_column[l];
    wide_ ? ApplyPivotWide(k, row_.data()) : ApplyPivot(k, row_.data());
  }
  if (keep_pivots_) pivot_[i] = row_[i];
  wide_ ? NormaliseRowWide(i) : NormaliseRow(i);
  if (i == s_.output_node) CopyOutputRow(i);
}

// Row i's stamped entries: each cleared, then its terms added in table order.
void LaneElimination::StampRow(int i) {
  for (int entry = s_.stamp_row[i].begin; entry < s_.stamp_row[i].end; ++entry) {
    const int c = s_.stamp_column[entry];
    if (c == GROUND_NODE) continue;
    Lanes v{};
    for (int t = s_.stamp_terms[entry].begin; t < s_.stamp_terms[entry].end; ++t) {
      const StampTerm term = s_.terms[t];
      const Lanes& y = y_[term.part];
      for (int l = 0; l < kLanes; ++l) {
        v.re[l] = term.add ? v.re[l] + y.re[l] : v.re[l] - y.re[l];
        v.im[l] = term.add ? v.im[l] + y.im[l] : v.im[l] - y.im[l];
      }
    }
    row_[c] = v;
  }
}

// Smith's quotients of one value per lane, each lane by its own divisor,
// written without branches so that the lanes divide side by side. The two
// forms of the method differ only in which operands meet, so both products
// are formed and the operands selected:
//   |Im w| < |Re w|: ((z.re + z.im r) / d, (z.im - z.re r) / d)
//   otherwise:       ((z.re r + z.im) / d, (z.im r - z.re) / d)
// Each lane performs exactly the operations of PreparedDivisor::Divide.
struct LaneDivisor {
  // One double per lane; the operators work element by element (IEEE).
  using Vector = double __attribute__((vector_size(8 * kLanes)));
  using Mask = long long __attribute__((vector_size(8 * kLanes)));

  double r[kLanes];
  double d[kLanes];
  bool real_larger[kLanes];
  bool all_nan[kLanes];  // also set for lanes that do not divide: they get zero

  void Divide(const double* z_re, const double* z_im, double* q_re, double* q_im) const {
    Vector zr, zi, rv, dv;
    std::memcpy(&zr, z_re, sizeof zr);
    std::memcpy(&zi, z_im, sizeof zi);
    std::memcpy(&rv, r, sizeof rv);
    std::memcpy(&dv, d, sizeof dv);
    Mask first;  // all ones where |Im w| < |Re w|
    for (int l = 0; l < kLanes; ++l) first[l] = real_larger[l] ? -1 : 0;
    const Vector re_r = zr * rv;
    const Vector im_r = zi * rv;
    const Vector re = (first ? zr : re_r) + (first ? im_r : zi);
    const Vector im = (first ? zi : im_r) - (first ? re_r : zr);
    const Vector qr = re / dv;
    const Vector qi = im / dv;
    std::memcpy(q_re, &qr, sizeof qr);
    std::memcpy(q_im, &qi, sizeof qi);
  }
};

void LaneElimination::NormaliseRow(int i) {
  const IndexRange upper = s_.upper[i];
  LaneDivisor divisor;
  bool used[kLanes];
  bool finite[kLanes];
  for (int l = 0; l < kLanes; ++l) {
    const Complex p{row_[i].re[l], row_[i].im[l]};
    used[l] = PassesPivotTest(p);
    pivot_used_[i].used[l] = used[l];
    finite[l] = std::isfinite(p.re) && std::isfinite(p.im);
    const PreparedDivisor prepared = used[l] ? PreparedDivisor(p) : PreparedDivisor();
    if (used[l] && prepared.AllNaN()) Fail(l, LaneState::kAllNaN);
    divisor.all_nan[l] = prepared.AllNaN();
    divisor.real_larger[l] = prepared.real_larger();
    divisor.r[l] = divisor.all_nan[l] ? 0.0 : prepared.r();
    divisor.d[l] = divisor.all_nan[l] ? 1.0 : prepared.d();  // no division by zero
  }
  // A skipped lane's entries become zero, so that later rows can apply this
  // pivot row to that lane as a zero; a NaN divisor's become NaN.
  auto normalise = [&](const Lanes& z, Lanes& result) {
    divisor.Divide(z.re, z.im, result.re, result.im);
    for (int l = 0; l < kLanes; ++l) {
      if (divisor.all_nan[l]) {
        const Complex fill = used[l] ? ComplexNaN() : Complex{};
        result.re[l] = fill.re;
        result.im[l] = fill.im;
      }
      if (std::isfinite(result.re[l]) && std::isfinite(result.im[l])) continue;
      // NaN in column 1 or right of the pivot settles the answer.
      if (std::isnan(result.re[l]) || std::isnan(result.im[l])) Fail(l, LaneState::kAllNaN);
      finite[l] = false;
    }
  };
  normalise(row_[SOURCE_NODE], column1_[i]);
  for (int u = upper.begin + 1; u < upper.end; ++u) {
    normalise(row_[s_.upper_column[u]], upper_value_[u]);
  }
  for (int l = 0; l < kLanes; ++l) {
    if (used[l] && !finite[l]) Fail(l, LaneState::kResumes);
  }
  if (i != s_.output_node) return;
  Lanes diagonal;  // the output's own p / p, or p where the pivot was skipped
  divisor.Divide(row_[i].re, row_[i].im, diagonal.re, diagonal.im);
  for (int l = 0; l < kLanes; ++l) {
    const Complex q = divisor.all_nan[l] ? ComplexNaN() : Complex{diagonal.re[l], diagonal.im[l]};
    output_row_[i].re[l] = used[l] ? q.re : row_[i].re[l];
    output_row_[i].im[l] = used[l] ? q.im : row_[i].im[l];
  }
}

// The same two steps on the wide path, operation for operation.

__attribute__((target("avx2"))) void LaneElimination::ApplyPivotWide(int k, Lanes* target) {
  const Mask used = UsedMask(pivot_used_[k].used);
  if (!Any(used)) return;
  const Vector zero{};
  const Vector g_re = Select(used, Load(target[k].re), zero);
  const Vector g_im = Select(used, Load(target[k].im), zero);
  const Mask failed = used & ~Finite(g_re, g_im);
  if (Any(failed)) {
    for (int l = 0; l < kLanes; ++l) {
      if (!failed[l]) continue;
      Fail(l, HasNaN({g_re[l], g_im[l]}) ? LaneState::kAllNaN : LaneState::kResumes);
    }
  }
  if (s_.has_column1[k]) SubtractProduct(target[SOURCE_NODE], column1_[k], g_re, g_im);
  for (int u = s_.upper[k].begin + 1; u < s_.upper[k].end; ++u) {
    SubtractProduct(target[s_.upper_column[u]], upper_value_[u], g_re, g_im);
  }
}

__attribute__((target("avx2"))) void LaneElimination::StampRowWide(int i) {
  lane_vectors::StampRow(s_, y_.data(), row_.data(), i);
}


__attribute__((target("avx2"))) void LaneElimination::NormaliseRowWide(int i) {
  const IndexRange upper = s_.upper[i];
  const Vector p_re = Load(row_[i].re);
  const Vector p_im = Load(row_[i].im);
  // The pivot test of PassesPivotTest: a part of twice the threshold
  // passes, two zeros do not, and the magnitude decides the rest.
  constexpr double kSurelyAbove = 2 * PIVOT_THRESHOLD;
  Mask used = (Abs(p_re) >= kSurelyAbove) | (Abs(p_im) >= kSurelyAbove);
  const Mask undecided = ~used & ~((p_re == 0.0) & (p_im == 0.0));
  if (Any(undecided)) {
    for (int l = 0; l < kLanes; ++l) {
      if (undecided[l]) used.Set(l, PassesPivotTest({p_re[l], p_im[l]}) ? -1 : 0);
    }
  }
  static_assert(sizeof(bool) == 1);
  StoreFlags(pivot_used_[i].used, used);
  const WideDivisor divisor(p_re, p_im, used);
  const Mask nan_divisor = used & divisor.prepared_nan;
  if (Any(nan_divisor)) {
    for (int l = 0; l < kLanes; ++l) {
      if (nan_divisor[l]) Fail(l, LaneState::kAllNaN);
    }
  }
  // A skipped lane's entries become zero, so that later rows can apply this
  // pivot row to that lane as a zero; a NaN divisor's become NaN.
  Mask finite = Finite(p_re, p_im);
  auto normalise = [&](const Lanes& z, Lanes& result)
                       __attribute__((target("avx2"), always_inline)) {
    divisor.Divide(z.re, z.im, result.re, result.im);
    const Mask infinite = ~Finite(Load(result.re), Load(result.im));
    if (!Any(infinite)) return;
    for (int l = 0; l < kLanes; ++l) {
      if (!infinite[l]) continue;
      // NaN in column 1 or right of the pivot settles the answer.
      if (std::isnan(result.re[l]) || std::isnan(result.im[l])) Fail(l, LaneState::kAllNaN);
    }
    finite &= ~infinite;
  };
  normalise(row_[SOURCE_NODE], column1_[i]);
  for (int u = upper.begin + 1; u < upper.end; ++u) {
    normalise(row_[s_.upper_column[u]], upper_value_[u]);
  }
  const Mask resumes = used & ~finite;
  if (Any(resumes)) {
    for (int l = 0; l < kLanes; ++l) {
      if (resumes[l]) Fail(l, LaneState::kResumes);
    }
  }
  if (i != s_.output_node) return;
  // The output's own p / p, or p where the pivot was skipped.
  Lanes diagonal;
  divisor.Divide(row_[i].re, row_[i].im, diagonal.re, diagonal.im);
  Store(output_row_[i].re, Select(used, Load(diagonal.re), p_re));
  Store(output_row_[i].im, Select(used, Load(diagonal.im), p_im));
}

// The output row after its own pivot: normalised where the pivot was used,
// as it stood where it was skipped. Its diagonal is set by NormaliseRow.
void LaneElimination::CopyOutputRow(int o) {
  for (int c : s_.output_columns) {
    if (c != o) output_row_[c] = {};
  }
  auto copy = [&](const Lanes& normalised, const Lanes& raw, Lanes& result) {
    for (int l = 0; l < kLanes; ++l) {
      const bool used = pivot_used_[o].used[l];
      result.re[l] = used ? normalised.re[l] : raw.re[l];
      result.im[l] = used ? normalised.im[l] : raw.im[l];
    }
  };
  copy(column1_[o], row_[SOURCE_NODE], output_row_[SOURCE_NODE]);
  for (int u = s_.upper[o].begin + 1; u < s_.upper[o].end; ++u) {
    const int c = s_.upper_column[u];
    copy(upper_value_[u], row_[c], output_row_[c]);
  }
}

}  // namespace kiv
