// The normalised low-pass ladders every design starts from, and what their
// approximations promise.
//
//   Approximation a{Response::kChebyshev, 7, 0.1};
//   PrototypeResult p = SynthesiseLowPass(a, /*load_ratio=*/1.0, FirstElement::kShunt);
//   if (!p.ok()) refuse(p.error, p.choices);
//   for (const PrototypeArm& arm : p.prototype.arms) ...   // source side first
//
// Normalisation: the source resistance is 1 ohm and the cut-off is 1 rad/s.
// The cut-off is the -3.01 dB point (10 log10 2) for Butterworth, Bessel and
// Legendre, and the edge of the ripple band for Chebyshev and elliptic.
// The load is load_ratio ohms (RL / Rs).
//
// The ladder's transducer gain is |S21|^2 = K / (1 + |characteristic|^2):
// the approximation's shape times a flat factor K <= 1 set by the
// terminations. With the level measured against the power available from
// the source, the ladder reads the approximation's loss plus 10 log10(1/K).
// Where the ladder joins source to load directly (DC for a low-pass) the
// level is the terminations' mismatch, 10 log10((1 + r)^2 / (4 r)).
//
// K for each response (r = RL / Rs, eps^2 = 10^(ripple / 10) - 1):
//   Butterworth, Bessel, Legendre, odd Chebyshev: the shape passes DC
//     without loss, so K = 4r / (1 + r)^2, any r > 0;
//   even Chebyshev: the shape loses its ripple at DC, so
//     K = (1 + eps^2) 4r / (1 + r)^2, and K <= 1 asks
//     4r / (1 + r)^2 <= 1 / (1 + eps^2), i.e. r <= (sqrt(1 + eps^2) - eps)^2
//     or r >= its inverse: never equal terminations.
//
// Which load goes with which first element. An even-order ladder ends in
// an arm of the other kind than its first, and its input reflection at DC
// has a sign fixed by the approximation (the reflection zeros come in
// conjugate pairs, so mirroring them keeps it): with a shunt first element
// it realises only RL <= Rs (Chebyshev: r at most the bound above), with a
// series first element only RL >= Rs (r at least the inverse bound). The
// series-first ladder is the dual of the shunt-first one (L for C, series
// for shunt, every impedance inverted), and the dual of a load r is a load
// 1/r: so the dual form does change the load, and a request the one form
// cannot realise, the other can. An odd-order ladder begins and ends with
// arms of the same kind and realises any r with either first element: for
// r on the other side it is the ladder for 1/r turned end to end.
// Refusals name the choices that work: "order 5" (the nearest odd order),
// "the first element series", "RL/Rs = 0.5" (the exact value, the shortest
// text that reads back to the same double; a bound read back is realised).
#pragma once

#include <string>
#include <vector>

namespace kiv::design {

enum class Response { kButterworth, kChebyshev, kBessel, kElliptic, kLegendre };
enum class FirstElement { kShunt, kSeries };  // the element next to the source

// Even-order elliptic forms that a ladder between equal terminations can
// realise: kStandard needs none (odd orders); kHighestZeroAtInfinity moves
// the highest transmission zero to infinity (the "b" form, unequal
// terminations); kLowestReflectionZeroAtDc does that and moves the lowest
// reflection zero to DC (the "c" form, equal terminations).
enum class EllipticForm { kStandard, kHighestZeroAtInfinity, kLowestReflectionZeroAtDc };

struct Approximation {
  Response response = Response::kButterworth;
  int order = 1;             // 1 ... MAX_ORDER
  double ripple_db = 0.0;    // Chebyshev and elliptic: the pass band's ripple, > 0
  double stopband_db = 0.0;  // elliptic: the stop band's least attenuation, > ripple_db
  EllipticForm form = EllipticForm::kStandard;
};

constexpr int MAX_ORDER = 20;

// One arm of the ladder, in order from the source. A series arm lies in the
// path from source to load, a shunt arm goes from the path to ground.
// Values are normalised henries and farads; 0 means absent. With both: a
// series arm is L parallel to C (a trap), a shunt arm L in series with C.
struct PrototypeArm {
  bool series = false;
  double inductance = 0.0;
  double capacitance = 0.0;
};

struct LowPassPrototype {
  std::vector<PrototypeArm> arms;   // source side first
  double load = 1.0;                // normalised load resistance, RL / Rs
  double flat_factor = 1.0;         // K above
  std::vector<double> zeros_rad_s;  // finite transmission zeros (elliptic), increasing
};

struct PrototypeResult {
  LowPassPrototype prototype;        // valid when error is empty
  std::string error;                 // one sentence: why these terminations cannot realise it
  std::vector<std::string> choices;  // what would: "order 7", "RL/Rs = 1.9841", a form,
                                     // "the first element series"
  bool ok() const { return error.empty(); }
};

// The response's name in messages and file headers ("Butterworth", "elliptic").
const char* ResponseName(Response response);

// The ladder for the approximation between a 1 ohm source and a load of
// load_ratio ohms, synthesised in extended precision and rounded to double
// at the end.
PrototypeResult SynthesiseLowPass(const Approximation& approximation, double load_ratio,
                                  FirstElement first);

// The approximation's own loss in dB at omega rad/s (normalised), without
// the flat factor: 10 log10(1 + |characteristic(omega)|^2).
double ApproximationLossDb(const Approximation& approximation, double omega);

// The least order (1 ... MAX_ORDER) whose loss at the normalised stop-band
// edge omega_stop (> 1) is at least stopband_db; 0 when none is. For
// elliptic, approximation.stopband_db is the requirement and omega_stop the
// edge; the order's own edge for that attenuation is StopbandEdge below.
int LeastOrder(Approximation approximation, double omega_stop, double stopband_db);

// Elliptic: the normalised stop-band edge where an approximation of this
// order, ripple and least stop-band attenuation begins its stop band.
double EllipticStopbandEdge(const Approximation& approximation);

}  // namespace kiv::design
