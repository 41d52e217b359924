#include "analysis/elimination_workspace.h"

#include <cmath>

#include "analysis/complex_arith.h"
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
namespace {

bool IsZero(Complex z) { return z.re == 0.0 && z.im == 0.0; }

// y -= g * u, the reduction's update of one entry.
void SubtractProduct(Complex& y, Complex g, Complex u) { y = Sub(y, Mul(g, u)); }

}  // namespace

EliminationWorkspace::EliminationWorkspace(const SparseStructure& structure)
    : s_(structure),
      y_(structure.part_kind.size()),
      row_(RowSlots(structure)),
      output_row_(row_.size()),
      upper_value_(structure.upper_column.size()),
      column1_(row_.size()),
      pivot_used_(row_.size()) {}

Complex EliminationWorkspace::StampedEntry(int entry) const {
  Complex v{0.0, 0.0};  // the build clears the entry, then adds in table order
  const IndexRange range = s_.stamp_terms[entry];
  for (int t = range.begin; t < range.end; ++t) {
    const StampTerm term = s_.terms[t];
    v = term.add ? Add(v, y_[term.part]) : Sub(v, y_[term.part]);
  }
  return v;
}

Complex EliminationWorkspace::StampedValue(int row, int column) const {
  const IndexRange range = s_.stamp_row[row];
  for (int entry = range.begin; entry < range.end; ++entry) {
    if (s_.stamp_column[entry] == column) return StampedEntry(entry);
  }
  return {0.0, 0.0};
}

// Writes the stamped entries of a row (columns 1..n) into row_.
void EliminationWorkspace::ScatterStampedRow(int row) {
  const IndexRange range = s_.stamp_row[row];
  for (int entry = range.begin; entry < range.end; ++entry) {
    const int c = s_.stamp_column[entry];
    if (c != GROUND_NODE) row_[c] = StampedEntry(entry);  // column 0 plays no part
  }
}

Complex EliminationWorkspace::Solve(double f) {
  const int n = s_.node_count;
  const int o = s_.output_node;
  if (!IsNodeIndex(o) || o > n) return ComplexNaN();  // a row no element touches
  for (std::size_t p = 0; p < y_.size(); ++p) {
    y_[p] = ElementAdmittance(s_.part_kind[p], s_.part_value[p], f);
  }
  // Rows 0 and 1 are never reduced: their stamped entries are final.
  if (o < 2) return Div(Negate(StampedValue(o, o)), StampedValue(o, SOURCE_NODE));

  Complex attenuation;
  switch (SolveSparse(attenuation)) {
    case Outcome::kSolved:
      return attenuation;
    case Outcome::kAllNaN:
      return ComplexNaN();
    case Outcome::kNeedsDense:
      break;
  }
  ++dense_solves_;
  return SolveDense();
}

// Column k of every other row is never read once pivot k has been applied
// (its multiplier is copied first), so the update that clears it and the
// pivot row's own p / p are left out; only the output row's p / p is read,
// by the attenuation. A pivot row's upper pattern starts with the diagonal.
EliminationWorkspace::Outcome EliminationWorkspace::SolveSparse(Complex& attenuation) {
  const int o = s_.output_node;
  // A row no element touches is zero and its column is in no pattern.
  for (int i : s_.active_rows) {
    ThrowIfCancelled(cancel_);
    const IndexRange lower = s_.lower[i];
    const IndexRange upper = s_.upper[i];
    row_[SOURCE_NODE] = {0.0, 0.0};
    for (int l = lower.begin; l < lower.end; ++l) row_[s_.lower_column[l]] = {0.0, 0.0};
    for (int u = upper.begin; u < upper.end; ++u) row_[s_.upper_column[u]] = {0.0, 0.0};
    ScatterStampedRow(i);

    for (int l = lower.begin; l < lower.end; ++l) {
      const int k = s_.lower_column[l];
      if (!pivot_used_[k]) continue;
      const Complex g = row_[k];
      if (!IsFinite(g)) return HasNaN(g) ? Outcome::kAllNaN : Outcome::kNeedsDense;
      if (s_.has_column1[k]) SubtractProduct(row_[SOURCE_NODE], g, column1_[k]);
      for (int u = s_.upper[k].begin + 1; u < s_.upper[k].end; ++u) {
        SubtractProduct(row_[s_.upper_column[u]], g, upper_value_[u]);
      }
    }

    const Complex p = row_[i];
    pivot_used_[i] = PassesPivotTest(p);
    if (pivot_used_[i]) {
      // Entries outside the pattern are zeros, and zero / p is zero unless
      // every quotient is NaN; so the NaN rules can be read off the pattern
      // even when p itself is not finite.
      const PreparedDivisor divisor(p);
      if (divisor.AllNaN()) return Outcome::kAllNaN;
      bool finite = IsFinite(p);
      const Complex c1 = divisor.Divide(row_[SOURCE_NODE]);
      column1_[i] = c1;
      if (HasNaN(c1)) return Outcome::kAllNaN;
      finite = finite && IsFinite(c1);
      for (int u = upper.begin + 1; u < upper.end; ++u) {
        const Complex v = divisor.Divide(row_[s_.upper_column[u]]);
        upper_value_[u] = v;
        if (IsFinite(v)) continue;
        if (HasNaN(v)) return Outcome::kAllNaN;
        finite = false;
      }
      if (!finite) return Outcome::kNeedsDense;
      if (i == o) output_row_[o] = divisor.Divide(p);
    } else if (i == o) {
      output_row_[o] = p;
    }

    if (i == o) {
      for (int c : s_.output_columns) {
        if (c != o) output_row_[c] = {0.0, 0.0};
      }
      output_row_[SOURCE_NODE] = pivot_used_[i] ? column1_[i] : row_[SOURCE_NODE];
      for (int u = upper.begin + 1; u < upper.end; ++u) {
        const int c = s_.upper_column[u];
        output_row_[c] = pivot_used_[i] ? upper_value_[u] : row_[c];
      }
    }
  }

  // The output row keeps taking the later pivots, as every row above a pivot does.
  for (int k : s_.output_pivots) {
    if (!pivot_used_[k]) continue;
    const Complex g = output_row_[k];
    if (!IsFinite(g)) return HasNaN(g) ? Outcome::kAllNaN : Outcome::kNeedsDense;
    if (s_.has_column1[k]) SubtractProduct(output_row_[SOURCE_NODE], g, column1_[k]);
    for (int u = s_.upper[k].begin + 1; u < s_.upper[k].end; ++u) {
      SubtractProduct(output_row_[s_.upper_column[u]], g, upper_value_[u]);
    }
  }
  attenuation = Div(Negate(output_row_[o]), output_row_[SOURCE_NODE]);
  return Outcome::kSolved;
}

void EliminationWorkspace::AllocateDense() {
  const int n = s_.node_count;
  dense_start_.assign(n + 1, 0);
  std::size_t size = 0;
  for (int i = 2; i <= n; ++i) {
    dense_start_[i] = size;
    size += static_cast<std::size_t>(n - i);
  }
  dense_value_.assign(size, {0.0, 0.0});
  dense_row_finite_.assign(n + 1, 0);
}

// Every update the reduction makes to rows 2..n up to their own pivot, and
// to the output row after it, except those to a column whose pivot is past
// (as on the sparse path) and those by an exactly zero multiplier on a
// wholly finite pivot row, which change nothing but the sign of a zero.
Complex EliminationWorkspace::SolveDense() {
  if (dense_start_.empty()) AllocateDense();
  const int n = s_.node_count;
  const int o = s_.output_node;
  for (int i = 2; i <= n; ++i) {
    ThrowIfCancelled(cancel_);
    for (int c = 1; c <= n; ++c) row_[c] = {0.0, 0.0};
    ScatterStampedRow(i);
    for (int k = 2; k < i; ++k) {
      if (!pivot_used_[k]) continue;
      const Complex g = row_[k];
      if (IsZero(g) && dense_row_finite_[k]) continue;
      const Complex* pivot_row = dense_value_.data() + dense_start_[k];  // columns k+1..n
      SubtractProduct(row_[SOURCE_NODE], g, column1_[k]);
      for (int c = k + 1; c <= n; ++c) SubtractProduct(row_[c], g, pivot_row[c - k - 1]);
    }

    const Complex p = row_[i];
    pivot_used_[i] = PassesPivotTest(p);
    Complex* normalised = dense_value_.data() + dense_start_[i];
    if (pivot_used_[i]) {
      const PreparedDivisor divisor(p);
      if (divisor.AllNaN()) return ComplexNaN();
      column1_[i] = divisor.Divide(row_[SOURCE_NODE]);
      if (HasNaN(column1_[i])) return ComplexNaN();
      bool finite = IsFinite(column1_[i]);
      for (int c = i + 1; c <= n; ++c) {
        const Complex v = divisor.Divide(row_[c]);
        normalised[c - i - 1] = v;
        if (IsFinite(v)) continue;
        if (HasNaN(v)) return ComplexNaN();
        finite = false;
      }
      dense_row_finite_[i] = finite;
    }

    if (i == o) {
      const bool used = pivot_used_[i];
      output_row_[SOURCE_NODE] = used ? column1_[i] : row_[SOURCE_NODE];
      output_row_[o] = used ? PreparedDivisor(p).Divide(p) : p;
      for (int c = i + 1; c <= n; ++c) output_row_[c] = used ? normalised[c - i - 1] : row_[c];
    }
  }

  for (int k = o + 1; k <= n; ++k) {
    if (!pivot_used_[k]) continue;
    const Complex g = output_row_[k];
    if (IsZero(g) && dense_row_finite_[k]) continue;
    const Complex* pivot_row = dense_value_.data() + dense_start_[k];
    SubtractProduct(output_row_[SOURCE_NODE], g, column1_[k]);
    for (int c = k + 1; c <= n; ++c) SubtractProduct(output_row_[c], g, pivot_row[c - k - 1]);
  }
  return Div(Negate(output_row_[o]), output_row_[SOURCE_NODE]);
}

}  // namespace kiv
