// The nodal AC solver, written as the plain dense algorithm: the reference
// that every faster path must match value for value.
//
//   Complex a = ComputeAttenuation(model, 1e3);   // A = V(source) / V(output)
//
// Node 0 is ground, node 1 is driven with 1 V, nodes 2..node_count are
// unknowns. The matrix is reduced by Gauss-Jordan elimination without row
// exchanges; a pivot of magnitude below PIVOT_THRESHOLD is skipped.
#pragma once

#include <optional>

#include "model/circuit_model.h"

namespace kiv {

constexpr double TWO_PI = 6.283185307178;  // the program's own 2*pi, used everywhere
constexpr double PIVOT_THRESHOLD = 1e-10;
constexpr double ZERO_FREQ_INDUCTOR_SUSCEPTANCE = -1e10;   // a near-short at 0 Hz
constexpr double ZERO_FREQ_CAPACITOR_SUSCEPTANCE = 1e-10;  // a near-open at 0 Hz

// Admittance of one element at f hertz (e^{+jwt}: inductors negative).
// The kind must be one of 'L', 'C', 'R'.
Complex ElementAdmittance(std::int32_t kind, double value, double f);

// The first element kind in the table that is not L, C or R, if any: the
// solver cannot stamp it ("type error %x").
std::optional<std::int32_t> FindUnknownElementKind(const CircuitModel& model);

// True when every stored node number, node_count and element_count can be
// used as an index. A model read by ReadCircuitFile always is.
bool HasUsableNodes(const CircuitModel& model);

void BuildAdmittanceMatrix(CircuitModel& model, double f);
void ReduceAdmittanceMatrix(CircuitModel& model);

// A(f) = (-Y[o][o]) / Y[o][1] after the reduction, o = output_node. An
// output node outside 0..999, an unknown element kind or an unusable node
// number gives NaN in both parts; no index is ever taken from them.
Complex ComputeAttenuation(CircuitModel& model, double f);

}  // namespace kiv
