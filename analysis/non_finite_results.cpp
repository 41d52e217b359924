#include "analysis/non_finite_results.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <new>
#include <optional>
#include <system_error>
#include <vector>

#include "analysis/attenuation_level.h"
#include "analysis/complex_arith.h"
#include "analysis/helper_thread.h"
#include "analysis/nodal_solver.h"

namespace kiv {
namespace {

bool IsZero(Complex z) { return z.re == 0.0 && z.im == 0.0; }

bool HasFiniteResult(Complex a, double gain_hosei) {
  return IsFinite(a) && std::isfinite(AttenuationLevel(a, gain_hosei));
}

// Complex numbers with the x87 extended exponent range (to about 1e4932):
// the second look asks whether the attenuation lies beyond the double range
// or whether the equations themselves give none.
struct WideComplex {
  long double re = 0, im = 0;
};

WideComplex Widen(Complex z) { return {z.re, z.im}; }
WideComplex Add(WideComplex a, WideComplex b) { return {a.re + b.re, a.im + b.im}; }
WideComplex Sub(WideComplex a, WideComplex b) { return {a.re - b.re, a.im - b.im}; }
WideComplex Mul(WideComplex a, WideComplex b) {
  return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}
// Smith's method, as Div; the divisor is never zero here. Its ratio and
// denominator are made once for a row's many quotients.
struct WideComplexDivisor {
  explicit WideComplexDivisor(WideComplex w) : first(std::fabs(w.im) < std::fabs(w.re)) {
    r = first ? w.im / w.re : w.re / w.im;
    d = first ? w.re + r * w.im : w.im + r * w.re;
  }
  WideComplex Quotient(WideComplex z) const {
    if (first) return {(z.re + z.im * r) / d, (z.im - z.re * r) / d};
    return {(z.re * r + z.im) / d, (z.im * r - z.re) / d};
  }
  bool first;  // |Im w| < |Re w|
  long double r, d;
};
WideComplex Div(WideComplex z, WideComplex w) { return WideComplexDivisor(w).Quotient(z); }
long double Magnitude(WideComplex z) { return std::hypot(z.re, z.im); }
// Magnitude(z) < PIVOT_THRESHOLD, taking the magnitude only where the
// larger part leaves it open: it is never below that part, nor above
// twice it. (A NaN part, which the comparison would pass over, takes the
// magnitude.)
bool BelowPivotThreshold(WideComplex z) {
  if (std::isnan(z.re) || std::isnan(z.im)) return Magnitude(z) < PIVOT_THRESHOLD;
  const long double re = std::fabs(z.re);
  const long double im = std::fabs(z.im);
  const long double larger = re < im ? im : re;
  if (larger >= PIVOT_THRESHOLD) return false;
  if (larger < PIVOT_THRESHOLD / 2) return true;
  return Magnitude(z) < PIVOT_THRESHOLD;
}
bool IsZero(WideComplex z) { return z.re == 0 && z.im == 0; }
bool IsFinite(WideComplex z) { return std::isfinite(z.re) && std::isfinite(z.im); }

// The literal reduction (nodal_solver.cpp) once more, in the wide range, on
// rows of its own that hold only their nonzero entries, leaving out what
// cannot reach the output row: a row above the pivot has been a pivot row
// already and is never read again, unless it is the output row, and of a
// row only column 1 and the columns from the pivot on are ever read. So the
// look costs what the circuit's fill costs: little for a ladder, and
// nothing of the sweep the warning is about. A row's entries are kept in
// the order they appeared; a row being updated is found through a scatter
// of its columns, so an update costs the two rows' lengths.
class WideReduction {
 public:
  WideReduction(const CircuitModel& model, double f)
      : n_(model.node_count), rows_(n_ + 1), rows_in_column_(n_ + 1), slot_(n_ + 1, kNone) {
    // Each row's stamps in table order (a stable sort by row), so that a
    // row with many elements, the ground's or a hub's, is built through
    // the scatter rather than searched once per element.
    struct Stamp {
      int row, column;
      bool add;
      Complex y;
    };
    std::vector<Stamp> stamps;
    stamps.reserve(static_cast<std::size_t>(model.element_count) * 4);
    for (int i = 0; i < model.element_count; ++i) {
      const Complex y = ElementAdmittance(model.element_kind[i], model.element_value[i], f);
      if (!kiv::IsFinite(y)) stamped_finite_ = false;
      const int a = model.element_node_a[i];
      const int b = model.element_node_b[i];
      stamps.push_back({a, a, true, y});
      stamps.push_back({b, b, true, y});
      stamps.push_back({a, b, false, y});
      stamps.push_back({b, a, false, y});
    }
    std::stable_sort(stamps.begin(), stamps.end(),
                     [](const Stamp& x, const Stamp& y) { return x.row < y.row; });
    for (std::size_t from = 0; from < stamps.size();) {
      const int r = stamps[from].row;
      std::size_t to = from;
      while (to < stamps.size() && stamps[to].row == r) ++to;
      rows_[r].reserve(to - from + 2);  // a ladder's row fills in by one
      Scatter(r);
      for (; from < to; ++from) {
        WideComplex& entry = EntryOfScattered(r, stamps[from].column);
        entry = stamps[from].add ? Add(entry, Widen(stamps[from].y))
                                 : Sub(entry, Widen(stamps[from].y));
      }
      Gather(r);
    }
  }

  bool stamped_finite() const { return stamped_finite_; }

  // False as soon as an entry leaves even the wide range.
  bool ReduceStayingFinite(int output_row) {
    for (int k = 2; k <= n_; ++k) {
      const WideComplex p = Value(k, k);
      if (BelowPivotThreshold(p)) continue;
      const WideComplexDivisor divisor(p);
      for (RowEntry& entry : rows_[k]) {
        entry.value = divisor.Quotient(entry.value);
        if (!IsFinite(entry.value)) return false;
      }
      // Only the rows there now: those below may add to the same column's
      // list (so it is read by index, not by a reference it may move).
      const std::size_t rows = rows_in_column_[k].size();
      for (std::size_t r = 0; r < rows; ++r) {
        const int i = rows_in_column_[k][r];
        if (i == k || (i < k && i != output_row)) continue;
        if (!UpdateRow(i, k)) return false;
      }
    }
    return true;
  }

  WideComplex Value(int row, int column) const {
    for (const RowEntry& entry : rows_[row]) {
      if (entry.column == column) return entry.value;
    }
    return {};
  }

 private:
  static constexpr int kNone = -1;
  struct RowEntry {
    int column;
    WideComplex value;
  };

  // Row i less g times the normalised pivot row k, g = Y[i][k].
  bool UpdateRow(int i, int k) {
    Scatter(i);
    const WideComplex g = slot_[k] == kNone ? WideComplex{} : rows_[i][slot_[k]].value;
    bool finite = true;
    if (!IsZero(g)) {
      for (const RowEntry& pivot : rows_[k]) {
        if (pivot.column != 1 && pivot.column < k) continue;
        WideComplex& entry = EntryOfScattered(i, pivot.column);
        entry = Sub(entry, Mul(g, pivot.value));
        if (!IsFinite(entry)) {
          finite = false;
          break;
        }
      }
    }
    Gather(i);
    return finite;
  }

  // slot_ says where row r holds each of its columns (Scatter), until
  // Gather clears it again; in between, EntryOfScattered finds an entry or
  // adds it.
  void Scatter(int r) {
    const std::vector<RowEntry>& row = rows_[r];
    for (std::size_t e = 0; e < row.size(); ++e) slot_[row[e].column] = static_cast<int>(e);
  }
  void Gather(int r) {
    for (const RowEntry& entry : rows_[r]) slot_[entry.column] = kNone;
  }
  WideComplex& EntryOfScattered(int r, int column) {
    std::vector<RowEntry>& row = rows_[r];
    int& slot = slot_[column];
    if (slot == kNone) {
      slot = static_cast<int>(row.size());
      row.push_back({column, {}});
      rows_in_column_[column].push_back(r);
    }
    return row[slot].value;
  }

  int n_;
  std::vector<std::vector<RowEntry>> rows_;       // [row] its nonzero entries
  std::vector<std::vector<int>> rows_in_column_;  // [column] rows that hold an entry there
  std::vector<int> slot_;  // [column] where the row being updated holds it, or kNone
  bool stamped_finite_ = true;
};

NonFiniteCause CauseAt(const CircuitModel& model, double f, Complex a) {
  if (IsFinite(a) && !IsZero(a) && !std::isfinite(model.gain_hosei)) {
    return NonFiniteCause::kGainHosei;
  }
  return DiagnoseNonFinite(model, f);
}

}  // namespace

NonFiniteCause DiagnoseNonFinite(const CircuitModel& model, double f) {
  if (!std::isfinite(f)) return NonFiniteCause::kFrequency;
  const int o = model.output_node;
  if (FindUnknownElementKind(model) || !HasUsableNodes(model) || !IsNodeIndex(o) ||
      o > model.node_count) {
    return NonFiniteCause::kOutputNode;
  }
  try {
    WideReduction wide(model, f);
    if (!wide.stamped_finite()) return NonFiniteCause::kElementValue;
    // Beyond even the wide range: the numbers of the elimination overflow.
    if (!wide.ReduceStayingFinite(o)) return NonFiniteCause::kEliminationOverflow;
    const WideComplex divisor = wide.Value(o, 1);
    if (IsZero(divisor) || IsZero(wide.Value(o, o))) return NonFiniteCause::kSingular;
    const long double magnitude = Magnitude(Div(wide.Value(o, o), divisor));
    if (!(magnitude <= std::numeric_limits<double>::max())) {
      return NonFiniteCause::kAttenuationOverflow;
    }
    if (magnitude < std::numeric_limits<double>::min()) {
      return NonFiniteCause::kAttenuationUnderflow;
    }
    // The attenuation fits a double, but the double elimination on the way
    // to it did not.
    return NonFiniteCause::kEliminationOverflow;
  } catch (const std::bad_alloc&) {
    // Only a warning hangs on this: it must not end the command.
  }
  return NonFiniteCause::kUnexplained;
}

std::optional<NonFiniteRange> FindNonFiniteResults(const CircuitModel& model,
                                                   std::span<const double> frequencies,
                                                   std::span<const Complex> attenuations,
                                                   const std::function<void()>& meanwhile) {
  std::optional<NonFiniteRange> range;
  for (std::size_t i = 0; i < attenuations.size() && i < frequencies.size(); ++i) {
    if (HasFiniteResult(attenuations[i], model.gain_hosei)) continue;
    if (!range) range = NonFiniteRange{i, i, 0};
    range->last = i;
    ++range->count;
  }
  if (!range) {
    if (meanwhile) meanwhile();
    return range;
  }
  // The looks are independent, and the warning waits for both: each is
  // taken by whichever thread comes to it first.
  const int looks = range->last == range->first ? 1 : 2;
  std::atomic<int> next{0};
  const auto take_looks = [&] {
    for (int look; (look = next.fetch_add(1)) < looks;) {
      const std::size_t i = look == 0 ? range->first : range->last;
      (look == 0 ? range->cause : range->last_cause) =
          CauseAt(model, frequencies[i], attenuations[i]);
    }
  };
  std::optional<HelperThread> helper;
  try {
    helper.emplace(take_looks);
  } catch (const std::system_error&) {
    // no thread to be had: all on this one
  }
  if (meanwhile) meanwhile();  // a throw joins the helper on the way out
  take_looks();
  if (helper) helper->join();
  if (looks == 1) range->last_cause = range->cause;
  return range;
}

std::optional<NonFiniteRange> FindNonFiniteResults(const CircuitModel& model,
                                                   std::span<const ResponsePoint> sweep) {
  std::vector<double> frequencies;
  std::vector<Complex> attenuations;
  frequencies.reserve(sweep.size());
  attenuations.reserve(sweep.size());
  for (const ResponsePoint& point : sweep) {
    frequencies.push_back(point.frequency_hz);
    attenuations.push_back(point.attenuation);
  }
  return FindNonFiniteResults(model, frequencies, attenuations);
}

}  // namespace kiv
