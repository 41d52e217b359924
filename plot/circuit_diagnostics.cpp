#include "plot/circuit_diagnostics.h"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <string>

#include "analysis/fill_reducing_order.h"
#include "analysis/nodal_solver.h"
#include "analysis/sparse_structure.h"
#include "analysis/sweep_cost.h"
#include "plot/csv_number.h"
#include "plot/frequency_plot.h"

namespace kiv {
namespace {

// A numbering is worth a warning when one sweep costs about a second on one
// core and another numbering (one node's swap, or every node's) cuts the
// work tenfold.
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

// The first element that leaves out its second node (so that it goes to
// ground) from the part of the circuit that holds node 1 or the output, or
// -1 when there is none.
int ElementLeavingOutNode(const CircuitModel& model, const CircuitLines& lines, NodeSets& sets,
                          int output_node) {
  const int count = std::min<int>(model.element_count, lines.second_node_left_out.size());
  for (int e = 0; e < count; ++e) {
    if (!lines.second_node_left_out[e]) continue;
    const int part = sets.Find(model.element_node_a[e]);
    if (part == sets.Find(SOURCE_NODE) || part == sets.Find(output_node)) return e;
  }
  return -1;
}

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
    std::string text = "no chain of elements joins output node " + std::to_string(o) +
                       " to node 1 (other than through ground): no voltage reaches it";
    // A line that stops before its second node joins its first node to
    // ground: the likeliest break in the chain, so point at it.
    const int element = ElementLeavingOutNode(model, lines, sets, o);
    if (element >= 0) {
      text += "; this element leaves out its second node, which makes it ground (0)";
      out.push_back({lines.element[element], text});
    } else {
      out.push_back({line, text});
    }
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
                    CircuitStructure& structure, std::vector<ReadWarning>& out) {
  const SweepCost cost = EstimateSweepCost(structure);
  if (cost.updates_per_frequency < kDenseUpdates) return;
  const bool swap_helps = cost.costly_node != 0 &&
                          cost.updates_if_last * kWorthRenumbering <= cost.updates_per_frequency;
  // Made only for a sweep of a second or more: a few orders and their
  // structure analyses, each far cheaper than the dense one it replaces.
  const long long renumbered =
      FindFillReducingOrder(model, cost.updates_per_frequency).updates_after;
  if (!swap_helps && renumbered * kWorthRenumbering > cost.updates_per_frequency) return;
  // Timed as the sweep will run, on the sweep's own analysis: with the
  // dense block where the fill makes one cheaper.
  const double seconds = OneCoreSecondsPerFrequency(*structure.Get()) * FREQUENCY_POINTS;
  const std::string dense = " makes the exact elimination dense: about " +
                            Count(cost.updates_per_frequency) + " updates per frequency, about " +
                            Seconds(seconds) + " for a sweep of " +
                            std::to_string(FREQUENCY_POINTS) + " frequencies on one core; ";
  const std::string renumber = "kiv renumber renumbers every node";
  if (!swap_helps) {
    out.push_back({0, "the numbering of the nodes" + dense + renumber +
                          ", which cuts that to about " + Count(renumbered) + " updates"});
    return;
  }
  const std::string node = std::to_string(cost.costly_node);
  out.push_back({FirstElementLine(model, lines, cost.costly_node),
                 "the number of node " + node + dense + "giving node " + node +
                     " the highest number (swap it with node " + std::to_string(cost.highest_node) +
                     ") cuts that to about " + Count(cost.updates_if_last) + " updates; " +
                     renumber + ": about " + Count(renumbered)});
}

// The waveform faults kiv wave stops at (or, for an odd count, reports),
// for a file that has a waveform section at all.
void CheckWaveform(const CircuitModel& model, const CircuitLines& lines,
                   std::vector<ReadWarning>& out) {
  if (lines.hakei == 0) return;
  if (model.sample_count % 2 != 0) {
    out.push_back({lines.hakei, "the waveform has an odd number of samples (" +
                                    std::to_string(model.sample_count) +
                                    "); it needs an even number"});
  }
  if (model.sample_count == 0) {
    out.push_back({lines.hakei, "the waveform has no samples, so it cannot be computed"});
  }
  if (model.sampling_period == 0.0) {
    if (lines.sampling_period != 0) {
      out.push_back({lines.sampling_period,
                     "sampling_period is 0, so the waveform cannot be computed"});
    } else {
      out.push_back({lines.hakei,
                     "the waveform has no sampling_period, so it cannot be computed"});
    }
  }
}

std::string CauseText(NonFiniteCause cause) {
  switch (cause) {
    case NonFiniteCause::kFrequency:
      return "the frequency is not a finite number (see f_min and f_max)";
    case NonFiniteCause::kOutputNode:
      return "output_node names no row of the equations";
    case NonFiniteCause::kElementValue:
      return "an element's admittance is infinite or not a number (a value of 0, inf or nan)";
    case NonFiniteCause::kGainHosei:
      return "gain_hosei is not a finite number";
    case NonFiniteCause::kEliminationOverflow:
      return "numbers in the elimination leave the double range (beyond 1.8e308 or below "
             "2.2e-308)";
    case NonFiniteCause::kAttenuationOverflow:
      return "the attenuation overflows: it is beyond the double range (1.8e308, about 6154 dB)";
    case NonFiniteCause::kAttenuationUnderflow:
      return "the attenuation underflows: it is below the double range (2.2e-308)";
    case NonFiniteCause::kSingular:
      return "the nodal equations are singular (the last step divides by zero or leaves the "
             "output's own entry zero)";
    case NonFiniteCause::kUnexplained:
      break;
  }
  return "the cause could not be found";
}

std::string Hertz(double f) { return FormatCsvNumber(f) + " Hz"; }

}  // namespace

std::string NonFiniteText(const NonFiniteRange& range, std::span<const double> frequencies) {
  const double first = frequencies[range.first];
  const double last = frequencies[range.last];
  std::string text = "no finite attenuation at " + std::to_string(range.count) + " of the " +
                     std::to_string(frequencies.size()) + " frequencies, ";
  text += range.count == 1 ? "at " + Hertz(first) : "from " + Hertz(first) + " to " + Hertz(last);
  text += " (inf or nan in the CSV): ";
  if (range.cause == range.last_cause) return text + CauseText(range.cause);
  return text + "at " + Hertz(first) + " " + CauseText(range.cause) + "; at " + Hertz(last) + " " +
         CauseText(range.last_cause);
}

std::optional<std::string> CheckResults(const CircuitModel& model,
                                        std::span<const double> frequencies,
                                        std::span<const Complex> attenuations,
                                        const std::function<void()>& meanwhile) {
  std::vector<ReadWarning> output_node;
  CheckOutputNode(model, CircuitLines{}, output_node);
  if (!output_node.empty()) {
    if (meanwhile) meanwhile();
    return std::nullopt;
  }
  const auto range = FindNonFiniteResults(model, frequencies, attenuations, meanwhile);
  if (!range) return std::nullopt;
  return NonFiniteText(*range, frequencies);
}

std::optional<std::string> CheckResults(const CircuitModel& model,
                                        std::span<const ResponsePoint> sweep) {
  std::vector<double> frequencies;
  std::vector<Complex> attenuations;
  frequencies.reserve(sweep.size());
  attenuations.reserve(sweep.size());
  for (const ResponsePoint& point : sweep) {
    frequencies.push_back(point.frequency_hz);
    attenuations.push_back(point.attenuation);
  }
  return CheckResults(model, frequencies, attenuations);
}

std::vector<ReadWarning> CheckCircuit(const CircuitModel& model, const CircuitLines& lines,
                                      CheckedUse use, CircuitStructure* structure) {
  std::vector<ReadWarning> out;
  // A file without a single section holds no circuit: say that, rather than
  // what each missing setting would do.
  if (lines.first_section == 0 && model.element_count == 0 && model.sample_count == 0) {
    out.push_back({0, lines.line_count == 0
                          ? "the file is empty"
                          : "the file holds no section, only comments and empty lines"});
    return out;
  }
  CheckOutputNode(model, lines, out);
  if (use != CheckedUse::kWaveform) CheckSweepRange(model, lines, out);
  if (structure != nullptr) {
    CheckNumbering(model, lines, *structure, out);
  } else {
    CircuitStructure own(model);
    CheckNumbering(model, lines, own, out);
  }
  if (use == CheckedUse::kAny) CheckWaveform(model, lines, out);
  return out;
}

}  // namespace kiv
