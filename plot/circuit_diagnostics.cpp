#include "plot/circuit_diagnostics.h"

#include <cstdio>
#include <numeric>
#include <string>

#include "analysis/nodal_solver.h"
#include "analysis/sparse_structure.h"
#include "analysis/sweep_cost.h"
#include "plot/frequency_plot.h"

namespace kiv {
namespace {

// A numbering is worth a warning when one sweep costs about a second on one
// core and giving one node the highest number cuts the work tenfold.
constexpr long long kDenseUpdates = 1'000'000;
constexpr long long kWorthRenumbering = 10;

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.15g", value);
  return text;
}

std::string Count(long long n) {
  char text[48];
  if (n < 10'000) std::snprintf(text, sizeof text, "%lld", n);
  else if (n < 1'000'000) std::snprintf(text, sizeof text, "%.0f thousand", n / 1e3);
  else if (n < 1'000'000'000) std::snprintf(text, sizeof text, "%.1f million", n / 1e6);
  else std::snprintf(text, sizeof text, "%.1f billion", n / 1e9);
  return text;
}

std::string Seconds(double s) {
  char text[32];
  std::snprintf(text, sizeof text, s < 10 ? "%.1f s" : "%.0f s", s);
  return text;
}

// The line of the first element touching node, or 0.
int FirstElementLine(const CircuitModel& model, const CircuitLines& lines, int node) {
  for (int e = 0; e < model.element_count && e < static_cast<int>(lines.element.size()); ++e) {
    if (model.element_node_a[e] == node || model.element_node_b[e] == node) return lines.element[e];
  }
  return 0;
}

class NodeSets {
 public:
  explicit NodeSets(int size) : parent_(size) { std::iota(parent_.begin(), parent_.end(), 0); }
  int Find(int v) {
    while (parent_[v] != v) v = parent_[v] = parent_[parent_[v]];
    return v;
  }
  void Join(int a, int b) { parent_[Find(a)] = Find(b); }

 private:
  std::vector<int> parent_;
};

void CheckOutputNode(const CircuitModel& model, const CircuitLines& lines,
                     std::vector<ReadWarning>& out) {
  const int o = model.output_node;
  const int line = lines.output_node;
  if (o == GROUND_NODE) {
    out.push_back({line, line != 0 ? "output_node 0 is the ground row: the result is no voltage ratio"
                                   : "output_node not set: 0, the ground row, gives no voltage ratio"});
    return;
  }
  if (!IsNodeIndex(o)) {
    out.push_back({line, "output_node " + std::to_string(o) +
                             " is no node number (0 to 999): every value is nan"});
    return;
  }
  if (o == SOURCE_NODE || !HasUsableNodes(model)) return;
  // Rows 0 and 1 are never eliminated, so only a chain through nodes 2 and
  // up carries node 1's voltage to the output: ground joins nothing.
  NodeSets sets(MAX_NODES);
  bool touched = false;
  for (int e = 0; e < model.element_count; ++e) {
    const int a = model.element_node_a[e];
    const int b = model.element_node_b[e];
    touched = touched || a == o || b == o;
    if (a != GROUND_NODE && b != GROUND_NODE) sets.Join(a, b);
  }
  if (!touched) {
    out.push_back({line, "no element touches output node " + std::to_string(o) +
                             ": every value is nan"});
  } else if (sets.Find(o) != sets.Find(SOURCE_NODE)) {
    out.push_back({line, "no chain of elements joins output node " + std::to_string(o) +
                             " to node 1 (other than through ground): no voltage reaches it"});
  }
}

void CheckSweepRange(const CircuitModel& model, const CircuitLines& lines,
                     std::vector<ReadWarning>& out) {
  const bool min_set = lines.f_min != 0 || model.f_min != 0.0;
  const bool max_set = lines.f_max != 0 || model.f_max != 0.0;
  if (!min_set) out.push_back({0, "f_min not set: the sweep starts at 0 Hz"});
  if (!max_set) out.push_back({0, "f_max not set: the sweep ends at 0 Hz"});
  if (!min_set || !max_set) return;
  const int line = std::max(lines.f_min, lines.f_max);
  if (model.f_min == model.f_max) {
    out.push_back({line, "f_min and f_max are both " + Number(model.f_min) +
                             " Hz: every point of the sweep is the same frequency"});
  } else if (model.f_min > model.f_max) {
    out.push_back({line, "f_min (" + Number(model.f_min) + " Hz) is above f_max (" +
                             Number(model.f_max) + " Hz): the sweep runs downwards"});
  }
}

void CheckNumbering(const CircuitModel& model, const CircuitLines& lines,
                    std::vector<ReadWarning>& out) {
  const SweepCost cost = EstimateSweepCost(model);
  if (cost.costly_node == 0 || cost.updates_per_frequency < kDenseUpdates ||
      cost.updates_if_last * kWorthRenumbering > cost.updates_per_frequency) {
    return;
  }
  const std::string node = std::to_string(cost.costly_node);
  // Timed as the sweep will run: with the dense block where the fill makes
  // one cheaper (an analysis made only for a warning that is given).
  const double seconds =
      OneCoreSecondsPerFrequency(AnalyseStructure(model)) * FREQUENCY_POINTS;
  out.push_back({FirstElementLine(model, lines, cost.costly_node),
                 "the number of node " + node + " makes the exact elimination dense: about " +
                     Count(cost.updates_per_frequency) + " updates per frequency, about " +
                     Seconds(seconds) + " for a sweep of " + std::to_string(FREQUENCY_POINTS) +
                     " frequencies on one core; giving node " + node +
                     " the highest number (swap it with node " + std::to_string(cost.highest_node) +
                     ") cuts that to about " + Count(cost.updates_if_last) + " updates"});
}

}  // namespace

std::vector<ReadWarning> CheckCircuit(const CircuitModel& model, const CircuitLines& lines,
                                      CheckedUse use) {
  std::vector<ReadWarning> out;
  CheckOutputNode(model, lines, out);
  if (use != CheckedUse::kWaveform) CheckSweepRange(model, lines, out);
  CheckNumbering(model, lines, out);
  return out;
}

}  // namespace kiv
