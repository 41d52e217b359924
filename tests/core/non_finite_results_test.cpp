// Where a sweep's results stop being numbers and why: each cause on a small
// circuit where it can be worked out by hand, the range against a closed
// form, and the warning's words.
#include "analysis/non_finite_results.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

#include "analysis/nodal_solver.h"
#include "model/new_circuit_model.h"
#include "plot/circuit_diagnostics.h"
#include "test_circuit.h"

namespace kiv {
namespace {

using test::Part;
using test::PutElements;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// The values the program writes: the literal solver's.
std::vector<Complex> Solve(CircuitModel& model, const std::vector<double>& frequencies) {
  std::vector<Complex> out;
  for (double f : frequencies) out.push_back(ComputeAttenuation(model, f));
  return out;
}

TEST(NonFiniteResults, NameTheCauseAtEachKindOfPoint) {
  // 1 / TWO_PI makes omega exactly 1, so a parallel L and C of 1 cancel
  // exactly between the source and node 2: no voltage reaches it.
  const double resonance = 1.0 / TWO_PI;
  struct Case {
    const char* name;
    std::vector<Part> parts;
    double f;
    double gain_hosei;
    NonFiniteCause expected;
  };
  const Case cases[] = {
      // |A| = |1 + j omega R C| = 2 pi 1e6 1e303, beyond 1.8e308.
      {"divider beyond the range",
       {{'R', 1e300, 1, 2}, {'C', 1e3, 2, 0}},
       1e6,
       0,
       NonFiniteCause::kAttenuationOverflow},
      // Two 1e308 S in parallel each way: A = 2, but the diagonal 4e308 is not a double.
      {"sum of admittances beyond the range",
       {{'R', 1e-308, 1, 2}, {'R', 1e-308, 1, 2}, {'R', 1e-308, 2, 0}, {'R', 1e-308, 2, 0}},
       1e3,
       0,
       NonFiniteCause::kEliminationOverflow},
      {"resonance cancels the coupling",
       {{'L', 1, 1, 2}, {'C', 1, 1, 2}, {'R', 1, 2, 0}},
       resonance,
       0,
       NonFiniteCause::kSingular},
      {"NaN frequency", {{'L', 1, 1, 2}, {'R', 1, 2, 0}}, NaN, 0, NonFiniteCause::kFrequency},
      {"resistor of 0", {{'R', 0, 1, 2}, {'R', 1, 2, 0}}, 1e3, 0, NonFiniteCause::kElementValue},
      {"NaN gain_hosei", {{'R', 1, 1, 2}, {'R', 1, 2, 0}}, 1e3, NaN, NonFiniteCause::kGainHosei},
  };
  for (const Case& c : cases) {
    auto model = NewCircuitModel();
    PutElements(*model, c.parts, 2);
    model->gain_hosei = c.gain_hosei;
    const std::vector<double> frequencies = {c.f};
    const std::vector<Complex> values = Solve(*model, frequencies);
    const auto range = FindNonFiniteResults(*model, frequencies, values);
    ASSERT_TRUE(range) << c.name << ": the value is " << values[0].re << ", " << values[0].im;
    EXPECT_EQ(range->cause, c.expected) << c.name;
    EXPECT_EQ(range->count, 1u) << c.name;
  }
}

TEST(NonFiniteResults, FindTheFirstAndLastPointAgainstTheClosedForm) {
  auto model = NewCircuitModel();
  PutElements(*model, {{'R', 1e300, 1, 2}, {'C', 1e3, 2, 0}}, 2);
  std::vector<double> frequencies;
  for (int i = 0; i <= 1000; ++i) frequencies.push_back(1e3 + 999.0 * i);
  const std::vector<Complex> values = Solve(*model, frequencies);
  // |A| = sqrt(1 + (omega R C)^2), in long double where it has room.
  std::size_t first = 0;
  while (std::hypot(1.0L, TWO_PI * static_cast<long double>(frequencies[first]) * 1e303L) <=
         std::numeric_limits<double>::max()) {
    ++first;
  }
  const auto range = FindNonFiniteResults(*model, frequencies, values);
  ASSERT_TRUE(range);
  EXPECT_EQ(range->first, first);
  EXPECT_EQ(range->last, 1000u);
  EXPECT_EQ(range->count, 1001u - first);
  EXPECT_EQ(range->cause, NonFiniteCause::kAttenuationOverflow);
  EXPECT_EQ(range->last_cause, NonFiniteCause::kAttenuationOverflow);
  EXPECT_EQ(NonFiniteText(*range, frequencies),
            "no finite attenuation at 973 of the 1001 frequencies, from 28972 Hz to 1e+06 Hz "
            "(inf or nan in the CSV): the attenuation overflows: it is beyond the double range "
            "(1.8e308, about 6154 dB)");
}

// Whichever thread takes each look, each end keeps its own cause, and the
// caller's own work runs once, found something or not.
TEST(NonFiniteResults, EachEndKeepsItsOwnCauseWhoeverLooksAtIt) {
  auto model = NewCircuitModel();
  PutElements(*model, {{'R', 1e300, 1, 2}, {'C', 1e3, 2, 0}}, 2);
  const std::vector<double> frequencies = {1e3, 1e6, 2e6, HUGE_VAL};
  const std::vector<Complex> values = Solve(*model, frequencies);
  int runs = 0;
  const std::function<void()> none;
  const std::function<void()> at_once = [&runs] { ++runs; };
  const std::function<void()> slow = [&runs] {  // the helper takes both looks meanwhile
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ++runs;
  };
  for (const auto* meanwhile : {&none, &at_once, &slow}) {
    const auto range = FindNonFiniteResults(*model, frequencies, values, *meanwhile);
    ASSERT_TRUE(range);
    EXPECT_EQ(range->first, 1u);
    EXPECT_EQ(range->last, 3u);
    EXPECT_EQ(range->count, 3u);
    EXPECT_EQ(range->cause, NonFiniteCause::kAttenuationOverflow);
    EXPECT_EQ(range->last_cause, NonFiniteCause::kFrequency);
  }
  EXPECT_EQ(runs, 2);
  // One point alone: both ends are it. Nothing to explain: the work still runs.
  const std::vector<double> one = {1e3, 2e6};
  const auto single = FindNonFiniteResults(*model, one, Solve(*model, one), at_once);
  ASSERT_TRUE(single);
  EXPECT_EQ(single->last_cause, NonFiniteCause::kAttenuationOverflow);
  EXPECT_EQ(single->cause, NonFiniteCause::kAttenuationOverflow);
  const std::vector<double> finite = {1e3};
  EXPECT_FALSE(FindNonFiniteResults(*model, finite, Solve(*model, finite), slow));
  EXPECT_EQ(runs, 4);
}

TEST(NonFiniteResults, WarnOnlyWhereNoOtherWarningExplainsThem) {
  auto model = NewCircuitModel();
  const std::vector<double> frequencies = {1e3, 2e3};
  PutElements(*model, {{'R', 1, 1, 2}, {'R', 1, 2, 0}}, 2);
  EXPECT_FALSE(CheckResults(*model, frequencies, Solve(*model, frequencies)));
  // Node 3 hangs on ground alone: the output node's warning says every value is nan.
  PutElements(*model, {{'R', 1, 1, 2}, {'R', 1, 2, 0}, {'R', 1, 3, 0}}, 3);
  EXPECT_FALSE(CheckResults(*model, frequencies, Solve(*model, frequencies)));
  PutElements(*model, {{'L', 1, 1, 2}, {'C', 1, 1, 2}, {'R', 1, 2, 0}}, 2);
  const std::vector<double> resonance = {1.0 / TWO_PI};
  EXPECT_EQ(CheckResults(*model, resonance, Solve(*model, resonance)).value_or("(none)"),
            "no finite attenuation at 1 of the 1 frequencies, at 0.15915494309193554 Hz (inf or "
            "nan in the CSV): the nodal equations are singular (the last step divides by zero or "
            "leaves the output's own entry zero)");
}

}  // namespace
}  // namespace kiv
