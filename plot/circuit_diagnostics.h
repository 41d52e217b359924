// The whole-file warnings: what a circuit that read without error will do
// that its author probably did not mean. Both front ends that show warnings
// (the command line and the analysis view) ask here, so each check exists once.
//
//   ReadResult read = ReadCircuitFile(path, model);
//   for (const ReadWarning& w : CheckCircuit(model, read.lines, CheckedUse::kFrequency)) ...
//
// A warning never changes the model: this only reads it.
#pragma once

#include <vector>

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
// 0 for the file as a whole.
std::vector<ReadWarning> CheckCircuit(const CircuitModel& model, const CircuitLines& lines,
                                      CheckedUse use);

}  // namespace kiv
