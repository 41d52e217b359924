// A designed filter as the circuit file holds it: two-terminal elements
// between numbered nodes, the source resistor and the load included.
//
//   FilterLadder ladder = TransformPrototype(prototype, band, 50.0, 50.0);
//   for (const LadderElement& e : ladder.elements) ...   // R 50 1 2, C ... 2 0, ...
//
// Node 1 is the 1 V source and the source resistor runs from node 1 to
// node 2; the nodes follow the ladder from source to load, each arm's inner
// nodes beside the node they hang from, and the load sits on the highest
// node, output_node. So the exact elimination, which goes in node order,
// meets only a few neighbours at every step. (A ladder whose arms all hang
// from node 2 has its load there, below their inner nodes.)
#pragma once

#include <vector>

namespace kiv::design {

struct LadderElement {
  char kind = 'R';     // 'R', 'L' or 'C'
  double value = 0.0;  // ohms, henries, farads
  int node_a = 0;
  int node_b = 0;  // 0 is ground
};

struct FilterLadder {
  std::vector<LadderElement> elements;  // source resistor first, load last
  int output_node = 0;                  // the load's node, the highest
};

}  // namespace kiv::design
