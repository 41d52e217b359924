// The frequency transformations, checked by analysing each transformed
// ladder with the exact solver against the prototype's own response, which
// the test computes by chaining the prototype's arms as two-port matrices at
// the prototype frequency the transformation maps each frequency to.
#include "design/frequency_transformation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "analysis/fast_solver.h"
#include "model/new_circuit_model.h"
#include "test_circuit.h"

namespace kiv::design {
namespace {

using Cx = std::complex<double>;

// |V1 / Vout| of the prototype between a 1 ohm source and a load of r ohms
// at the complex frequency s, from the chain (ABCD) matrices of its arms.
double PrototypeAttenuation(const LowPassPrototype& p, double r, Cx s) {
  Cx a = 1.0, b = 1.0, c = 0.0, d = 1.0;  // the source resistor: [1 1; 0 1]
  for (const PrototypeArm& arm : p.arms) {
    const Cx zl = s * arm.inductance;
    const Cx yc = s * arm.capacitance;
    Cx na, nb, nc, nd;
    if (arm.series) {
      // Z of L parallel to C (either may be absent).
      Cx z;
      if (arm.inductance == 0.0)
        z = 1.0 / yc;
      else if (arm.capacitance == 0.0)
        z = zl;
      else
        z = 1.0 / (1.0 / zl + yc);
      na = a, nb = a * z + b, nc = c, nd = c * z + d;
    } else {
      // Y of L in series with C.
      Cx y;
      if (arm.inductance == 0.0)
        y = yc;
      else if (arm.capacitance == 0.0)
        y = 1.0 / zl;
      else
        y = 1.0 / (zl + 1.0 / yc);
      na = a + b * y, nb = b, nc = c + d * y, nd = d;
    }
    a = na, b = nb, c = nc, d = nd;
  }
  return std::abs(a + b / r);  // V1 / V2 with the load r drawing V2 / r
}

// The prototype's s at f_hz, from the transformation's definition.
Cx PrototypeS(const FrequencyBand& band, double f_hz) {
  const double w = 2.0 * std::numbers::pi * f_hz;
  const Cx s(0.0, w);
  const double wc = 2.0 * std::numbers::pi * band.cutoff_hz;
  const double w0 = 2.0 * std::numbers::pi * band.center_hz;
  const double bw = 2.0 * std::numbers::pi * band.bandwidth_hz;
  switch (band.type) {
    case FilterType::kLowPass:
      return s / wc;
    case FilterType::kHighPass:
      return wc / s;
    case FilterType::kBandPass:
      return (s * s + w0 * w0) / (bw * s);
    case FilterType::kBandStop:
      return bw * s / (s * s + w0 * w0);
  }
  return 0.0;
}

std::vector<Complex> SolvedAttenuations(const FilterLadder& ladder,
                                        const std::vector<double>& frequencies) {
  auto model = NewCircuitModel();
  std::vector<test::Part> parts;
  for (const LadderElement& e : ladder.elements)
    parts.push_back({e.kind, e.value, e.node_a, e.node_b});
  test::PutElements(*model, parts, ladder.output_node);
  std::vector<Complex> out(frequencies.size());
  MakeAttenuationBatch(*model, {}, 1)(frequencies, out);
  return out;
}

PrototypeArm Series(double l, double c = 0.0) { return {true, l, c}; }
PrototypeArm Shunt(double c, double l = 0.0) { return {false, l, c}; }

struct Case {
  std::string name;
  LowPassPrototype prototype;
};

// Values need not be any approximation's: the transformation is checked for
// whatever ladder it is given, traps of both kinds included.
LowPassPrototype Arms(std::vector<PrototypeArm> arms) {
  LowPassPrototype p;
  p.arms = std::move(arms);
  return p;
}

std::vector<Case> Prototypes() {
  return {
      {"shunt_first_all_pole",
       Arms({Shunt(0.8), Series(1.4), Shunt(1.9), Series(1.1), Shunt(0.6)})},
      {"series_first_all_pole", Arms({Series(0.7), Shunt(1.6), Series(1.3), Shunt(0.9)})},
      {"series_traps",
       Arms({Shunt(0.9), Series(1.1, 0.15), Shunt(1.4), Series(0.9, 0.4), Shunt(0.7)})},
      {"shunt_traps", Arms({Series(0.9), Shunt(1.2, 0.3), Series(1.5), Shunt(0.8, 0.6)})},
      {"single_element", Arms({Shunt(2.0)})},
  };
}

TEST(FrequencyTransformation, EveryTypeMatchesThePrototypeAtTheMappedFrequency) {
  const FrequencyBand bands[] = {
      {FilterType::kLowPass, 1e6, 0, 0},
      {FilterType::kHighPass, 2.5e5, 0, 0},
      {FilterType::kBandPass, 0, 10.7e6, 1.2e6},
      {FilterType::kBandStop, 0, 3e3, 2.2e3},
  };
  for (const Case& c : Prototypes()) {
    for (const FrequencyBand& band : bands) {
      for (double rs : {50.0, 75.0}) {
        for (double rl : {rs, 3.3 * rs}) {
          const FilterLadder ladder = TransformPrototype(c.prototype, band, rs, rl);
          const double f_ref =
              band.type == FilterType::kLowPass || band.type == FilterType::kHighPass
                  ? band.cutoff_hz
                  : band.center_hz;
          std::vector<double> frequencies;
          // Off the centre itself, where a band-stop's prototype is at infinity.
          for (int k = -40; k < 40; ++k) {
            frequencies.push_back(f_ref * std::pow(10.0, (k + 0.5) / 40.0));
          }
          const std::vector<Complex> solved = SolvedAttenuations(ladder, frequencies);
          for (std::size_t i = 0; i < frequencies.size(); ++i) {
            const double expected =
                20.0 * std::log10(PrototypeAttenuation(c.prototype, rl / rs,
                                                       PrototypeS(band, frequencies[i])));
            const double got = 20.0 * std::log10(std::hypot(solved[i].re, solved[i].im));
            ASSERT_NEAR(got, expected, 1e-9 * std::max(1.0, std::abs(expected)))
                << c.name << " type " << static_cast<int>(band.type) << " rs " << rs << " rl " << rl
                << " at " << frequencies[i] << " Hz";
          }
        }
      }
    }
  }
}

// Node 1 the source, the source resistor 1-2, every node from 2 up used, the
// load on the output node, the highest unless the ladder has only node 2.
TEST(FrequencyTransformation, NodesFollowTheLadderWithTheLoadOnTheHighest) {
  for (const Case& c : Prototypes()) {
    for (FilterType type : {FilterType::kLowPass, FilterType::kHighPass, FilterType::kBandPass,
                            FilterType::kBandStop}) {
      const FilterLadder ladder = TransformPrototype(c.prototype, {type, 1e6, 1e6, 2e5}, 50, 50);
      const LadderElement& source = ladder.elements.front();
      EXPECT_EQ(source.kind, 'R');
      EXPECT_EQ(source.node_a, 1);
      EXPECT_EQ(source.node_b, 2);
      const LadderElement& load = ladder.elements.back();
      EXPECT_EQ(load.kind, 'R');
      EXPECT_EQ(load.node_a, ladder.output_node);
      EXPECT_EQ(load.node_b, 0);
      std::set<int> nodes;
      for (const LadderElement& e : ladder.elements) {
        nodes.insert(e.node_a);
        nodes.insert(e.node_b);
        EXPECT_GT(e.value, 0.0);
      }
      if (ladder.output_node != 2) {
        EXPECT_EQ(*nodes.rbegin(), ladder.output_node) << c.name;
      }
      EXPECT_EQ(static_cast<int>(nodes.size()), *nodes.rbegin() + 1) << c.name << ": a gap";
    }
  }
}

// The elements the reactance transformation gives a series inductor of the
// prototype, against the closed forms (values at 1 ohm scaled by Rs = 50).
TEST(FrequencyTransformation, ASeriesInductorBecomesTheTextbookElements) {
  const LowPassPrototype p = Arms({Series(2.0)});
  const double w0 = 2 * std::numbers::pi * 1e6, b = 2 * std::numbers::pi * 1e5;
  const FilterLadder bp = TransformPrototype(p, {FilterType::kBandPass, 0, 1e6, 1e5}, 50, 50);
  ASSERT_EQ(bp.elements.size(), 4u);  // Rs, L, C in series, RL
  EXPECT_EQ(bp.elements[1].kind, 'L');
  EXPECT_DOUBLE_EQ(bp.elements[1].value, 2.0 * 50 / b);
  EXPECT_EQ(bp.elements[2].kind, 'C');
  EXPECT_DOUBLE_EQ(bp.elements[2].value, b / (w0 * w0 * 2.0) / 50);
  const FilterLadder hp = TransformPrototype(p, {FilterType::kHighPass, 1e6, 0, 0}, 50, 50);
  ASSERT_EQ(hp.elements.size(), 3u);
  EXPECT_EQ(hp.elements[1].kind, 'C');
  EXPECT_DOUBLE_EQ(hp.elements[1].value, 1.0 / (2 * std::numbers::pi * 1e6 * 2.0) / 50);
}

}  // namespace
}  // namespace kiv::design
