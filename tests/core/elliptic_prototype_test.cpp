// The elliptic prototypes against filters made elsewhere: scipy's ellip,
// evaluated by mpmath (tests/data/elliptic_reference.py made the table).
// Each ladder is analysed by the program's own exact solver.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/frequency_response.h"
#include "analysis/nodal_solver.h"
#include "design/elliptic_approximation.h"
#include "model/new_circuit_model.h"
#include "test_circuit.h"

namespace kiv::design {
namespace {

// The ladder's level must equal the reference loss plus the terminations'
// mismatch to this, over the pass band and the stop band down to
// DEEPEST_COMPARED_DB: below that the output is so small against the source
// that the double-precision solve itself errs by more.
constexpr double LEVEL_TOLERANCE_DB = 1e-6;
constexpr double DEEPEST_COMPARED_DB = 120.0;
// The approximation's own loss needs no solve: far closer.
constexpr double LOSS_TOLERANCE_DB = 1e-9;
// scipy's zeros are doubles from double-precision elliptic functions.
constexpr double ZERO_TOLERANCE = 1e-10;
constexpr double EDGE_TOLERANCE = 1e-12;

struct LossPoint {
  double omega;
  double db;
};

struct ReferenceCase {
  int order = 0;
  double ripple_db = 0;
  double stopband_db = 0;
  EllipticForm form = EllipticForm::kStandard;
  std::vector<double> zeros;
  double edge = 0;
  std::vector<LossPoint> losses;

  Approximation approximation() const {
    Approximation a{Response::kElliptic, order, ripple_db, stopband_db};
    a.form = form;
    return a;
  }
  std::string Name() const {
    std::ostringstream s;
    s << "order " << order << ", ripple " << ripple_db << " dB, stop band " << stopband_db
      << " dB, form " << static_cast<int>(form);
    return s.str();
  }
};

struct LeastCase {
  double ripple_db, stopband_db, omega_stop;
  int order;
};

struct Reference {
  std::vector<ReferenceCase> cases;
  std::vector<LeastCase> least;
};

const Reference& LoadReference() {
  static const Reference reference = [] {
    Reference r;
    std::ifstream in(std::string(KIV_TEST_DATA_DIR) + "/elliptic_reference.txt");
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream s(line);
      std::string word;
      s >> word;
      if (word == "case") {
        ReferenceCase c;
        int form = 0;
        s >> c.order >> c.ripple_db >> c.stopband_db >> form;
        c.form = static_cast<EllipticForm>(form);
        r.cases.push_back(c);
      } else if (word == "zeros") {
        for (double z; s >> z;) r.cases.back().zeros.push_back(z);
      } else if (word == "edge") {
        s >> r.cases.back().edge;
      } else if (word == "loss") {
        LossPoint p;
        s >> p.omega >> p.db;
        r.cases.back().losses.push_back(p);
      } else if (word == "least") {
        LeastCase l;
        s >> l.ripple_db >> l.stopband_db >> l.omega_stop >> l.order;
        r.least.push_back(l);
      }
    }
    return r;
  }();
  return reference;
}

TEST(EllipticReference, TableIsThere) {
  // Orders 1-20 at three ripple/attenuation pairs, the even ones in both forms.
  EXPECT_EQ(LoadReference().cases.size(), 120u);
  EXPECT_EQ(LoadReference().least.size(), 8u);
}

TEST(EllipticLoss, EqualsReferenceFiltersLossEdgeAndLeastOrder) {
  for (const ReferenceCase& c : LoadReference().cases) {
    SCOPED_TRACE(c.Name());
    const EllipticLoss loss(c.approximation());
    for (const LossPoint& p : c.losses)
      EXPECT_NEAR(loss.Db(p.omega), p.db, LOSS_TOLERANCE_DB) << "omega " << p.omega;
    const LossPoint& edge = c.losses.back();
    EXPECT_NEAR(EllipticLossDb(c.approximation(), edge.omega), edge.db, LOSS_TOLERANCE_DB);
    EXPECT_NEAR(EllipticStopbandEdge(c.approximation()), c.edge, EDGE_TOLERANCE * c.edge);
  }
  for (const LeastCase& l : LoadReference().least) {
    const Approximation a{Response::kElliptic, 1, l.ripple_db, l.stopband_db};
    EXPECT_EQ(EllipticLeastOrder(a, l.omega_stop, l.stopband_db), l.order)
        << l.ripple_db << " dB ripple, " << l.stopband_db << " dB at " << l.omega_stop;
  }
}

// Source 1 ohm from node 1 to node 2, the arms along the path, the load from
// the last path node to ground, output there. A shunt arm of L and C in
// series takes a node between them; a series arm of L parallel C does not.
void BuildLadder(const LowPassPrototype& p, CircuitModel& model) {
  std::vector<test::Part> parts{{'R', 1.0, 1, 2}};
  int path = 2;
  int next = 3;
  for (const PrototypeArm& arm : p.arms) {
    if (arm.series) {
      const int to = next++;
      if (arm.inductance > 0) parts.push_back({'L', arm.inductance, path, to});
      if (arm.capacitance > 0) parts.push_back({'C', arm.capacitance, path, to});
      path = to;
    } else if (arm.inductance > 0 && arm.capacitance > 0) {
      const int middle = next++;
      parts.push_back({'L', arm.inductance, path, middle});
      parts.push_back({'C', arm.capacitance, middle, 0});
    } else {
      parts.push_back(arm.inductance > 0 ? test::Part{'L', arm.inductance, path, 0}
                                         : test::Part{'C', arm.capacitance, path, 0});
    }
  }
  parts.push_back({'R', p.load, path, 0});
  model.node_count = 0;
  test::PutElements(model, parts, path);
  model.gain_hosei = 20 * std::log10(2 * std::sqrt(1.0 / p.load));
}

struct Termination {
  double load_ratio;
  FirstElement first;
};

// The terminations each form is realised between, shunt and series first.
// The forms without a transmission zero at infinity realise one side of 1
// with each first element: RL < Rs with a shunt element first.
std::vector<Termination> TerminationsFor(const ReferenceCase& c) {
  const FirstElement shunt = FirstElement::kShunt, series = FirstElement::kSeries;
  switch (c.form) {
    case EllipticForm::kStandard:
      return {{1, shunt}, {1, series}, {2.5, shunt}, {2.5, series}, {0.4, shunt}, {0.4, series}};
    case EllipticForm::kHighestZeroAtInfinity: {
      // The mismatch that loses the whole ripple at DC, and one beyond it.
      const double eps2 = std::pow(10, c.ripple_db / 10) - 1;
      const double rho = std::sqrt(eps2 / (1 + eps2));
      const double r0 = (1 - rho) / (1 + rho);
      return {{r0, shunt}, {1 / r0, series}, {0.7 * r0, shunt}, {1 / (0.7 * r0), series}};
    }
    case EllipticForm::kLowestReflectionZeroAtDc:
      return {{1, shunt}, {1, series}, {0.5, shunt}, {2, series}};
  }
  return {};
}

std::vector<double> TrapResonances(const LowPassPrototype& p) {
  std::vector<double> w;
  for (const PrototypeArm& arm : p.arms)
    if (arm.inductance > 0 && arm.capacitance > 0)
      w.push_back(1 / std::sqrt(arm.inductance * arm.capacitance));
  std::sort(w.begin(), w.end());
  return w;
}

TEST(EllipticPrototype, LadderSolvedExactlyHasTheReferenceLossAndZeros) {
  CircuitModelPtr model = NewCircuitModel();
  int compared = 0;
  for (const ReferenceCase& c : LoadReference().cases) {
    if (c.order % 2 == 0 && c.form == EllipticForm::kStandard) continue;  // refused, below
    for (const Termination& t : TerminationsFor(c)) {
      SCOPED_TRACE(c.Name() + ", RL/Rs " + std::to_string(t.load_ratio) +
                   (t.first == FirstElement::kShunt ? ", shunt first" : ", series first"));
      const PrototypeResult result = SynthesiseElliptic(c.approximation(), t.load_ratio, t.first);
      ASSERT_TRUE(result.ok()) << result.error;
      const LowPassPrototype& p = result.prototype;
      EXPECT_NEAR(p.load, t.load_ratio, 1e-9 * t.load_ratio);
      EXPECT_EQ(p.arms.front().series, t.first == FirstElement::kSeries);
      for (const PrototypeArm& arm : p.arms) {
        EXPECT_GE(arm.inductance, 0);
        EXPECT_GE(arm.capacitance, 0);
        EXPECT_GT(arm.inductance + arm.capacitance, 0);
      }

      // Mismatch at DC; the form that keeps the full ripple there has the
      // ripple inside it already.
      const double r = t.load_ratio;
      double flat_db = 10 * std::log10((1 + r) * (1 + r) / (4 * r));
      if (c.form == EllipticForm::kHighestZeroAtInfinity) flat_db -= c.ripple_db;
      EXPECT_NEAR(10 * std::log10(1 / p.flat_factor), flat_db, 1e-9);

      BuildLadder(p, *model);
      std::vector<double> f;
      std::vector<LossPoint> expected;
      for (const LossPoint& point : c.losses) {
        if (point.omega == 0 || point.db > DEEPEST_COMPARED_DB) continue;
        f.push_back(point.omega / TWO_PI);
        expected.push_back(point);
      }
      const std::vector<ResponsePoint> response = ComputeFrequencyResponse(*model, f);
      for (std::size_t i = 0; i < f.size(); ++i, ++compared)
        EXPECT_NEAR(response[i].level_db, expected[i].db + flat_db, LEVEL_TOLERANCE_DB)
            << "omega " << expected[i].omega;

      const std::vector<double> traps = TrapResonances(p);
      ASSERT_EQ(traps.size(), c.zeros.size());
      for (std::size_t i = 0; i < traps.size(); ++i) {
        EXPECT_NEAR(traps[i], c.zeros[i], ZERO_TOLERANCE * c.zeros[i]);
        EXPECT_NEAR(p.zeros_rad_s[i], c.zeros[i], ZERO_TOLERANCE * c.zeros[i]);
      }
    }
  }
  EXPECT_GT(compared, 10000);
}

// A choice's "RL/Rs = X" value.
double RatioIn(const std::string& choice) {
  const std::size_t at = choice.find("RL/Rs = ");
  return at == std::string::npos ? NAN : std::stod(choice.substr(at + 8));
}

TEST(EllipticPrototype, EvenStandardOrderIsRefusedWithChoicesThatWork) {
  for (const FirstElement first : {FirstElement::kShunt, FirstElement::kSeries}) {
    for (const int order : {2, 6, 20}) {
      Approximation a{Response::kElliptic, order, 0.5, 50};
      SCOPED_TRACE("order " + std::to_string(order));
      const PrototypeResult refused = SynthesiseElliptic(a, 1.0, first);
      ASSERT_FALSE(refused.ok());
      EXPECT_EQ(refused.error.back(), '.');
      ASSERT_EQ(refused.choices.size(), 3u);
      EXPECT_EQ(refused.choices[0], "order " + std::to_string(order < 20 ? order + 1 : 19));

      // Every choice, taken as offered, is built.
      a.order = order < 20 ? order + 1 : 19;
      EXPECT_TRUE(SynthesiseElliptic(a, 1.0, first).ok());
      a.order = order;
      a.form = EllipticForm::kHighestZeroAtInfinity;
      const double ratio = RatioIn(refused.choices[1]);
      EXPECT_EQ(ratio < 1, first == FirstElement::kShunt);
      const PrototypeResult b = SynthesiseElliptic(a, ratio, first);
      EXPECT_TRUE(b.ok()) << b.error;
      a.form = EllipticForm::kLowestReflectionZeroAtDc;
      EXPECT_TRUE(SynthesiseElliptic(a, 1.0, first).ok());
    }
  }
}

// A choice's "stop-band attenuation X dB" value.
double AttenuationIn(const std::string& choice) {
  const std::string words = "stop-band attenuation ";
  return choice.rfind(words, 0) == 0 ? std::stod(choice.substr(words.size())) : NAN;
}

TEST(EllipticPrototype, StopBandTooCloseIsRefusedWithChoicesThatWork) {
  // 10 dB from order 5 at 0.1 dB ripple: the stop band begins at 1.028 and
  // the last shunt capacitor comes out negative whatever the zeros' order.
  for (const FirstElement first : {FirstElement::kShunt, FirstElement::kSeries}) {
    const Approximation a{Response::kElliptic, 5, 0.1, 10};
    const PrototypeResult refused = SynthesiseElliptic(a, 1.0, first);
    ASSERT_FALSE(refused.ok());
    ASSERT_EQ(refused.choices.size(), 2u);
    EXPECT_EQ(refused.choices[0], "order 3");
    Approximation lower = a;
    lower.order = 3;
    EXPECT_TRUE(SynthesiseElliptic(lower, 1.0, first).ok());
    Approximation more = a;
    more.stopband_db = AttenuationIn(refused.choices[1]);
    ASSERT_GT(more.stopband_db, a.stopband_db) << refused.choices[1];
    EXPECT_TRUE(SynthesiseElliptic(more, 1.0, first).ok());
    // ... and the next step down is the refused kind, so the choice is the least.
    more.stopband_db -= 5;
    EXPECT_FALSE(SynthesiseElliptic(more, 1.0, first).ok());
  }
  // Order 20 with 20 dB: the stop band begins 1.2e-9 above the pass band,
  // where the ladder's values would have to hold more digits than a double.
  Approximation a{Response::kElliptic, 20, 3, 20};
  a.form = EllipticForm::kLowestReflectionZeroAtDc;
  EXPECT_FALSE(SynthesiseElliptic(a, 1.0, FirstElement::kShunt).ok());
}

TEST(EllipticPrototype, RefusesWhatNoLadderRealises) {
  struct Case {
    EllipticForm form;
    int order;
    double load_ratio;
    FirstElement first;
  } cases[] = {
      // Less mismatch than the ripple at DC needs.
      {EllipticForm::kHighestZeroAtInfinity, 6, 1.0, FirstElement::kShunt},
      // The other side of 1 from the one the first element realises.
      {EllipticForm::kHighestZeroAtInfinity, 6, 3.0, FirstElement::kShunt},
      {EllipticForm::kLowestReflectionZeroAtDc, 6, 2.0, FirstElement::kShunt},
      {EllipticForm::kLowestReflectionZeroAtDc, 6, 0.5, FirstElement::kSeries},
  };
  for (const Case& c : cases) {
    Approximation a{Response::kElliptic, c.order, 0.5, 50};
    a.form = c.form;
    const PrototypeResult r = SynthesiseElliptic(a, c.load_ratio, c.first);
    EXPECT_FALSE(r.ok()) << static_cast<int>(c.form) << " " << c.load_ratio;
    EXPECT_FALSE(r.choices.empty());
  }
  const Approximation bad[] = {{Response::kElliptic, 0, 0.5, 50},
                               {Response::kElliptic, 21, 0.5, 50},
                               {Response::kElliptic, 5, 0.0, 50},
                               {Response::kElliptic, 5, 1.0, 1.0}};
  for (const Approximation& a : bad) {
    EXPECT_FALSE(SynthesiseElliptic(a, 1.0, FirstElement::kShunt).ok());
    EXPECT_TRUE(std::isnan(EllipticLossDb(a, 0.5)));
  }
  EXPECT_FALSE(
      SynthesiseElliptic({Response::kElliptic, 5, 0.5, 50}, 0.0, FirstElement::kShunt).ok());
}

}  // namespace
}  // namespace kiv::design
