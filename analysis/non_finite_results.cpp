#include "analysis/non_finite_results.h"

#include <cmath>
#include <limits>
#include <new>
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
// a matrix of its own, leaving out what cannot reach the output row: a row
// above the pivot has been a pivot row already and is never read again,
// unless it is the output row; and while every entry is finite, a row whose
// factor is zero would only subtract zeros. That keeps the look at a ladder
// cheap.
class WideReduction {
 public:
  WideReduction(const CircuitModel& model, double f)
      : n_(model.node_count), y_(static_cast<std::size_t>(n_ + 1) * (n_ + 1)) {
    for (int i = 0; i < model.element_count; ++i) {
      const Complex y = ElementAdmittance(model.element_kind[i], model.element_value[i], f);
      if (!kiv::IsFinite(y)) stamped_finite_ = false;
      const int a = model.element_node_a[i];
      const int b = model.element_node_b[i];
      At(a, a) = Add(At(a, a), Widen(y));
      At(b, b) = Add(At(b, b), Widen(y));
      At(a, b) = Sub(At(a, b), Widen(y));
      At(b, a) = Sub(At(b, a), Widen(y));
    }
  }

  bool stamped_finite() const { return stamped_finite_; }

  // False as soon as an entry leaves even the wide range.
  bool ReduceStayingFinite(int output_row) {
    for (int k = 2; k <= n_; ++k) {
      if (Magnitude(At(k, k)) < PIVOT_THRESHOLD) continue;
      const WideComplex p = At(k, k);
      for (int j = 1; j <= n_; ++j) {
        At(k, j) = Div(At(k, j), p);
        if (!IsFinite(At(k, j))) return false;
      }
      for (int i = 2; i <= n_; ++i) {
        if (i == k || (i < k && i != output_row)) continue;
        const WideComplex g = At(i, k);
        if (IsZero(g)) continue;
        if (!Update(i, 1, g, k)) return false;
        for (int c = k; c <= n_; ++c) {
          if (!Update(i, c, g, k)) return false;
        }
      }
    }
    return true;
  }

  WideComplex& At(int row, int column) {
    return y_[static_cast<std::size_t>(row) * (n_ + 1) + column];
  }

 private:
  bool Update(int i, int c, WideComplex g, int k) {
    At(i, c) = Sub(At(i, c), Mul(g, At(k, c)));
    return IsFinite(At(i, c));
  }

  int n_;
  std::vector<WideComplex> y_;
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
    const WideComplex divisor = wide.At(o, 1);
    if (IsZero(divisor) || IsZero(wide.At(o, o))) return NonFiniteCause::kSingular;
    const long double magnitude = Magnitude(Div(wide.At(o, o), divisor));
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
    range->cause = CauseAt(model, frequencies[range->first], attenuations[range->first]);
    range->last_cause = range->last == range->first
                            ? range->cause
                            : CauseAt(model, frequencies[range->last], attenuations[range->last]);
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
