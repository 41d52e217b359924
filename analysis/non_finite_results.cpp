#include "analysis/non_finite_results.h"

#include <cmath>
#include <limits>
#include <map>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "analysis/attenuation_level.h"
#include "analysis/complex_arith.h"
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
// Smith's method, as Div; the divisor is never zero here.
WideComplex Div(WideComplex z, WideComplex w) {
  if (std::fabs(w.im) < std::fabs(w.re)) {
    const long double r = w.im / w.re;
    const long double d = w.re + r * w.im;
    return {(z.re + z.im * r) / d, (z.im - z.re * r) / d};
  }
  const long double r = w.re / w.im;
  const long double d = w.im + r * w.re;
  return {(z.re * r + z.im) / d, (z.im * r - z.re) / d};
}
long double Magnitude(WideComplex z) { return std::hypot(z.re, z.im); }
bool IsZero(WideComplex z) { return z.re == 0 && z.im == 0; }
bool IsFinite(WideComplex z) { return std::isfinite(z.re) && std::isfinite(z.im); }

// The literal reduction (nodal_solver.cpp) once more, in the wide range, on
// rows of its own that hold only their nonzero entries, leaving out what
// cannot reach the output row: a row above the pivot has been a pivot row
// already and is never read again, unless it is the output row, and of a
// row only column 1 and the columns from the pivot on are ever read. So the
// look costs what the circuit's fill costs: little for a ladder, and
// nothing of the sweep the warning is about.
class WideReduction {
 public:
  WideReduction(const CircuitModel& model, double f)
      : n_(model.node_count), rows_(n_ + 1), rows_in_column_(n_ + 1) {
    for (int i = 0; i < model.element_count; ++i) {
      const Complex y = ElementAdmittance(model.element_kind[i], model.element_value[i], f);
      if (!kiv::IsFinite(y)) stamped_finite_ = false;
      const int a = model.element_node_a[i];
      const int b = model.element_node_b[i];
      Entry(a, a) = Add(Entry(a, a), Widen(y));
      Entry(b, b) = Add(Entry(b, b), Widen(y));
      Entry(a, b) = Sub(Entry(a, b), Widen(y));
      Entry(b, a) = Sub(Entry(b, a), Widen(y));
    }
  }

  bool stamped_finite() const { return stamped_finite_; }

  // False as soon as an entry leaves even the wide range.
  bool ReduceStayingFinite(int output_row) {
    for (int k = 2; k <= n_; ++k) {
      const WideComplex p = Value(k, k);
      if (Magnitude(p) < PIVOT_THRESHOLD) continue;
      for (auto& [column, value] : rows_[k]) {
        value = Div(value, p);
        if (!IsFinite(value)) return false;
      }
      // Only the rows there now: those below may add to the same column's
      // list (so it is read by index, not by a reference it may move).
      const std::size_t rows = rows_in_column_[k].size();
      for (std::size_t r = 0; r < rows; ++r) {
        const int i = rows_in_column_[k][r];
        if (i == k || (i < k && i != output_row)) continue;
        const WideComplex g = Value(i, k);
        if (IsZero(g)) continue;
        for (const auto& [column, value] : rows_[k]) {
          if (column != 1 && column < k) continue;
          WideComplex& entry = Entry(i, column);
          entry = Sub(entry, Mul(g, value));
          if (!IsFinite(entry)) return false;
        }
      }
    }
    return true;
  }

  WideComplex Value(int row, int column) const {
    const auto found = rows_[row].find(column);
    return found == rows_[row].end() ? WideComplex{} : found->second;
  }

 private:
  WideComplex& Entry(int row, int column) {
    const auto [where, added] = rows_[row].try_emplace(column);
    if (added) rows_in_column_[column].push_back(row);
    return where->second;
  }

  int n_;
  std::vector<std::map<int, WideComplex>> rows_;  // [row] column -> entry, nonzero ones
  std::vector<std::vector<int>> rows_in_column_;  // [column] rows that hold an entry there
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
                                                   std::span<const Complex> attenuations) {
  std::optional<NonFiniteRange> range;
  for (std::size_t i = 0; i < attenuations.size() && i < frequencies.size(); ++i) {
    if (HasFiniteResult(attenuations[i], model.gain_hosei)) continue;
    if (!range) range = NonFiniteRange{i, i, 0};
    range->last = i;
    ++range->count;
  }
  if (range) {
    // The two looks are independent: the last's on a thread of its own
    // where one can be had, since the warning waits for both.
    const auto last_cause = [&] {
      return CauseAt(model, frequencies[range->last], attenuations[range->last]);
    };
    std::optional<std::thread> helper;
    if (range->last != range->first) {
      try {
        helper.emplace([&] { range->last_cause = last_cause(); });
      } catch (const std::system_error&) {
        range->last_cause = last_cause();
      }
    }
    range->cause = CauseAt(model, frequencies[range->first], attenuations[range->first]);
    if (helper) helper->join();
    if (range->last == range->first) range->last_cause = range->cause;
  }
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
