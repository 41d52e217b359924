#include "bench/ladder_circuit.h"

#include <cstdio>
#include <memory>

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

bool WriteKivCircuit(const LadderShape& shape, const std::string& path) {
  const std::vector<LadderElement> elements = LadderElements(shape);
  File file = Open(path);
  if (!file || elements.empty()) return false;
  std::FILE* out = file.get();
  std::fprintf(out, "#LC ladder, %zu elements, output node %d\nbegin element\n", elements.size(),
               shape.highest_node);
  for (const LadderElement& e : elements) {
    std::fprintf(out, "%c %.17g %d %d\n", e.kind, e.value, e.a, e.b);
  }
  std::fprintf(out, "end\nbegin freq\n");
  std::fprintf(out, "  f_min %.17g\n  f_max %.17g\n", shape.f_min, shape.f_max);
  std::fprintf(out, "  Y_max 100\n  Y_memori 10\n  gain_hosei 6.02\n  output_node %d\nend\n",
               shape.highest_node);
  return std::ferror(out) == 0;
}

bool WriteSpiceNetlist(const LadderShape& shape, const std::string& path,
                       const std::string& data_path) {
  const std::vector<LadderElement> elements = LadderElements(shape);
  File file = Open(path);
  if (!file || elements.empty()) return false;
  std::FILE* out = file.get();
  std::fprintf(out, "* LC ladder, %zu elements, output node %d\n", elements.size(),
               shape.highest_node);
  std::fprintf(out, "V1 1 0 DC 0 AC 1\n");
  int number = 0;
  for (const LadderElement& e : elements) {
    std::fprintf(out, "%c%d %d %d %.17g\n", e.kind, ++number, e.a, e.b, e.value);
  }
  std::fprintf(out, ".control\nac lin 1001 %.17g %.17g\nwrdata %s v(%d)\nquit\n.endc\n.end\n",
               shape.f_min, shape.f_max, data_path.c_str(), shape.highest_node);
  return std::ferror(out) == 0;
}

}  // namespace kiv::bench
