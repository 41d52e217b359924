#include "analysis/circuit_structure.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "analysis/fast_solver.h"
#include "analysis/frequency_response.h"
#include "analysis/response_summary.h"
#include "model/new_circuit_model.h"
#include "plot/circuit_diagnostics.h"
#include "test_circuit.h"

namespace kiv {
namespace {

using test::Part;

// A hub at node 2 with leaves numbered after it: every later row fills in,
// so the numbering warning is given.
std::vector<Part> StarAroundNode2(int leaves) {
  std::vector<Part> parts{{'R', 50, 1, 2}};
  for (int leaf = 3; leaf < 3 + leaves; ++leaf) {
    parts.push_back({'C', 1e-9, 2, leaf});
    parts.push_back({'R', 1e3, leaf, 0});
  }
  return parts;
}

bool SameBits(const std::vector<Complex>& a, const std::vector<Complex>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Complex)) == 0;
}

class CircuitStructureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::PutElements(*model_, StarAroundNode2(160), 2);
    model_->f_min = 1e3;
    model_->f_max = 1e7;
    lines_.f_min = lines_.f_max = lines_.output_node = 1;
    lines_.first_section = 1;
    lines_.element.assign(model_->element_count, 2);
  }

  CircuitModelPtr model_ = NewCircuitModel();
  CircuitLines lines_;
};

TEST_F(CircuitStructureTest, TheWarningAndTheSweepShareOneAnalysis) {
  CircuitStructure structure(*model_);
  const std::vector<ReadWarning> warnings =
      CheckCircuit(*model_, lines_, CheckedUse::kFrequency, &structure);
  bool numbering = false;
  for (const ReadWarning& w : warnings) {
    numbering = numbering || w.text.find("the number of node 2") != std::string::npos;
  }
  ASSERT_TRUE(numbering) << "the star's numbering is warned about";
  ASSERT_EQ(structure.analyses(), 1);
  const auto analysed = structure.Get();

  // The forecast, the sweep, the response and its summary take that one.
  const PreparedSweep prepared(structure);
  EXPECT_GT(prepared.PredictedSeconds(1001), 0.0);
  const std::vector<double> f = SweepFrequencies(1e3, 1e7, 9, SweepScale::kLogarithmic);
  std::vector<Complex> shared(f.size());
  MakeAttenuationBatch(structure)(f, shared);
  std::vector<ResponseSample> refined;
  const std::vector<ResponsePoint> response =
      ComputeFrequencyResponse(*model_, f, refined, {}, nullptr, &structure);
  const std::vector<double> at = {2e6};
  SummarizeResponse(*model_, response, at, 3.0, nullptr, {}, std::move(refined), &structure);
  EXPECT_EQ(structure.analyses(), 1);
  EXPECT_EQ(structure.Get(), analysed);

  // The same bits as a sweep that analyses the circuit on its own, and as
  // the literal elimination.
  std::vector<Complex> own(f.size());
  MakeAttenuationBatch(*model_, {}, 1)(f, own);
  EXPECT_TRUE(SameBits(shared, own));
  std::vector<Complex> literal(f.size());
  MakeLiteralAttenuationBatch (*model_)(f, literal);
  EXPECT_TRUE(SameBits(shared, literal));
  for (std::size_t i = 0; i < f.size(); ++i) {
    EXPECT_EQ(std::memcmp(&response[i].attenuation, &own[i], sizeof(Complex)), 0) << f[i];
  }
}

TEST_F(CircuitStructureTest, TheWarningCountsThePatternOfTheSweepsAnalysis) {
  // The count along the pattern is the numbering's, whatever block the
  // sweep takes: the one without a block counts the same.
  const SparseStructure with_block = AnalyseStructure(*model_);
  const SparseStructure without = AnalyseStructure(*model_, kNoDenseBlock);
  ASSERT_LE(with_block.dense_from, model_->node_count) << "the star's tail is a dense block";
  EXPECT_EQ(with_block.updates.along_pattern, without.updates.along_pattern);
  EXPECT_EQ(without.updates.along_pattern, without.updates.sparse);
}

// A caller that changes values (tuning) keeps one analysis with a part per
// element and writes the new values into it: the response on it has the
// bits of one solved on a fresh analysis, and of the literal elimination.
TEST_F(CircuitStructureTest, AnAnalysisGivenWithNewValuesSolvesAsAFreshOne) {
  const SparseStructure by_element = AnalyseStructureByElement(*model_);
  ASSERT_LE(by_element.dense_from, model_->node_count) << "the star's tail is a dense block";
  // Leaves alike until now: the fresh analysis shares their parts, this one not.
  model_->element_value[1] *= 1.07;                          // the first leaf's capacitor
  model_->element_value[model_->element_count - 1] *= 0.93;  // the last leaf's resistor
  auto tuned = std::make_shared<SparseStructure>(by_element);
  tuned->part_value.assign(model_->element_value.begin(),
                           model_->element_value.begin() + model_->element_count);
  CircuitStructure structure(*model_, tuned);
  EXPECT_EQ(structure.Get(), tuned);
  EXPECT_EQ(structure.analyses(), 0);

  const std::vector<double> f = SweepFrequencies(1e3, 1e7, 41, SweepScale::kLogarithmic);
  std::vector<ResponseSample> refined;
  const std::vector<ResponsePoint> kept =
      ComputeFrequencyResponse(*model_, f, refined, {}, nullptr, &structure);
  const std::vector<ResponsePoint> fresh = ComputeFrequencyResponse(*model_, f);
  std::vector<Complex> literal(f.size());
  MakeLiteralAttenuationBatch (*model_)(f, literal);
  ASSERT_EQ(kept.size(), fresh.size());
  for (std::size_t i = 0; i < f.size(); ++i) {
    SCOPED_TRACE(f[i]);
    EXPECT_EQ(std::memcmp(&kept[i].attenuation, &fresh[i].attenuation, sizeof(Complex)), 0);
    EXPECT_EQ(std::memcmp(&kept[i].attenuation, &literal[i], sizeof(Complex)), 0);
    EXPECT_EQ(std::memcmp(&kept[i].phase_deg, &fresh[i].phase_deg, sizeof(double)), 0);
    EXPECT_EQ(std::memcmp(&kept[i].group_delay_s, &fresh[i].group_delay_s, sizeof(double)), 0);
    EXPECT_EQ(std::memcmp(&kept[i].level_slope_db, &fresh[i].level_slope_db, sizeof(double)), 0);
  }
}

TEST(CircuitStructure, AnOddCircuitIsNeverAnalysed) {
  auto model = NewCircuitModel();
  test::PutElements(*model, {{'X', 1, 1, 2}}, 2);  // a kind the solver cannot stamp
  CircuitStructure structure(*model);
  EXPECT_EQ(structure.Get(), nullptr);
  EXPECT_EQ(structure.analyses(), 0);
  std::vector<Complex> out(1);
  MakeAttenuationBatch(structure)(std::vector<double>{1e3}, out);
  EXPECT_TRUE(std::isnan(out[0].re) && std::isnan(out[0].im));
}

TEST(CircuitStructure, ACancelledAnalysisIsMadeAgainWhenAsked) {
  auto model = NewCircuitModel();
  test::PutElements(*model, StarAroundNode2(30), 2);
  CircuitStructure structure(*model);
  CancelToken cancel;
  cancel.Cancel();
  EXPECT_THROW(structure.Get(&cancel), Cancelled);
  EXPECT_EQ(structure.analyses(), 0);
  EXPECT_NE(structure.Get(), nullptr);
  EXPECT_EQ(structure.analyses(), 1);
}

}  // namespace
}  // namespace kiv
