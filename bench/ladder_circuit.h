// The benchmark circuits, described once and written for both programs that
// are timed on them: a doubly terminated LC low-pass ladder, and shapes
// whose node numbering fills the elimination in.
//
//   LadderShape shape{.highest_node = 300, .node_step = 1};
//   WriteKivCircuit(shape, "ladder300.kiv");
//   WriteSpiceNetlist(shape, "ladder300.cir", "ladder300.spice.txt");
//   BenchCircuit star = FillShape("star300");   // see FillShapeNames()
//   WriteKivCircuit(star, "star300.kiv");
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

// Any circuit: its elements, output node and band.
struct BenchCircuit {
  std::string description;  // one line, for the file's comment
  std::vector<LadderElement> elements;
  int output_node = 2;
  double f_min = 1e3;
  double f_max = 1e7;
};

BenchCircuit LadderCircuit(const LadderShape& shape);

// The fill-in shapes, by name (empty elements for an unknown name):
//   star300, star997        a hub at node 2 with 300 or 997 leaves (the
//                           hub's pivot joins every leaf to every other);
//   star997-hub-last        the same star with the hub numbered 999;
//   star997-overflow        star997 whose load is a pair of 1e-320-ohm
//                           resistors from two leaves to ground: infinite
//                           admittances at every frequency;
//   tree999                 a random tree, every parent numbered before its
//                           children;
//   comb22                  a 22 x 22 resistor-inductor grid, a comb (the
//                           first column and the even rows) numbered first;
//   mesh500                 500 nodes joined at random, numbered at random.
BenchCircuit FillShape(const std::string& name);
std::vector<std::string> FillShapeNames();

// A Kiv circuit description (element and freq sections); false on a write error.
bool WriteKivCircuit(const BenchCircuit& circuit, const std::string& path);
bool WriteKivCircuit(const LadderShape& shape, const std::string& path);

// An ngspice netlist: 1 V AC source at node 1, ".ac lin 1001 f_min f_max"
// in a control block that writes frequency, Re V(out) and Im V(out) to
// data_path with wrdata and quits.
bool WriteSpiceNetlist(const BenchCircuit& circuit, const std::string& path,
                       const std::string& data_path);
bool WriteSpiceNetlist(const LadderShape& shape, const std::string& path,
                       const std::string& data_path);

}  // namespace kiv::bench
