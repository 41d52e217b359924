// The frequency response as a filter designer reads it: attenuation, level,
// unwrapped phase and group delay over a sweep, and the band edges located
// by solving rather than by reading the curve.
//
//   auto f = SweepFrequencies(model.f_min, model.f_max, 1001, SweepScale::kLogarithmic);
//   std::vector<ResponsePoint> sweep = ComputeFrequencyResponse(model, f);
//   BandEdges band = FindBandEdges(model, sweep);             // the -3 dB points
//   ResponsePoint at = ComputeResponseAt(model, 1.2e6, sweep[k].phase_deg);  // a cursor
//
// Every attenuation comes from the exact solver (fast_solver.h): it is the
// value `kiv freq` gives at that frequency, bit for bit. Nothing here writes
// the model or keeps state between calls, so a thread may work on its own
// model (or share a model that nobody writes) while others do the same.
//
// Phase and group delay belong to A = V(source) / V(output), the quantity
// the program calls attenuation: for a low-pass the phase of A rises with
// frequency and the delay is positive. The group delay is
//   tau(f) = d(arg A) / d(omega),   omega = f * TWO_PI   (nodal_solver.h),
// the 2*pi with which the solver builds every admittance, so tau is the
// delay of exactly the network that is solved (the true 2*pi would change it
// by about 6e-14 relative).
#pragma once

#include <cmath>
#include <span>
#include <vector>

#include "analysis/attenuation_batch.h"
#include "model/circuit_model.h"

namespace kiv {

class PreparedSweep;  // fast_solver.h

enum class SweepScale { kLinear, kLogarithmic };

// points frequencies from f_min to f_max, both included exactly, evenly
// spaced on the scale's axis (f_min > f_max sweeps downwards). The linear
// points between are ((f_max - f_min) / (points - 1)) * i + f_min, the
// formula of the classic sweep, so 1001 linear points are its frequencies.
// Empty when points < 2, and for a logarithmic scale unless f_min and f_max
// are both finite and above 0.
std::vector<double> SweepFrequencies(double f_min, double f_max, int points, SweepScale scale);

struct ResponsePoint {
  double frequency_hz = NAN;
  Complex attenuation;       // A = V1 / Vout, the exact solver's value
  double level_db = NAN;     // 20 log10|A| - gain_hosei, as the classic plot draws it
  double phase_deg = NAN;    // arg A in degrees, unwrapped; NaN where A is 0 or not finite
  double group_delay_s = NAN;  // d(arg A)/d(omega) in s, omega = f * TWO_PI (group_delay.h);
                               // NaN at 0 Hz, where the phase is NaN, and where the
                               // nodal equations are singular
};

// Solves every frequency with the exact solver, then unwraps the phase along
// the sweep (no step between neighbouring finite phases exceeds 180 degrees;
// points without a phase are passed over) and computes the group delay from
// the derivative of the nodal equations. Both parts use every core. progress
// may be empty; it is called from the calling thread, with a total of twice
// the frequencies (a solve and a delay each). Both parts poll cancel, if
// given, and throw Cancelled soon after it is cancelled (every thread has
// stopped by then); the values do not depend on it.
std::vector<ResponsePoint> ComputeFrequencyResponse(const CircuitModel& model,
                                                    std::span<const double> frequencies,
                                                    ProgressFn progress = {},
                                                    const CancelToken* cancel = nullptr);

// One frequency, for a cursor: the phase on the branch nearest
// reference_phase_deg (the sweep's phase at a neighbouring point; NaN gives
// the principal value in (-180, 180]), so the readout matches the curve.
ResponsePoint ComputeResponseAt(const CircuitModel& model, double frequency_hz,
                                double reference_phase_deg);

struct BandEdges {
  bool found = false;           // false when no point of finite frequency has a finite level
  double minimum_hz = NAN;      // where the attenuation is least (refined by solving)
  double minimum_db = NAN;      // the least level there
  std::vector<double> edges_hz; // every frequency of the sweep's range where the level is
                                // minimum_db + above_minimum_db, increasing
};

// The minimum is refined by golden-section search on exact solves around
// the sweep's lowest points; each crossing of minimum + above_minimum_db
// between neighbouring sweep points is located by bisection on exact solves
// to about 1e-13 relative. Two crossings between the same two sweep points
// are not seen: the sweep must be fine enough for the filter. The searches
// poll cancel as the sweep does. progress, if given, is called after each
// step of the searches side by side, with the steps done and a total
// estimated from the widest bracket (revised when the crossings are known).
BandEdges FindBandEdges(const CircuitModel& model, std::span<const ResponsePoint> sweep,
                        double above_minimum_db = 3.0, const CancelToken* cancel = nullptr,
                        const ProgressFn& progress = {});

// Roughly the wall time FindBandEdges takes on the circuit of a prepared
// sweep (fast_solver.h), for a front end's forecast.
double PredictBandEdgeSeconds(const PreparedSweep& sweep);

}  // namespace kiv
