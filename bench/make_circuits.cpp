// Writes a benchmark circuit as a Kiv circuit file and an ngspice netlist.
//
//   kiv_bench_circuits HIGHEST_NODE NODE_STEP KIV_FILE SPICE_FILE SPICE_DATA_FILE   (the ladder)
//   kiv_bench_circuits SHAPE KIV_FILE SPICE_FILE SPICE_DATA_FILE   (ladder_circuit.h: FillShape)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/ladder_circuit.h"

int main(int argc, char** argv) {
  if (argc == 5) {
    const kiv::bench::BenchCircuit circuit = kiv::bench::FillShape(argv[1]);
    if (circuit.elements.empty()) {
      std::fprintf(stderr, "%s: unknown shape %s\n", argv[0], argv[1]);
      return 2;
    }
    if (!kiv::bench::WriteKivCircuit(circuit, argv[2]) ||
        !kiv::bench::WriteSpiceNetlist(circuit, argv[3], argv[4])) {
      std::fprintf(stderr, "%s: cannot write the circuit files\n", argv[0]);
      return 1;
    }
    return 0;
  }
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s HIGHEST_NODE NODE_STEP KIV_FILE SPICE_FILE SPICE_DATA_FILE\n",
                 argv[0]);
    return 2;
  }
  kiv::bench::LadderShape shape;
  shape.highest_node = std::atoi(argv[1]);
  shape.node_step = std::atoi(argv[2]);
  if (kiv::bench::LadderElements(shape).size() > 1000) {
    std::fprintf(stderr, "%s: more than 1000 elements; use a larger node step\n", argv[0]);
    return 1;
  }
  if (!kiv::bench::WriteKivCircuit(shape, argv[3]) ||
      !kiv::bench::WriteSpiceNetlist(shape, argv[4], argv[5])) {
    std::fprintf(stderr, "%s: cannot write the circuit files\n", argv[0]);
    return 1;
  }
  return 0;
}
