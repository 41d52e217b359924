// The benchmark circuit, described once and written for both programs that
// are timed on it: a doubly terminated LC low-pass ladder.
//
//   LadderShape shape{.highest_node = 300, .node_step = 1};
//   WriteKivCircuit(shape, "ladder300.kiv");
//   WriteSpiceNetlist(shape, "ladder300.cir", "ladder300.spice.txt");
//
// Node 1 is the source, a 50-ohm resistor leads to the first ladder node,
// every ladder node has a capacitor to ground, consecutive ladder nodes are
// joined by an inductor, and the last one carries the 50-ohm load and is the
// output. Ladder nodes are numbered 1 + k * node_step: a step above 1 leaves
// gaps, so that a circuit can reach node 999 within the 1000-element table
// (each ladder node costs two elements).
#pragma once

#include <string>
#include <vector>

namespace kiv::bench {

struct LadderShape {
  int highest_node = 300;  // the output node; node_count of the circuit
  int node_step = 1;       // distance between consecutive ladder nodes
  double source_ohms = 50;
  double load_ohms = 50;
  double inductance = 2.5e-6;  // henries, each series arm
  double capacitance = 1e-9;   // farads, each shunt arm
  double f_min = 1e3;          // hertz
  double f_max = 1e7;
};

struct LadderElement {
  char kind;  // 'R', 'L' or 'C'
  double value;
  int a;
  int b;
};

// The element list both writers use. Empty when highest_node - 1 is not a
// positive multiple of node_step.
std::vector<LadderElement> LadderElements(const LadderShape& shape);

// A Kiv circuit description (element and freq sections); false on a write error.
bool WriteKivCircuit(const LadderShape& shape, const std::string& path);

// An ngspice netlist: 1 V AC source at node 1, ".ac lin 1001 f_min f_max"
// in a control block that writes frequency, Re V(out) and Im V(out) to
// data_path with wrdata and quits.
bool WriteSpiceNetlist(const LadderShape& shape, const std::string& path,
                       const std::string& data_path);

}  // namespace kiv::bench
