/*
 * Tests the frequency-response analysis: the linear and logarithmic sweep points, the attenuation,
 * level, phase and group delay computed at each point, single-point evaluation, group delays on
 * their own, and the band edges. Each result is checked against a reference computed apart from
 * the code under test. These references are the literal attenuation batch compared bit for bit, a
 * long-double nodal solver with a Richardson-extrapolated phase difference, closed-form RC
 * formulas, and bisection on the literal solver. Example circuits are read from KIV_EXAMPLES_DIR,
 * and small circuits are built in place with test::PutElements.
 */
#include "analysis/frequency_response.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "analysis/fast_solver.h"
#include "analysis/group_delay.h"
#include "analysis/nodal_solver.h"
#include "model/circuit_reader.h"
#include "model/new_circuit_model.h"
#include "plot/frequency_plot.h"
#include "test_circuit.h"

namespace kiv {
namespace {

using LongComplex = std::complex<long double>;

// Converts atan2's radians to degrees so that phase_deg can be compared with the principal value.
constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;

// Each test that walks these names reads a fresh model through ReadExample.
const char* const kExamples[] = {"lowpass.kiv", "butterworth7.kiv", "bandpass.kiv"};

// A failed read is recorded with EXPECT, not ASSERT, so the model is still returned and the
// calling test goes on.
CircuitModelPtr ReadExample(const std::string& name) {
  CircuitModelPtr model = NewCircuitModel();
  const ReadResult read = ReadCircuitFile(std::string(KIV_EXAMPLES_DIR) + "/" + name, *model);
  EXPECT_EQ(read.status, ReadStatus::kRead) << read.message;
  return model;
}

// The RC low-pass 1 -R- 2 -C- 0, output 2: A = 1 + j omega R C.
constexpr double kR = 1e3;
// With kR this gives RC = 1e-6 s, so the corner 1 / (2 pi RC) lies near 159154.943 Hz, which is
// one of the frequencies GroupDelays uses.
constexpr double kC = 1e-9;
CircuitModelPtr RcLowPass() {
  CircuitModelPtr model = NewCircuitModel();
  test::PutElements(*model, {{'R', kR, 1, 2}, {'C', kC, 2, 0}}, 2);
  return model;
}

// Compares the object representation, so NaNs with the same bits are equal while +0 and -0 differ,
// which is stricter than ==.
bool SameBits(Complex x, Complex y) { return std::memcmp(&x, &y, sizeof x) == 0; }

// V(output) / V(source) of the nodal equations in long double, solved by
// Gaussian elimination with partial pivoting (a solver apart from both of
// the program's).
LongComplex LongDoubleTransfer(const CircuitModel& model, long double f) {
  // Node 0 is ground and node 1 is the source, so only nodes 2..n are unknowns.
  const int n = model.node_count;
  const int unknowns = n - 1;  // nodes 2..n
  const long double omega = f * static_cast<long double>(TWO_PI);
  // The full admittance matrix, including the ground row and column, is stored row-major with
  // stride n + 1. Row and column 0 are filled but never read.
  std::vector<LongComplex> y((n + 1) * (n + 1));
  for (int e = 0; e < model.element_count; ++e) {
    const long double v = model.element_value[e];
    LongComplex admittance;
    // A kind other than R, C or L leaves the admittance at the zero that std::complex
    // default-constructs to, so that element adds nothing.
    switch (model.element_kind[e]) {
      case 'R': admittance = 1 / v; break;
      case 'C': admittance = {0, omega * v}; break;
      case 'L': admittance = {0, -1 / (omega * v)}; break;
    }
    const int a = model.element_node_a[e], b = model.element_node_b[e];
    // Stamps the element between a and b. When a == b, the two additions and two subtractions hit
    // the same cell and cancel, which the "element on one node" case relies on.
    y[a * (n + 1) + a] += admittance;
    y[b * (n + 1) + b] += admittance;
    y[a * (n + 1) + b] -= admittance;
    y[b * (n + 1) + a] -= admittance;
  }
  // Rows and columns 2..n; the source column moves to the right-hand side (V1 = 1).
  std::vector<LongComplex> m(unknowns * unknowns), rhs(unknowns);
  // V1 = 1 moves column 1 to the right-hand side with its sign flipped. For the RC low-pass, n = 2
  // gives the single equation (1/R + j omega C) V2 = 1/R, so V2 = 1 / (1 + j omega R C).
  for (int i = 0; i < unknowns; ++i) {
    for (int j = 0; j < unknowns; ++j) m[i * unknowns + j] = y[(i + 2) * (n + 1) + j + 2];
    rhs[i] = -y[(i + 2) * (n + 1) + 1];
  }
  // Forward elimination, where each step first swaps in the row whose entry in column k has the
  // largest magnitude.
  for (int k = 0; k < unknowns; ++k) {
    int pivot = k;
    for (int i = k + 1; i < unknowns; ++i) {
      if (std::abs(m[i * unknowns + k]) > std::abs(m[pivot * unknowns + k])) pivot = i;
    }
    for (int j = 0; j < unknowns; ++j) std::swap(m[k * unknowns + j], m[pivot * unknowns + j]);
    std::swap(rhs[k], rhs[pivot]);
    for (int i = k + 1; i < unknowns; ++i) {
      const LongComplex g = m[i * unknowns + k] / m[k * unknowns + k];
      for (int j = k; j < unknowns; ++j) m[i * unknowns + j] -= g * m[k * unknowns + j];
      rhs[i] -= g * rhs[k];
    }
  }
  // Back substitution overwrites rhs with the node voltages.
  for (int k = unknowns - 1; k >= 0; --k) {
    for (int j = k + 1; j < unknowns; ++j) rhs[k] -= m[k * unknowns + j] * rhs[j];
    rhs[k] /= m[k * unknowns + k];
  }
  // Node k sits at index k - 2, so output_node must be at least 2.
  return rhs[model.output_node - 2];
}

// d(arg A)/d(omega), omega = f * TWO_PI, as a long-double central difference
// of the phase with steps d and 2 d, Richardson-extrapolated (error of order
// d^4). arg A = -arg V(output); the phase is odd in f, so a stencil through
// 0 Hz is fine.
long double ReferenceDelay(const CircuitModel& model, double f, long double step) {
  // Negates because A is the reciprocal of V(output). std::remainder folds the change into [-pi,
  // pi], so a jump of atan2 across +-pi between f - d and f + d does not count as a full turn.
  auto phase_change = [&](long double d) {
    const long double change = -(std::arg(LongDoubleTransfer(model, f + d)) -
                                 std::arg(LongDoubleTransfer(model, f - d)));
    return std::remainder(change, 2 * std::numbers::pi_v<long double>);
  };
  // With D(h) = phase_change(h) / (2 h), this is (4 D(d) - D(2 d)) / 3, which cancels the d^2
  // error term. Dividing by TWO_PI turns radians per hertz into seconds.
  const long double per_hz = (8 * phase_change(step) - phase_change(2 * step)) / (12 * step);
  return per_hz / static_cast<long double>(TWO_PI);
}

// Plain bisection of level - target on the literal solver.
double LiteralCrossing(CircuitModel& model, double low, double high, double target) {
  // The sign of this difference marks which side of the crossing a frequency lies on.
  auto level = [&](double f) {
    return AttenuationLevel(ComputeAttenuation(model, f), model.gain_hosei) - target;
  };
  const bool low_below = level(low) < 0;
  // Stops after 200 halvings, or once the bracket is narrower than 1e-15 of high.
  for (int i = 0; i < 200 && high - low > 1e-15 * high; ++i) {
    const double middle = (low + high) / 2;
    ((level(middle) < 0) == low_below ? low : high) = middle;
  }
  return (low + high) / 2;
}

// The plot's frequencies repeat f_min at index 0 for the starting point, so sweep[i] is compared
// with classic[i + 1]. Only the last point is pinned exactly to f_max, and a descending range is
// allowed.
TEST(SweepFrequencies, LinearIsTheClassicSweepWithExactEnds) {
  const auto model = ReadExample("butterworth7.kiv");
  const auto classic = FrequencyPlotFrequencies(*model);
  const auto sweep = SweepFrequencies(model->f_min, model->f_max, 1001, SweepScale::kLinear);
  ASSERT_EQ(sweep.size(), 1001u);
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(sweep[i], classic[i + 1]) << i;
  EXPECT_EQ(sweep.back(), model->f_max);
  const auto down = SweepFrequencies(5.0, 1.0, 5, SweepScale::kLinear);
  EXPECT_EQ(down, (std::vector<double>{5, 4, 3, 2, 1}));
}

// The middle of a 3-point sweep over 1e3..1e5 is the geometric mean, 1e4.
TEST(SweepFrequencies, LogarithmicHasEqualRatiosAndExactEnds) {
  const auto sweep = SweepFrequencies(10e3, 5e6, 301, SweepScale::kLogarithmic);
  ASSERT_EQ(sweep.size(), 301u);
  EXPECT_EQ(sweep.front(), 10e3);
  EXPECT_EQ(sweep.back(), 5e6);
  const double ratio = std::pow(5e6 / 10e3, 1.0 / 300);
  for (std::size_t i = 1; i < sweep.size(); ++i) {
    EXPECT_NEAR(sweep[i] / sweep[i - 1], ratio, 1e-12) << i;
  }
  EXPECT_NEAR(SweepFrequencies(1e3, 1e5, 3, SweepScale::kLogarithmic)[1], 1e4, 1e-10);
}

// Fewer than 2 points gives an empty sweep. So does a logarithmic sweep whose ends are zero,
// negative, NaN or infinite.
TEST(SweepFrequencies, EmptyForTooFewPointsOrALogSweepThroughZero) {
  struct Case {
    double f_min, f_max;
    int points;
    SweepScale scale;
  } const cases[] = {
      {1, 10, 1, SweepScale::kLinear},          {1, 10, 0, SweepScale::kLogarithmic},
      {0, 10, 11, SweepScale::kLogarithmic},    {-1, 10, 11, SweepScale::kLogarithmic},
      {1, -10, 11, SweepScale::kLogarithmic},   {NAN, 10, 11, SweepScale::kLogarithmic},
      {1, INFINITY, 11, SweepScale::kLogarithmic},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(SweepFrequencies(c.f_min, c.f_max, c.points, c.scale).empty())
        << c.f_min << ".." << c.f_max << " " << c.points;
  }
}

// level_db must equal AttenuationLevel applied to the literal attenuation with the model's
// gain_hosei, not just be close to it.
TEST(FrequencyResponse, AttenuationsAreTheExactSolversBits) {
  for (const char* name : kExamples) {
    const auto model = ReadExample(name);
    const auto f = SweepFrequencies(model->f_min, model->f_max, 257, SweepScale::kLogarithmic);
    const auto response = ComputeFrequencyResponse(*model, f);
    auto literal_model = ReadExample(name);
    std::vector<Complex> literal(f.size());
    MakeLiteralAttenuationBatch(*literal_model)(f, literal);
    ASSERT_EQ(response.size(), f.size());
    for (std::size_t i = 0; i < f.size(); ++i) {
      EXPECT_EQ(response[i].frequency_hz, f[i]);
      EXPECT_TRUE(SameBits(response[i].attenuation, literal[i])) << name << " " << f[i];
      EXPECT_EQ(response[i].level_db, AttenuationLevel(literal[i], model->gain_hosei));
    }
  }
}

// The phase may differ from atan2 only by whole turns, within 1e-12 of a turn. Neighbouring points
// must lie at most half a turn apart.
TEST(FrequencyResponse, PhaseIsAtan2UnwrappedWithoutJumpsOverHalfATurn) {
  for (const char* name : kExamples) {
    const auto model = ReadExample(name);
    const auto f = SweepFrequencies(model->f_min, model->f_max, 1001, SweepScale::kLinear);
    const auto response = ComputeFrequencyResponse(*model, f);
    for (std::size_t i = 0; i < response.size(); ++i) {
      const Complex a = response[i].attenuation;
      const double principal = std::atan2(a.im, a.re) * kDegreesPerRadian;
      const double turns = (response[i].phase_deg - principal) / 360;
      EXPECT_NEAR(turns, std::round(turns), 1e-12) << name << " " << f[i];
      if (i > 0) {
        EXPECT_LE(std::fabs(response[i].phase_deg - response[i - 1].phase_deg), 180.0)
            << name << " " << f[i];
      }
    }
  }
  // The seventh-order ladder turns towards 7 quarter turns, far beyond atan2's range.
  const auto model = ReadExample("butterworth7.kiv");
  // This range reaches far past the example's own sweep, so the unwrapped phase must climb more
  // than 600 degrees while staying below 630.
  const auto f = SweepFrequencies(10e3, 100e6, 2001, SweepScale::kLogarithmic);
  const auto response = ComputeFrequencyResponse(*model, f);
  EXPECT_GT(response.back().phase_deg - response.front().phase_deg, 600);
  EXPECT_LT(response.back().phase_deg, 630);
}

// Sweeps where the delay is hard to differentiate: the examples over their
// own range, a ladder far below its band (a tiny phase beside large
// intermediate admittances), a narrow resonance and a trap whose
// transmission zero turns the phase by half a turn.
struct DelayCase {
  std::string name;
  CircuitModelPtr model;
  std::vector<double> frequencies;
  // The reference difference step in hertz: 0.1 for the resonator, whose band is only about 1.7
  // kHz wide, and 10 for the trap.
  long double step_hz = 100;  // the reference's step: small beside every feature of the curve
};

std::vector<DelayCase> DelayCases() {
  std::vector<DelayCase> cases;
  for (const char* name : kExamples) {
    auto model = ReadExample(name);
    auto f = SweepFrequencies(model->f_min, model->f_max, 401, SweepScale::kLogarithmic);
    cases.push_back({name, std::move(model), std::move(f), 100});
  }
  cases.push_back({"lowpass.kiv from 1 Hz", ReadExample("lowpass.kiv"),
                   SweepFrequencies(1, 1e7, 141, SweepScale::kLogarithmic), 100});
  // The series 10 mH and 2.533 pF resonate near 1 / (2 pi sqrt(L C)), about 1 MHz, against 100
  // ohms in total, which gives Q = omega L / R, about 628.
  auto resonator = NewCircuitModel();  // Q about 600 at 1 MHz
  test::PutElements(*resonator, {{'R', 50, 1, 2}, {'L', 10e-3, 2, 3}, {'C', 2.533e-12, 3, 4},
                                 {'R', 50, 4, 0}}, 4);
  cases.push_back({"resonator", std::move(resonator),
                   SweepFrequencies(0.99e6, 1.01e6, 201, SweepScale::kLinear), 0.1});
  // The 10 uH coil in parallel with 1 nF in the series path resonates at 1 / (2 pi sqrt(1e-14)),
  // about 1.59 MHz, where it blocks the path.
  auto trap = NewCircuitModel();  // zero of transmission at 1.59 MHz
  test::PutElements(*trap, {{'R', 50, 1, 2}, {'L', 10e-6, 2, 3}, {'C', 1e-9, 2, 3},
                            {'C', 1e-9, 3, 0}, {'R', 50, 3, 0}}, 3);
  cases.push_back({"trap", std::move(trap),
                   SweepFrequencies(1e5, 1e7, 301, SweepScale::kLogarithmic), 10});
  return cases;
}

TEST(FrequencyResponse, GroupDelayMatchesLongDoubleDifferences) {
  for (const DelayCase& c : DelayCases()) {
    const auto response = ComputeFrequencyResponse(*c.model, c.frequencies);
    std::vector<long double> reference;
    long double peak = 0;
    for (const ResponsePoint& p : response) {
      reference.push_back(ReferenceDelay(*c.model, p.frequency_hz, c.step_hz));
      peak = std::max(peak, std::fabs(reference.back()));
    }
    // Relative, but where the delay passes through zero, relative to its peak.
    for (std::size_t i = 0; i < response.size(); ++i) {
      // Near a zero of the delay the 1e-6 relative term shrinks, so 1e-9 of the sweep's peak keeps
      // the tolerance from collapsing.
      const double tolerance = 1e-6 * std::fabs(reference[i]) + 1e-9 * peak;
      EXPECT_NEAR(response[i].group_delay_s, reference[i], tolerance)
          << c.name << " at " << response[i].frequency_hz << " Hz";
    }
  }
}

// arg A = atan(omega R C), whose derivative with respect to omega is R C / (1 + (omega R C)^2).
TEST(FrequencyResponse, RcLowPassDelayIsRcOverOnePlusOmegaRcSquared) {
  const auto model = RcLowPass();
  const auto f = SweepFrequencies(1e2, 1e8, 61, SweepScale::kLogarithmic);
  for (const ResponsePoint& p : ComputeFrequencyResponse(*model, f)) {
    const double x = p.frequency_hz * TWO_PI * kR * kC;
    const double expected = kR * kC / (1 + x * x);
    EXPECT_NEAR(p.group_delay_s, expected, 1e-9 * expected) << p.frequency_hz;
  }
}

// The peak must fall between 0.8 and 1.0 MHz and be at least 1.3 times the delay at 10 kHz.
TEST(FrequencyResponse, ButterworthDelayPeaksJustBelowTheBandEdge) {
  const auto model = ReadExample("butterworth7.kiv");
  const auto f = SweepFrequencies(10e3, 5e6, 2001, SweepScale::kLogarithmic);
  const auto response = ComputeFrequencyResponse(*model, f);
  const auto peak = std::max_element(response.begin(), response.end(),
                                     [](const ResponsePoint& x, const ResponsePoint& y) {
                                       return x.group_delay_s < y.group_delay_s;
                                     });
  EXPECT_GT(peak->frequency_hz, 0.8e6);
  EXPECT_LT(peak->frequency_hz, 1.0e6);
  EXPECT_GT(peak->group_delay_s, 1.3 * response.front().group_delay_s);
}

// Circuits around the RC low-pass whose extra parts must not change its
// delay, and outputs that have none.
TEST(GroupDelays, CircuitShapesAroundAnRcLowPass) {
  // The first three frequencies have a finite expected delay, -1e4 giving the same value as 1e4
  // because the formula is even in f. At 0, NaN and infinity every case must give NaN.
  const double f[] = {1e4, 159154.943, -1e4, 0.0, NAN, INFINITY};
  auto rc_delay = [](double frequency) {
    const double x = frequency * TWO_PI * kR * kC;
    return kR * kC / (1 + x * x);
  };
  struct Case {
    const char* name;
    std::vector<test::Part> parts;
    int output;
    bool is_rc;  // else: no delay at any frequency (NaN), or 0 for the source itself
  } const cases[] = {
      {"plain", {{'R', kR, 1, 2}, {'C', kC, 2, 0}}, 2, true},
      {"floating part", {{'R', kR, 1, 2}, {'C', kC, 2, 0}, {'C', 1e-6, 3, 4}, {'L', 1, 4, 3}}, 2, true},
      {"element on one node", {{'R', kR, 1, 2}, {'C', kC, 2, 0}, {'R', 5, 2, 2}}, 2, true},
      {"output floats", {{'R', kR, 1, 2}, {'C', kC, 2, 0}, {'R', 5, 3, 4}}, 3, false},
      {"output is the source", {{'R', kR, 1, 2}, {'C', kC, 2, 0}}, 1, false},
  };
  for (const Case& c : cases) {
    auto model = NewCircuitModel();
    test::PutElements(*model, c.parts, c.output);
    const std::vector<double> delays = ComputeGroupDelays(*model, f);
    for (int i = 0; i < 3; ++i) {
      // The RC formula where the extra parts leave the low-pass intact, 0 when the output is the
      // source node, and NaN when the output floats.
      const double expected = c.is_rc ? rc_delay(f[i]) : c.output == 1 ? 0.0 : NAN;
      if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(delays[i])) << c.name << " at " << f[i];
      } else {
        EXPECT_NEAR(delays[i], expected, 1e-12 * kR * kC) << c.name << " at " << f[i];
      }
    }
    for (int i = 3; i < 6; ++i) EXPECT_TRUE(std::isnan(delays[i])) << c.name << " at " << f[i];
  }
}

// The phase stays finite at 0 Hz, but the delay there is NaN.
TEST(FrequencyResponse, ZeroHertzHasAPhaseButNoDelay) {
  const auto model = RcLowPass();
  const double f[] = {0.0, 1e3};
  const auto response = ComputeFrequencyResponse(*model, f);
  EXPECT_TRUE(std::isfinite(response[0].phase_deg));
  EXPECT_TRUE(std::isnan(response[0].group_delay_s));
  EXPECT_TRUE(std::isfinite(response[1].group_delay_s));
}

// An output node beyond the circuit makes level, phase and delay NaN at every point, and
// FindBandEdges then reports nothing found and no edges.
TEST(FrequencyResponse, UnsolvableCircuitGivesNaNEverywhere) {
  auto model = RcLowPass();
  model->output_node = 1000;
  const double f[] = {1e3, 1e4};
  for (const ResponsePoint& p : ComputeFrequencyResponse(*model, f)) {
    EXPECT_TRUE(std::isnan(p.level_db));
    EXPECT_TRUE(std::isnan(p.phase_deg));
    EXPECT_TRUE(std::isnan(p.group_delay_s));
  }
  const auto sweep = ComputeFrequencyResponse(*model, f);
  const BandEdges band = FindBandEdges(*model, sweep);
  EXPECT_FALSE(band.found);
  EXPECT_TRUE(band.edges_hz.empty());
}

// done must never fall and never exceed total, and the last report must have done equal to total.
TEST(FrequencyResponse, ProgressRisesToItsTotal) {
  const auto model = ReadExample("butterworth7.kiv");
  const auto f = SweepFrequencies(10e3, 5e6, 501, SweepScale::kLinear);
  long long last_done = -1, last_total = 0;
  bool rising = true;
  ComputeFrequencyResponse(*model, f, [&](long long done, long long total) {
    rising = rising && done >= last_done && done <= total;
    last_done = done;
    last_total = total;
  });
  EXPECT_TRUE(rising);
  EXPECT_EQ(last_done, last_total);
}

// Each thread reads and solves its own model. The results must match the single-threaded sweep
// byte for byte, padding included.
TEST(FrequencyResponse, ThreadsWithTheirOwnModelsGetTheSameValues) {
  const auto f = SweepFrequencies(10e3, 5e6, 301, SweepScale::kLogarithmic);
  const auto model = ReadExample("butterworth7.kiv");
  const auto alone = ComputeFrequencyResponse(*model, f);
  std::vector<std::vector<ResponsePoint>> results(3);
  std::vector<std::thread> threads;
  for (auto& result : results) {
    threads.emplace_back([&result, &f] {
      const auto own = NewCircuitModel();
      ReadCircuitFile(std::string(KIV_EXAMPLES_DIR) + "/butterworth7.kiv", *own);
      result = ComputeFrequencyResponse(*own, f);
    });
  }
  for (auto& thread : threads) thread.join();
  for (const auto& result : results) {
    ASSERT_EQ(result.size(), alone.size());
    for (std::size_t i = 0; i < alone.size(); ++i) {
      EXPECT_EQ(std::memcmp(&result[i], &alone[i], sizeof alone[i]), 0) << i;
    }
  }
}

// Passing the previous sweep point as the reference puts the phase on the same branch, so the
// result matches the sweep point byte for byte.
TEST(ResponseAt, EqualsTheSweepPointOnTheCurvesBranch) {
  const auto model = ReadExample("butterworth7.kiv");
  const auto f = SweepFrequencies(10e3, 5e6, 101, SweepScale::kLogarithmic);
  const auto sweep = ComputeFrequencyResponse(*model, f);
  for (std::size_t i = 1; i < sweep.size(); i += 7) {
    const ResponsePoint at = ComputeResponseAt(*model, f[i], sweep[i - 1]);
    EXPECT_EQ(std::memcmp(&at, &sweep[i], sizeof at), 0) << f[i];
  }
  // Without a reference the phase is atan2's.
  const ResponsePoint last = ComputeResponseAt(*model, f.back(), ResponsePoint{});
  // With a default ResponsePoint as the reference, the phase must stay in (-180, 180].
  EXPECT_GT(last.phase_deg, -180.0);
  EXPECT_LE(last.phase_deg, 180.0);
}

// The level is 10 log10(1 + x^2) with x = omega R C, so the edge 3 dB above the minimum satisfies
// 1 + xe^2 = (1 + x0^2) 10^0.3. With x0 about 0.00628, xe is about 0.9977, which puts the edge
// near 158.8 kHz.
TEST(BandEdges, RcLowPassEdgeIsTheAnalyticPoint) {
  const auto model = RcLowPass();
  const auto f = SweepFrequencies(1e3, 1e7, 201, SweepScale::kLogarithmic);
  const BandEdges band = FindBandEdges(*model, ComputeFrequencyResponse(*model, f));
  ASSERT_TRUE(band.found);
  // Monotonic: the least attenuation is at the lowest frequency.
  EXPECT_EQ(band.minimum_hz, 1e3);
  const double x0 = 1e3 * TWO_PI * kR * kC;
  const double xe = std::sqrt((1 + x0 * x0) * std::pow(10.0, 0.3) - 1);
  ASSERT_EQ(band.edges_hz.size(), 1u);
  const double edge = xe / (TWO_PI * kR * kC);
  EXPECT_NEAR(band.edges_hz[0], edge, 1e-9 * edge);
}

// NaN and infinite frequencies added at the start, the end and in the middle must leave the
// minimum and the edges unchanged.
TEST(BandEdges, PointsWithoutAFiniteFrequencyAreLeftOut) {
  const auto model = RcLowPass();
  auto f = SweepFrequencies(1e3, 1e7, 41, SweepScale::kLogarithmic);
  const BandEdges plain = FindBandEdges(*model, ComputeFrequencyResponse(*model, f));
  f.insert(f.begin() + 7, NAN);
  f.push_back(INFINITY);
  f.insert(f.begin(), -INFINITY);
  const BandEdges mixed = FindBandEdges(*model, ComputeFrequencyResponse(*model, f));
  EXPECT_EQ(mixed.minimum_hz, plain.minimum_hz);
  EXPECT_EQ(mixed.edges_hz, plain.edges_hz);
  ASSERT_EQ(plain.edges_hz.size(), 1u);
}

// Every example against a dense scan and bisection of the literal solver.
TEST(BandEdges, MatchIndependentBisectionOnTheLiteralSolver) {
  for (const char* name : kExamples) {
    auto model = ReadExample(name);
    const auto f = SweepFrequencies(model->f_min, model->f_max, 1001, SweepScale::kLogarithmic);
    const BandEdges band = FindBandEdges(*model, ComputeFrequencyResponse(*model, f));
    ASSERT_TRUE(band.found) << name;
    EXPECT_EQ(band.minimum_db,
              AttenuationLevel(ComputeAttenuation(*model, band.minimum_hz), model->gain_hosei));
    const auto scan = SweepFrequencies(model->f_min, model->f_max, 20001,
                                       SweepScale::kLogarithmic);
    // The edges are where the level crosses 3 dB above the minimum that FindBandEdges reports.
    const double target = band.minimum_db + 3.0;
    std::vector<double> expected;
    double previous = NAN;
    for (std::size_t i = 0; i < scan.size(); ++i) {
      const double level = AttenuationLevel(ComputeAttenuation(*model, scan[i]), model->gain_hosei);
      // No point of the dense scan may lie below the reported minimum by more than 1e-12 dB.
      EXPECT_GE(level, band.minimum_db - 1e-12) << name << " at " << scan[i];
      // Each change of side between neighbouring scan points is bisected. At i = 0, previous is
      // still NaN, so the i > 0 test skips that point.
      if (i > 0 && (level < target) != (previous < target)) {
        expected.push_back(LiteralCrossing(*model, scan[i - 1], scan[i], target));
      }
      previous = level;
    }
    ASSERT_EQ(band.edges_hz.size(), expected.size()) << name;
    for (std::size_t k = 0; k < expected.size(); ++k) {
      EXPECT_NEAR(band.edges_hz[k], expected[k], 1e-6 * expected[k]) << name;
    }
    // Each example must have at least one edge in its own range.
    EXPECT_FALSE(expected.empty()) << name;
  }
}

}  // namespace
}  // namespace kiv
