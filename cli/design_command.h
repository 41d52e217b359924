// kiv design: a filter from its requirement, written as a circuit file.
//
//   kiv design lowpass --response chebyshev --ripple 0.1 --order 7 --cutoff 1MHz -o c7.kiv
//   kiv design bandpass --response butterworth --center 10.7MHz --bandwidth 200k
//       --stopband 11.5MHz --attenuation 40 -o if.kiv
//   kiv design lowpass --cutoff 1MHz --stopband 2MHz --attenuation 60 --ripple 0.1 --least-orders
//
// The design itself is design/filter_design.h's; this is its command line:
// the options, the refusals (status 2, one sentence, nothing written), the
// notices on standard error and the rounding report.
#pragma once

namespace kiv {

// argv[1] is "design". Returns the exit status.
int RunDesignCommand(int argc, char** argv);

}  // namespace kiv
