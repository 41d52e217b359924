/*
 * Checks EstimateSweepCost against a brute-force replay of the elimination on ladders, stars and a
 * small meshed circuit. It also checks the reported costly node, the cost if that node were
 * numbered last, and the zero cost of malformed models. Circuits are written with
 * test::PutElements into one reused model.
 */
#include "analysis/sweep_cost.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/new_circuit_model.h"
#include "test_circuit.h"

namespace kiv {
namespace {

using test::Part;
using test::PutElements;

// The up-looking elimination replayed on a dense boolean matrix, counting
// every multiply-subtract SolveSparse makes with all pivots used: row i
// takes each pivot k < i it holds, adding pivot row k's columns 1 and
// k+1..n; the output row then takes the later pivots it holds.
long long DenseReplayCount(const CircuitModel& model) {
  const int n = model.node_count;
  const int o = model.output_node;
  // An output outside 2..n counts as no work, which matches the estimate's zero for such outputs
  // in OddCircuitsCostNothing.
  if (o < 2 || o > n) return 0;
  // Indexed 0..n so that ground and node 1 have slots, but pivots start at 2: node 0 is never
  // eliminated, and node 1 only rides along as column 1.
  std::vector<std::vector<char>> nz(n + 1, std::vector<char>(n + 1, 0));
  std::vector<char> touched(n + 1, 0);
  for (int e = 0; e < model.element_count; ++e) {
    const int a = model.element_node_a[e];
    const int b = model.element_node_b[e];
    // Each element sets its two diagonal and two mutual entries, as a nodal stamp would.
    nz[a][a] = nz[b][b] = nz[a][b] = nz[b][a] = 1;
    touched[a] = touched[b] = 1;
  }
  auto apply = [&](std::vector<char>& row, int k) {
    long long updates = 0;
    if (nz[k][1]) {
      row[1] = 1;
      ++updates;
    }
    for (int c = k + 1; c <= n; ++c) {
      if (!nz[k][c]) continue;
      row[c] = 1;
      ++updates;
    }
    return updates;
  };
  long long total = 0;
  for (int i = 2; i <= n; ++i) {
    for (int k = 2; k < i; ++k) {
      // Row i is updated in place, so fill-in from pivot k raises entries k+1..i-1 that later
      // iterations of this loop then count as pivots.
      if (nz[i][k] && (touched[i] || i == o)) total += apply(nz[i], k);
      else if (nz[i][k]) apply(nz[i], k);
    }
  }
  // The copy holds the output row with its fill-in; only pivots after o remain to be applied,
  // because the loop above already took those below o.
  std::vector<char> out = nz[o];
  for (int k = o + 1; k <= n; ++k) {
    if (out[k]) total += apply(out, k);
  }
  return total;
}

// Source resistor, LC ladder on nodes 1 + step, 1 + 2 step, ... last, load.
std::vector<Part> Ladder(int last, int step = 1) {
  std::vector<Part> parts{{'R', 50, 1, 1 + step}};
  for (int v = 1 + step; v <= last; v += step) {
    parts.push_back({'C', 1e-9, v, 0});
    if (v < last) parts.push_back({'L', 2.5e-6, v, v + step});
  }
  parts.push_back({'R', 50, last, 0});
  return parts;
}

std::vector<Part> Star(int hub, int leaves) {  // leaves take the other numbers from 2 up
  std::vector<Part> parts{{'R', 50, 1, hub}};
  int leaf = 2;
  for (int i = 0; i < leaves; ++i, ++leaf) {
    // Skipping the hub keeps the leaves contiguous, e.g. Star(32, 30) puts the leaves on 2..31.
    if (leaf == hub) ++leaf;
    parts.push_back({'C', 1e-9, hub, leaf});
    parts.push_back({'R', 1e3, leaf, 0});
  }
  return parts;
}

TEST(SweepCost, MatchesAReplayOfTheElimination) {
  auto model = NewCircuitModel();
  struct Case {
    std::vector<Part> parts;
    int output;
  };
  const std::vector<Case> cases = {
      {Ladder(40), 40},
      {Ladder(40), 20},
      {Star(2, 30), 2},
      {Star(2, 30), 31},
      {Star(32, 30), 32},
      {{{'R', 1, 1, 5}, {'C', 1, 5, 2}, {'L', 1, 2, 4}, {'R', 1, 4, 3}, {'C', 1, 3, 5},
        {'R', 1, 3, 0}, {'L', 1, 1, 4}},
       3},
  };
  for (const Case& c : cases) {
    // PutElements only raises node_count, so it is reset here to keep each case's count at its own
    // highest node.
    model->node_count = 0;
    PutElements(*model, c.parts, c.output);
    EXPECT_EQ(EstimateSweepCost(*model).updates_per_frequency, DenseReplayCount(*model))
        << c.parts.size() << " elements, output " << c.output;
  }
}

TEST(SweepCost, LadderIsLinear) {
  auto model = NewCircuitModel();
  // Step 2 leaves the even numbers without elements, so node_count is 999 while 500 nodes carry
  // parts.
  PutElements(*model, Ladder(999, 2), 999);
  const SweepCost cost = EstimateSweepCost(*model);
  EXPECT_EQ(cost.updates_per_frequency, DenseReplayCount(*model));
  EXPECT_LT(cost.updates_per_frequency, 1000);  // about 2 per ladder node
  EXPECT_EQ(cost.costly_node, 0);
}

TEST(SweepCost, FindsTheHubNumberedEarly) {
  auto model = NewCircuitModel();
  PutElements(*model, Star(2, 300), 2);
  const SweepCost early = EstimateSweepCost(*model);
  // With the hub as the first pivot, every leaf row fills in across all later leaves, so the count
  // grows roughly with the cube of the leaf count.
  EXPECT_GT(early.updates_per_frequency, 9'000'000);
  EXPECT_EQ(early.costly_node, 2);
  EXPECT_EQ(early.highest_node, 302);
  EXPECT_LT(early.updates_if_last, 1000);

  auto last = NewCircuitModel();
  // Numbering the hub last must cost what updates_if_last predicted, and then no node is reported
  // as costly.
  PutElements(*last, Star(302, 300), 302);
  const SweepCost late = EstimateSweepCost(*last);
  EXPECT_EQ(late.updates_if_last, late.updates_per_frequency);
  EXPECT_EQ(late.updates_per_frequency, early.updates_if_last);
  EXPECT_EQ(late.costly_node, 0);
}

TEST(SweepCost, OddCircuitsCostNothing) {
  auto model = NewCircuitModel();
  PutElements(*model, Star(2, 30), 1000);  // output out of range: NaN without eliminating
  EXPECT_EQ(EstimateSweepCost(*model).updates_per_frequency, 0);
  // A negative node, an unknown kind and an empty model must each cost zero too.
  PutElements(*model, {{'R', 1, 1, 2}, {'R', 1, 2, -3}}, 2);
  EXPECT_EQ(EstimateSweepCost(*model).updates_per_frequency, 0);
  PutElements(*model, {{'X', 1, 1, 2}}, 2);
  EXPECT_EQ(EstimateSweepCost(*model).updates_per_frequency, 0);
  auto empty = NewCircuitModel();
  EXPECT_EQ(EstimateSweepCost(*empty).updates_per_frequency, 0);
}

}  // namespace
}  // namespace kiv
