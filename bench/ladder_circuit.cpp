#include "bench/ladder_circuit.h"

#include "bench/comb_numbering.h"

#include <cstdio>
#include <memory>
#include <random>
#include <utility>

namespace kiv::bench {
namespace {

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

File Open(const std::string& path) { return File(std::fopen(path.c_str(), "w"), std::fclose); }

}  // namespace

std::vector<LadderElement> LadderElements(const LadderShape& shape) {
  std::vector<LadderElement> elements;
  const int span = shape.highest_node - 1;
  if (shape.node_step < 1 || span < shape.node_step || span % shape.node_step != 0) return elements;
  const int first = 1 + shape.node_step;
  elements.push_back({'R', shape.source_ohms, 1, first});
  for (int node = first; node <= shape.highest_node; node += shape.node_step) {
    elements.push_back({'C', shape.capacitance, node, 0});
    if (node < shape.highest_node) {
      elements.push_back({'L', shape.inductance, node, node + shape.node_step});
    }
  }
  elements.push_back({'R', shape.load_ohms, shape.highest_node, 0});
  return elements;
}

BenchCircuit LadderCircuit(const LadderShape& shape) {
  BenchCircuit circuit;
  circuit.elements = LadderElements(shape);
  circuit.description = "LC ladder, " + std::to_string(circuit.elements.size()) +
                        " elements, output node " + std::to_string(shape.highest_node);
  circuit.output_node = shape.highest_node;
  circuit.f_min = shape.f_min;
  circuit.f_max = shape.f_max;
  return circuit;
}

namespace {

// A fixed sequence for the random shapes (mt19937's output is fixed by the
// standard; the mappings are ours).
class Random {
 public:
  explicit Random(unsigned seed) : engine_(seed) {}
  int Below(int n) { return static_cast<int>(engine_() % static_cast<unsigned>(n)); }
  double Value(double low, double high) {
    return low + (high - low) * (engine_() / 4294967296.0);
  }

 private:
  std::mt19937 engine_;
};

// Mostly resistors, some inductors: every node has a path for direct
// current and loops of inductors alone are rare, so that ngspice's operating
// point is found at once.
LadderElement Arm(Random& random, int a, int b) {
  if (random.Below(8) != 0) return {'R', random.Value(10, 1000), a, b};
  return {'L', random.Value(1e-6, 1e-4), a, b};
}

BenchCircuit Star(int leaves, bool hub_last, int overflow) {
  BenchCircuit circuit;
  Random random(12);
  const int hub = hub_last ? leaves + 2 : 2;
  const int first_leaf = hub_last ? 2 : 3;
  circuit.elements.push_back({'R', 50, 1, hub});
  for (int i = 0; i < leaves; ++i) {
    const int leaf = first_leaf + i;
    circuit.elements.push_back(Arm(random, hub, leaf));
  }
  const int last_leaf = first_leaf + leaves - 1;
  if (overflow) {
    circuit.elements.push_back({'R', 1e-320, last_leaf - 1, 0});
    circuit.elements.push_back({'R', 1e-320, last_leaf, 0});
  } else {
    circuit.elements.push_back({'R', 50, hub, 0});
  }
  circuit.output_node = last_leaf - 2;
  circuit.description = "star, " + std::to_string(leaves) + " leaves, hub at node " +
                        std::to_string(hub) + (overflow ? ", two leaves shorted to ground" : "");
  return circuit;
}

BenchCircuit ParentsFirstTree(int highest_node) {
  BenchCircuit circuit;
  Random random(7);
  circuit.elements.push_back({'R', 50, 1, 2});
  for (int node = 3; node <= highest_node; ++node) {
    circuit.elements.push_back(Arm(random, 2 + random.Below(node - 2), node));
  }
  circuit.elements.push_back({'R', 50, highest_node, 0});
  circuit.elements.push_back({'C', 1e-9, highest_node, 0});
  circuit.output_node = highest_node;
  circuit.description = "random tree, parents numbered first, nodes 2.." +
                        std::to_string(highest_node);
  return circuit;
}

// A grid numbered comb first (comb_numbering.h).
BenchCircuit CombGrid(int side) {
  BenchCircuit circuit;
  Random random(5);
  const std::vector<int> number = CombNumbering(side);  // [row * side + column]
  auto node = [&](int row, int column) { return number[row * side + column]; };
  circuit.elements.push_back({'R', 50, 1, node(0, 0)});
  for (int row = 0; row < side; ++row) {
    for (int column = 0; column < side; ++column) {
      if (column + 1 < side) {
        circuit.elements.push_back(Arm(random, node(row, column), node(row, column + 1)));
      }
      if (row + 1 < side) {
        circuit.elements.push_back(Arm(random, node(row, column), node(row + 1, column)));
      }
    }
  }
  const int far = node(side - 1, side - 1);
  circuit.elements.push_back({'R', 50, far, 0});
  circuit.elements.push_back({'C', 1e-9, far, 0});
  circuit.output_node = far;
  circuit.description =
      std::to_string(side) + " x " + std::to_string(side) + " grid, comb numbering";
  return circuit;
}

// A random spanning tree of nodes numbered at random, and random extra
// resistors up to the table's 1000 elements (no loops of inductors).
BenchCircuit RandomMesh(int nodes) {
  BenchCircuit circuit;
  Random random(3);
  std::vector<int> number(nodes);
  for (int i = 0; i < nodes; ++i) number[i] = 2 + i;
  for (int i = nodes - 1; i > 0; --i) std::swap(number[i], number[random.Below(i + 1)]);
  circuit.elements.push_back({'R', 50, 1, number[0]});
  for (int i = 1; i < nodes; ++i) circuit.elements.push_back(Arm(random, number[random.Below(i)], number[i]));
  circuit.elements.push_back({'R', 50, number[nodes - 1], 0});
  circuit.elements.push_back({'C', 1e-9, number[nodes - 1], 0});
  while (circuit.elements.size() < 1000) {
    const int a = random.Below(nodes);
    const int b = random.Below(nodes);
    if (a != b) circuit.elements.push_back({'R', random.Value(10, 1000), number[a], number[b]});
  }
  circuit.output_node = number[nodes - 1];
  circuit.description = "random mesh, " + std::to_string(nodes) + " nodes numbered at random";
  return circuit;
}

}  // namespace

std::vector<std::string> FillShapeNames() {
  return {"star300", "star997", "star997-hub-last", "star997-overflow", "tree999", "comb22", "mesh500"};
}

BenchCircuit FillShape(const std::string& name) {
  if (name == "star300") return Star(300, false, false);
  if (name == "star997") return Star(997, false, false);
  if (name == "star997-hub-last") return Star(997, true, false);
  if (name == "star997-overflow") return Star(997, false, true);
  if (name == "tree999") return ParentsFirstTree(999);
  if (name == "comb22") return CombGrid(22);
  if (name == "mesh500") return RandomMesh(500);
  return {};
}

bool WriteKivCircuit(const BenchCircuit& circuit, const std::string& path) {
  File file = Open(path);
  if (!file || circuit.elements.empty()) return false;
  std::FILE* out = file.get();
  std::fprintf(out, "#%s\nbegin element\n", circuit.description.c_str());
  for (const LadderElement& e : circuit.elements) {
    std::fprintf(out, "%c %.17g %d %d\n", e.kind, e.value, e.a, e.b);
  }
  std::fprintf(out, "end\nbegin freq\n");
  std::fprintf(out, "  f_min %.17g\n  f_max %.17g\n", circuit.f_min, circuit.f_max);
  std::fprintf(out, "  Y_max 100\n  Y_memori 10\n  gain_hosei 6.02\n  output_node %d\nend\n",
               circuit.output_node);
  return std::ferror(out) == 0;
}

bool WriteKivCircuit(const LadderShape& shape, const std::string& path) {
  return WriteKivCircuit(LadderCircuit(shape), path);
}

bool WriteSpiceNetlist(const BenchCircuit& circuit, const std::string& path,
                       const std::string& data_path) {
  File file = Open(path);
  if (!file || circuit.elements.empty()) return false;
  std::FILE* out = file.get();
  std::fprintf(out, "* %s\n", circuit.description.c_str());
  std::fprintf(out, "V1 1 0 DC 0 AC 1\n");
  int number = 0;
  for (const LadderElement& e : circuit.elements) {
    std::fprintf(out, "%c%d %d %d %.17g\n", e.kind, ++number, e.a, e.b, e.value);
  }
  std::fprintf(out, ".control\nac lin 1001 %.17g %.17g\nwrdata %s v(%d)\nquit\n.endc\n.end\n",
               circuit.f_min, circuit.f_max, data_path.c_str(), circuit.output_node);
  return std::ferror(out) == 0;
}

bool WriteSpiceNetlist(const LadderShape& shape, const std::string& path,
                       const std::string& data_path) {
  return WriteSpiceNetlist(LadderCircuit(shape), path, data_path);
}

}  // namespace kiv::bench
