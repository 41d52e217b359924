/*
 * Checks the literal nodal solver's ComputeAttenuation against small hand-built circuits. It
 * covers worked examples, signed and NaN frequencies, output nodes that have no voltage ratio,
 * renumbered or leftover nodes, corrupt models and zero-valued elements. Each circuit is filled by
 * test::PutElements into a fresh model. Exact comparisons go through SameBits, so a sign of zero
 * counts.
 */
#include "analysis/nodal_solver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "analysis/complex_arith.h"
#include "model/new_circuit_model.h"
#include "test_circuit.h"

namespace kiv {
namespace {

using test::Part;

CircuitModelPtr Circuit(const std::vector<Part>& parts, int output_node) {
  auto model = NewCircuitModel();
  test::PutElements(*model, parts, output_node);
  return model;
}

// Compares the stored bytes rather than using ==, so 0.0 and -0.0 differ here.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// One parameterised case: a circuit, its output node, a frequency and the expected real and
// imaginary attenuation; name becomes the test's name through the lambda passed to
// INSTANTIATE_TEST_SUITE_P.
struct WorkedExample {
  const char* name;
  std::vector<Part> parts;
  int output;
  double f;
  double re;
  double im;
};

class SolverWorkedExample : public ::testing::TestWithParam<WorkedExample> {};

TEST_P(SolverWorkedExample, GivesTheStatedAttenuation) {
  const WorkedExample& example = GetParam();
  auto model = Circuit(example.parts, example.output);
  const Complex a = ComputeAttenuation(*model, example.f);
  // "up to rounding": a few units in the last place of the larger part.
  const double scale = std::max(std::fabs(example.re), std::fabs(example.im));
  // For RcLowPassAtCorner, re = im = 1, so scale is 1 and each part may be off by 8 × 2.2e-16 ≈
  // 1.8e-15.
  EXPECT_NEAR(a.re, example.re, 8 * scale * 2.2e-16);
  EXPECT_NEAR(a.im, example.im, 8 * scale * 2.2e-16);
}

// For the RC low-pass, A = 1 + j omega R C. At f = 1000 / TWO_PI, omega is 1000 and RC is 1e-3,
// giving 1 + 1j. At 1 kHz the imaginary part is 2 pi × 1000 × 1e-3. The capacitive divider gives
// (C1 + C2) / C1 = 3 at 50 Hz.
INSTANTIATE_TEST_SUITE_P(
    NodalSolver, SolverWorkedExample,
    ::testing::Values(
        WorkedExample{"RcLowPassAtCorner", {{'R', 1000, 1, 2}, {'C', 1e-6, 2, 0}}, 2,
                      1000 / TWO_PI, 1, 1},
        WorkedExample{"RcLowPassAt1kHz", {{'R', 1000, 1, 2}, {'C', 1e-6, 2, 0}}, 2, 1000, 1,
                      1000 * TWO_PI * 1e-3},
        WorkedExample{"RcLowPassAtZero", {{'R', 1000, 1, 2}, {'C', 1e-6, 2, 0}}, 2, 0, 1, 1e-7},
        WorkedExample{"CapacitiveDivider", {{'C', 1e-6, 1, 2}, {'C', 2e-6, 2, 0}}, 2, 50, 3, 0},
        WorkedExample{"CapacitiveDividerAtZero", {{'C', 1e-6, 1, 2}, {'C', 2e-6, 2, 0}}, 2, 0,
                      2, 0},
        WorkedExample{"SeriesCapacitorAtZero", {{'C', 1e-6, 1, 2}, {'R', 1000, 2, 0}}, 2, 0, 1,
                      -1e7},
        WorkedExample{"SeriesInductorAtZero", {{'L', 1e-3, 1, 2}, {'R', 50, 2, 0}}, 2, 0, 1,
                      2e-12},
        WorkedExample{"PivotOfExactlyTheThreshold",
                      {{'R', 1000, 1, 2}, {'R', 1000, 2, 0}, {'C', 1e-6, 2, 3}}, 3, 0, 2, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// -0.0 must produce the same bits as 0.0, while a NaN frequency must stay NaN rather than be taken
// as zero.
TEST(NodalSolver, NegativeZeroFrequencyIsZeroButNaNIsNot) {
  auto model = Circuit({{'R', 1000, 1, 2}, {'C', 1e-6, 2, 0}}, 2);
  const Complex at_zero = ComputeAttenuation(*model, 0.0);
  const Complex at_negative_zero = ComputeAttenuation(*model, -0.0);
  EXPECT_TRUE(SameBits(at_zero.re, at_negative_zero.re));
  EXPECT_TRUE(SameBits(at_zero.im, at_negative_zero.im));
  const Complex at_nan = ComputeAttenuation(*model, std::nan(""));
  EXPECT_TRUE(std::isnan(at_nan.re));
}

TEST(NodalSolver, OutputNodesWithoutAVoltageRatio) {
  auto model = Circuit({{'R', 1000, 1, 2}, {'C', 1e-6, 2, 0}, {'R', 10, 4, 5}}, 1);
  const Complex source = ComputeAttenuation(*model, 1000);
  EXPECT_EQ(source.re, -1.0);
  EXPECT_EQ(std::fabs(Magnitude(source)), 1.0);

  // Nodes 4 and 5 form an island cut off from the source, node 3 has no element, and the rest lie
  // outside the node range, including both int extremes; each must yield NaN in both parts.
  for (int output : {4, 5, 3, 999, 1000, -1, 2147483647, -2147483647 - 1}) {
    model->output_node = output;
    const Complex a = ComputeAttenuation(*model, 1000);
    EXPECT_TRUE(std::isnan(a.re) && std::isnan(a.im)) << "output node " << output;
  }

  // Ground: -Y[0][0] / Y[0][1] of the stamped ground row; NaN without an
  // element between 0 and 1.
  model->output_node = 0;
  EXPECT_TRUE(std::isnan(ComputeAttenuation(*model, 1000).re));
  // Here Y00 = 1/100 + 1/300 and Y01 = -1/100, so the expected ratio is 4/3.
  auto grounded = Circuit({{'R', 100, 1, 0}, {'R', 300, 2, 0}, {'R', 100, 1, 2}}, 0);
  const Complex g = ComputeAttenuation(*grounded, 1000);
  EXPECT_DOUBLE_EQ(g.re, (1.0 / 100 + 1.0 / 300) / (1.0 / 100));
}

TEST(NodalSolver, GapsAndLeftoverNodesChangeNothing) {
  const std::vector<Part> ladder = {{'R', 50, 1, 2}, {'C', 1e-9, 2, 0}, {'L', 2.5e-6, 2, 3},
                                    {'C', 1e-9, 3, 0}, {'R', 50, 3, 0}};
  const std::vector<Part> gapped = {{'R', 50, 1, 5}, {'C', 1e-9, 5, 0}, {'L', 2.5e-6, 5, 9},
                                    {'C', 1e-9, 9, 0}, {'R', 50, 9, 0}};
  auto plain = Circuit(ladder, 3);
  auto with_gaps = Circuit(gapped, 9);
  auto leftover = Circuit(ladder, 3);
  // A node_count above the highest node used, like node numbers with gaps (2 to 5, 3 to 9), must
  // give the same bits as the compact ladder.
  leftover->node_count = 40;  // an earlier, larger circuit
  for (double f : {0.0, 1e3, 1.234e6, 1e7}) {
    const Complex expected = ComputeAttenuation(*plain, f);
    for (CircuitModel* other : {with_gaps.get(), leftover.get()}) {
      const Complex a = ComputeAttenuation(*other, f);
      EXPECT_TRUE(SameBits(a.re, expected.re) && SameBits(a.im, expected.im)) << f;
    }
  }
}

// Each corruption is undone before the next, so every NaN comes from one fault alone: a negative
// node, an unknown kind, or an oversized node_count.
TEST(NodalSolver, CorruptModelsGiveNaNInsteadOfIndexingOutside) {
  auto model = Circuit({{'R', 1000, 1, 2}, {'C', 1e-6, 2, 0}}, 2);
  model->element_node_b[1] = -3;
  EXPECT_TRUE(std::isnan(ComputeAttenuation(*model, 1).re));
  model->element_node_b[1] = 0;
  model->element_kind[1] = 'X';
  EXPECT_EQ(FindUnknownElementKind(*model), std::optional<std::int32_t>('X'));
  EXPECT_TRUE(std::isnan(ComputeAttenuation(*model, 1).re));
  model->element_kind[1] = 'C';
  model->node_count = 5000;
  EXPECT_TRUE(std::isnan(ComputeAttenuation(*model, 1).re));
}

TEST(NodalSolver, WithoutUnknownNodesTheStampedEntriesAreUsed) {
  auto model = Circuit({{'R', 4, 1, 0}}, 1);
  const Complex a = ComputeAttenuation(*model, 10);
  EXPECT_EQ(a.re, -1.0);
  EXPECT_EQ(a.im, 0.0);
}

// A 0 ohm resistor has infinite admittance, so the result is not finite; a 0 F capacitor has zero
// admittance, so the divider passes the source unchanged.
TEST(NodalSolver, ZeroValuedElementsCarryInfinitiesWithoutAnError) {
  auto shorted = Circuit({{'R', 0, 1, 2}, {'R', 50, 2, 0}}, 2);
  const Complex a = ComputeAttenuation(*shorted, 1000);
  EXPECT_FALSE(IsFinite(a));
  auto open = Circuit({{'R', 50, 1, 2}, {'C', 0, 2, 0}}, 2);
  const Complex b = ComputeAttenuation(*open, 1000);
  EXPECT_DOUBLE_EQ(b.re, 1.0);  // a 0 F capacitor is an open circuit
}

}  // namespace
}  // namespace kiv
