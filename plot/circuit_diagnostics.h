// The whole-file warnings: what a circuit that read without error will do
// that its author probably did not mean. Both front ends that show warnings
// (the command line and the analysis view) ask here, so each check exists once.
//
//   ReadResult read = ReadCircuitFile(path, model);
//   for (const ReadWarning& w : CheckCircuit(model, read.lines, CheckedUse::kFrequency)) ...
//
// A warning never changes the model: this only reads it.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/circuit_structure.h"
#include "analysis/non_finite_results.h"
#include "model/circuit_model.h"
#include "model/circuit_reader.h"

namespace kiv {

enum class CheckedUse {
  kFrequency,  // kiv freq: every check
  kWaveform,   // kiv wave: f_min and f_max play no part
  kAny,        // kiv check: every check
};

// Warnings in this order: the output node, the sweep's range, the cost of
// the numbering. line is where the file set what the warning is about, or
// 0 for the file as a whole. The cost of the numbering is estimated on the
// structure's analysis, if given (made there if it is not yet, so that the
// sweep after the warning uses the same one), else on one of its own.
std::vector<ReadWarning> CheckCircuit(const CircuitModel& model, const CircuitLines& lines,
                                      CheckedUse use, CircuitStructure* structure = nullptr);

// The one warning about a computed sweep whose results are not all finite:
// how many points, the first and last frequency as the CSV writes them, and
// the cause (nullopt when every point is finite, or when the output node's
// own warning has explained already that every value is nan).
//
//   "no finite attenuation at 196 of the 1001 frequencies, from 8050195 to 1e+07 Hz
//    (inf or nan in the CSV): numbers in the elimination overflow the double range ..."
// meanwhile: work of the caller's own, run on its thread while the causes
// are looked at (FindNonFiniteResults), once whatever is found.
std::optional<std::string> CheckResults(const CircuitModel& model,
                                        std::span<const double> frequencies,
                                        std::span<const Complex> attenuations,
                                        const std::function<void()>& meanwhile = {});
std::optional<std::string> CheckResults(const CircuitModel& model,
                                        std::span<const ResponsePoint> sweep);
// The same words for a range found already (FindNonFiniteResults).
std::string NonFiniteText(const NonFiniteRange& range, std::span<const double> frequencies);

}  // namespace kiv
