/*
 * Computes a circuit's attenuation at one frequency by nodal analysis. It checks element kinds and
 * node numbers, stamps each element's admittance into the model's matrix, and eliminates nodes
 * 2..n while keeping column 1 as the source's column. It then takes the ratio from the output
 * node's reduced row. Each call overwrites the model's matrix.
 */
#include "analysis/nodal_solver.h"

#include <algorithm>

#include "analysis/complex_arith.h"

namespace kiv {
namespace {

Complex& Entry(CircuitModel& model, int row, int column) {
  // The matrix is row-major with a stride of MAX_NODES, so rows and columns 0..n fit only while
  // node_count is below MAX_NODES, which HasUsableNodes requires.
  return model.admittance[static_cast<std::size_t>(row) * MAX_NODES + column];
}

bool IsKnownKind(std::int32_t kind) {
  return kind == ELEMENT_INDUCTOR || kind == ELEMENT_CAPACITOR || kind == ELEMENT_RESISTOR;
}

}  // namespace

Complex ElementAdmittance(std::int32_t kind, double value, double f) {
  const bool zero_frequency = (f == 0.0);  // -0 counts, NaN does not
  switch (kind) {
    case ELEMENT_INDUCTOR:
      if (zero_frequency) return {0.0, ZERO_FREQ_INDUCTOR_SUSCEPTANCE};
      return {0.0, -1.0 / ((f * TWO_PI) * value)};
    case ELEMENT_CAPACITOR:
      if (zero_frequency) return {0.0, ZERO_FREQ_CAPACITOR_SUSCEPTANCE};
      return {0.0, (f * TWO_PI) * value};
    default:
      // Any kind but the two above is treated as a resistor; ComputeAttenuation first rejects
      // unknown kinds through FindUnknownElementKind.
      return {1.0 / value, 0.0};
  }
}

std::optional<std::int32_t> FindUnknownElementKind(const CircuitModel& model) {
  // The count is clamped to 0..MAX_ELEMENTS so that an out-of-range count never reads past the
  // arrays.
  const int count = std::min(std::max(model.element_count, 0), MAX_ELEMENTS);
  for (int i = 0; i < count; ++i) {
    if (!IsKnownKind(model.element_kind[i])) return model.element_kind[i];
  }
  return std::nullopt;
}

bool HasUsableNodes(const CircuitModel& model) {
  if (model.element_count < 0 || model.element_count > MAX_ELEMENTS) return false;
  if (model.node_count >= MAX_NODES) return false;
  for (int i = 0; i < model.element_count; ++i) {
    const int a = model.element_node_a[i];
    const int b = model.element_node_b[i];
    if (!IsNodeIndex(a) || !IsNodeIndex(b)) return false;
    if (a > model.node_count || b > model.node_count) return false;
  }
  return true;
}

void BuildAdmittanceMatrix(CircuitModel& model, double f) {
  const int n = model.node_count;
  for (int row = 0; row <= n; ++row) {
    for (int column = 0; column <= n; ++column) Entry(model, row, column) = {0.0, 0.0};
  }
  for (int i = 0; i < model.element_count; ++i) {
    const Complex y = ElementAdmittance(model.element_kind[i], model.element_value[i], f);
    const int a = model.element_node_a[i];
    const int b = model.element_node_b[i];
    // Example: 2 ohms between nodes 1 and 2 gives y = 0.5, added to (1,1) and (2,2) and subtracted
    // from (1,2) and (2,1). Ground's row and column 0 are stamped too, but the reduction ignores
    // them.
    Entry(model, a, a) = Add(Entry(model, a, a), y);
    Entry(model, b, b) = Add(Entry(model, b, b), y);
    Entry(model, a, b) = Sub(Entry(model, a, b), y);
    Entry(model, b, a) = Sub(Entry(model, b, a), y);
  }
}

void ReduceAdmittanceMatrix(CircuitModel& model) {
  const int n = model.node_count;
  if (n < 2) return;
  for (int k = 2; k <= n; ++k) {
    // A skipped pivot leaves row k unnormalised and column k uneliminated in the other rows.
    if (Magnitude(Entry(model, k, k)) < PIVOT_THRESHOLD) continue;  // NaN is used as a pivot
    const Complex p = Entry(model, k, k);
    for (int j = 1; j <= n; ++j) Entry(model, k, j) = Div(Entry(model, k, j), p);
    for (int i = 2; i <= n; ++i) {
      if (i == k) continue;
      const Complex g = Entry(model, i, k);
      Entry(model, i, 1) = Sub(Entry(model, i, 1), Mul(g, Entry(model, k, 1)));
      // Only column 1 and columns k..n are updated, and row 1 never is.
      for (int c = k; c <= n; ++c) {
        Entry(model, i, c) = Sub(Entry(model, i, c), Mul(g, Entry(model, k, c)));
      }
    }
  }
}

Complex ComputeAttenuation(CircuitModel& model, double f) {
  // Validation must come first, because building indexes the matrix by the elements' node numbers.
  if (FindUnknownElementKind(model) || !HasUsableNodes(model)) return ComplexNaN();
  BuildAdmittanceMatrix(model, f);
  ReduceAdmittanceMatrix(model);
  const int o = model.output_node;
  // A node no element touches has an all-zero row: -0 / 0 is NaN. That holds
  // for any node outside the block in use and for any number outside 0..999,
  // which is never used as an index.
  if (!IsNodeIndex(o) || o > model.node_count) return ComplexNaN();
  // Example: reduced entries Y(o,o) = 1 and Y(o,1) = -0.5 give an attenuation of 2.
  return Div(Negate(Entry(model, o, o)), Entry(model, o, 1));
}

}  // namespace kiv
