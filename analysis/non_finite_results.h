// Where the results of a sweep stop being numbers, and why. Every front end
// asks here: the command line for its warning, the analysis view for the
// note where a trace stops.
//
//   std::optional<NonFiniteRange> r = FindNonFiniteResults(model, frequencies, attenuations);
//   if (r) ... frequencies[r->first] .. frequencies[r->last], r->count points, r->cause
//
// A point is not finite when its attenuation or its level (the CSV's inf,
// -inf and nan) is not. The cause is worked out again for the first and
// the last such point by a second look at that frequency's elimination;
// the values themselves are never changed.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>

#include "analysis/frequency_response.h"
#include "model/circuit_model.h"

namespace kiv {

enum class NonFiniteCause {
  kFrequency,             // the frequency itself is NaN or infinite
  kOutputNode,            // output_node names no row the solver uses
  kElementValue,          // an element's admittance is infinite or NaN (a value of 0, inf, nan)
  kGainHosei,             // gain_hosei is not finite, so no level is
  kEliminationOverflow,   // numbers of the elimination leave the double range, |A| would not
  kAttenuationOverflow,   // |A| is above the double range (about 6154 dB)
  kAttenuationUnderflow,  // |A| is below the double range (a gain beyond it)
  kSingular,              // the last step divides by zero or leaves A = 0: singular equations
  kUnexplained,           // none of the above could be shown (or no memory to look)
};

struct NonFiniteRange {
  std::size_t first = 0;  // index of the first point without a finite result
  std::size_t last = 0;   // index of the last one
  std::size_t count = 0;  // how many points in between have none (first and last included)
  NonFiniteCause cause = NonFiniteCause::kUnexplained;       // at the first
  NonFiniteCause last_cause = NonFiniteCause::kUnexplained;  // at the last
};

// attenuations[i] belongs to frequencies[i]; nullopt when every point is
// finite. The causes at the first and the last point are looked at by a
// helper thread and by the calling thread, which first runs meanwhile (work
// of its own, run once whatever is found) and then takes whichever look the
// helper has not begun.
std::optional<NonFiniteRange> FindNonFiniteResults(const CircuitModel& model,
                                                   std::span<const double> frequencies,
                                                   std::span<const Complex> attenuations,
                                                   const std::function<void()>& meanwhile = {});
std::optional<NonFiniteRange> FindNonFiniteResults(const CircuitModel& model,
                                                   std::span<const ResponsePoint> sweep);

// Why the attenuation at f is not finite, as the literal reduction computes
// it: that reduction is made once more with a far wider exponent range
// (long double), which tells an attenuation beyond the double range from
// equations that have no solution.
NonFiniteCause DiagnoseNonFinite(const CircuitModel& model, double f);

}  // namespace kiv
