// From the normalised low-pass prototype (1 ohm, 1 rad/s) to a real filter:
// the frequency transformation, then the impedance scaling by Rs.
//
//   FilterLadder ladder = TransformPrototype(p.prototype, band, rs, rl);
//
// With s the prototype's frequency variable and w in rad/s:
//   low-pass   s -> s / wc              L -> L / wc,  C -> C / wc
//   high-pass  s -> wc / s              L -> C = 1 / (wc L),  C -> L = 1 / (wc C)
//   band-pass  s -> (s^2 + w0^2) / (B s)
//              L -> series L/B with C = B / (w0^2 L)
//              C -> parallel C/B with L = B / (w0^2 C)
//   band-stop  s -> B s / (s^2 + w0^2)
//              L -> parallel L B / w0^2 with C = 1 / (B L)
//              C -> series C B / w0^2 with L = 1 / (B C)
// (w0 = 2 pi f0, B = 2 pi BW), then every L times Rs and every C over Rs.
// A trap (L parallel to C in a series arm, L in series with C in a shunt
// arm) transforms element by element and keeps its arm's connection.
#pragma once

#include "design/filter_ladder.h"
#include "design/frequency_band.h"
#include "design/low_pass_prototype.h"

namespace kiv::design {

// The ladder between a source of rs_ohms and a load of rl_ohms. The
// prototype's own load (RL / Rs) is not read: rl_ohms is written as given.
FilterLadder TransformPrototype(const LowPassPrototype& prototype, const FrequencyBand& band,
                                double rs_ohms, double rl_ohms);

}  // namespace kiv::design
