// Circuits written straight into a model, for tests that need no file.
//
//   auto model = NewCircuitModel();
//   PutElements(*model, {{'R', 9, 1, 2}, {'R', 1, 2, 0}}, 2);
#pragma once

#include <algorithm>
#include <vector>

#include "model/circuit_model.h"

namespace kiv::test {

struct Part {
  char kind;  // 'R', 'L', 'C' or any other code
  double value;
  int a;
  int b;
};

// Replaces the element table with parts and sets the output node;
// node_count becomes at least the highest node of parts (it never falls, as
// after a read).
inline void PutElements(CircuitModel& model, const std::vector<Part>& parts, int output_node) {
  model.element_count = 0;
  for (const Part& part : parts) {
    const int i = model.element_count++;
    model.element_kind[i] = part.kind;
    model.element_value[i] = part.value;
    model.element_node_a[i] = part.a;
    model.element_node_b[i] = part.b;
    model.node_count = std::max({model.node_count, part.a, part.b});
  }
  model.output_node = output_node;
}

}  // namespace kiv::test
