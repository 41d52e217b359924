#include "design/frequency_transformation.h"

#include <numbers>
#include <utility>

namespace kiv::design {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// A two-terminal network of L and C: one element, or parts in series or in
// parallel.
struct Network {
  enum class Shape { kElement, kSeries, kParallel };
  Shape shape = Shape::kElement;
  char kind = 'L';
  double value = 0.0;
  std::vector<Network> parts;
};

Network Element(char kind, double value) { return {Network::Shape::kElement, kind, value, {}}; }

// Parts joined in the shape, a part of the same shape opened into its own
// parts, so that a band-pass trap is three branches rather than nested pairs.
Network Joined(Network::Shape shape, std::vector<Network> parts) {
  Network joined{shape, 'L', 0.0, {}};
  for (Network& part : parts) {
    if (part.shape == shape) {
      for (Network& inner : part.parts) joined.parts.push_back(std::move(inner));
    } else {
      joined.parts.push_back(std::move(part));
    }
  }
  return joined.parts.size() == 1 ? std::move(joined.parts[0]) : joined;
}

// One normalised L (henries at 1 ohm, 1 rad/s) or C, transformed and scaled.
Network Transformed(char kind, double value, const FrequencyBand& band, double rs) {
  const bool inductor = kind == 'L';
  const auto l = [rs](double henries_at_1_ohm) { return Element('L', henries_at_1_ohm * rs); };
  const auto c = [rs](double farads_at_1_ohm) { return Element('C', farads_at_1_ohm / rs); };
  switch (band.type) {
    case FilterType::kLowPass: {
      const double wc = kTwoPi * band.cutoff_hz;
      return inductor ? l(value / wc) : c(value / wc);
    }
    case FilterType::kHighPass: {
      const double wc = kTwoPi * band.cutoff_hz;
      return inductor ? c(1.0 / (wc * value)) : l(1.0 / (wc * value));
    }
    case FilterType::kBandPass: {
      const double w0 = kTwoPi * band.center_hz;
      const double b = kTwoPi * band.bandwidth_hz;
      return inductor ? Joined(Network::Shape::kSeries, {l(value / b), c(b / (w0 * w0 * value))})
                      : Joined(Network::Shape::kParallel, {c(value / b), l(b / (w0 * w0 * value))});
    }
    case FilterType::kBandStop: {
      const double w0 = kTwoPi * band.center_hz;
      const double b = kTwoPi * band.bandwidth_hz;
      return inductor ? Joined(Network::Shape::kParallel,
                               {l(value * b / (w0 * w0)), c(1.0 / (b * value))})
                      : Joined(Network::Shape::kSeries,
                               {c(value * b / (w0 * w0)), l(1.0 / (b * value))});
    }
  }
  return Element(kind, value);
}

// The arm as a network: a series arm's L and C side by side (a trap), a
// shunt arm's one after the other.
Network ArmNetwork(const PrototypeArm& arm, const FrequencyBand& band, double rs) {
  std::vector<Network> parts;
  if (arm.inductance != 0.0) parts.push_back(Transformed('L', arm.inductance, band, rs));
  if (arm.capacitance != 0.0) parts.push_back(Transformed('C', arm.capacitance, band, rs));
  return Joined(arm.series ? Network::Shape::kParallel : Network::Shape::kSeries, std::move(parts));
}

class LadderBuilder {
 public:
  explicit LadderBuilder(FilterLadder& ladder) : ladder_(ladder) {}
  int NewNode() { return next_node_++; }

  // The network between nodes a and b; a series network's inner nodes are
  // numbered as they come, from a towards b.
  void Place(const Network& network, int a, int b) {
    switch (network.shape) {
      case Network::Shape::kElement:
        ladder_.elements.push_back({network.kind, network.value, a, b});
        return;
      case Network::Shape::kParallel:
        for (const Network& part : network.parts) Place(part, a, b);
        return;
      case Network::Shape::kSeries: {
        int from = a;
        for (std::size_t i = 0; i < network.parts.size(); ++i) {
          const int to = i + 1 == network.parts.size() ? b : NewNode();
          Place(network.parts[i], from, to);
          from = to;
        }
        return;
      }
    }
  }

 private:
  FilterLadder& ladder_;
  int next_node_ = 2;
};

}  // namespace

FilterLadder TransformPrototype(const LowPassPrototype& prototype, const FrequencyBand& band,
                                double rs_ohms, double rl_ohms) {
  FilterLadder ladder;
  LadderBuilder builder(ladder);
  int node = builder.NewNode();  // 2
  ladder.elements.push_back({'R', rs_ohms, 1, node});
  for (const PrototypeArm& arm : prototype.arms) {
    const Network network = ArmNetwork(arm, band, rs_ohms);
    if (network.shape != Network::Shape::kElement && network.parts.empty()) continue;
    if (arm.series) {
      // The next ladder node is numbered after the arm's inner nodes: the
      // arm is placed against a stand-in, renumbered once they have theirs.
      constexpr int kStandIn = -1;
      const std::size_t first = ladder.elements.size();
      builder.Place(network, node, kStandIn);
      const int next = builder.NewNode();
      for (std::size_t e = first; e < ladder.elements.size(); ++e) {
        if (ladder.elements[e].node_a == kStandIn) ladder.elements[e].node_a = next;
        if (ladder.elements[e].node_b == kStandIn) ladder.elements[e].node_b = next;
      }
      node = next;
    } else {
      builder.Place(network, node, 0);
    }
  }
  // The load's node becomes the highest: the inner nodes of the shunt arms
  // hanging from it move down by one. (A ladder of shunt arms only keeps
  // its one node, 2, where the source resistor ends.)
  const int highest = builder.NewNode() - 1;
  if (node != highest && node != 2) {
    for (LadderElement& e : ladder.elements) {
      for (int* n : {&e.node_a, &e.node_b}) {
        if (*n == node)
          *n = highest;
        else if (*n > node)
          --*n;
      }
    }
    node = highest;
  }
  ladder.elements.push_back({'R', rl_ohms, node, 0});
  ladder.output_node = node;
  return ladder;
}

}  // namespace kiv::design
