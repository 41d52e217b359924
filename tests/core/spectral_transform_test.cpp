#include "analysis/spectral_transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "analysis/complex_arith.h"
#include "analysis/nodal_solver.h"
#include "spectral_test_support.h"
#include "model/new_circuit_model.h"

namespace kiv {
namespace {

using spectral_test::Circuit;
using spectral_test::Distance;
using spectral_test::kDivider;
using spectral_test::kIdentity;
using spectral_test::kLcLowPass;
using spectral_test::kRcLowPass;
using spectral_test::Part;
using spectral_test::RandomSamples;
using spectral_test::RunDirect;
using spectral_test::SetSamples;

// The program's TWO_PI is 1.6e-12 short of 2 pi, so textbook transform values
// and round trips hold only to about 1e-12 N times the size of the values.
constexpr double KERNEL_TOLERANCE = 1e-10;  // for the few-sample pairs below
double RoundTripTolerance(int n, double size) { return 2e-12 * n * size; }

struct TransformPair {
  const char* name;
  std::vector<double> samples;
  std::vector<Complex> spectrum;  // the textbook DFT, e^{-j 2 pi k n / N}
};

class DirectForwardTransform : public ::testing::TestWithParam<TransformPair> {};

TEST_P(DirectForwardTransform, HasTheNegativeExponentAndNoScaling) {
  const TransformPair& pair = GetParam();
  auto model = Circuit(kIdentity, 2);
  SetSamples(*model, pair.samples);
  ForwardDftDirect(*model);
  for (std::size_t k = 0; k < pair.spectrum.size(); ++k) {
    EXPECT_NEAR(model->spectrum[k].re, pair.spectrum[k].re, KERNEL_TOLERANCE) << "line " << k;
    EXPECT_NEAR(model->spectrum[k].im, pair.spectrum[k].im, KERNEL_TOLERANCE) << "line " << k;
  }
}

const double kHalfRoot3 = std::sqrt(3.0) / 2;

INSTANTIATE_TEST_SUITE_P(
    SpectralTransform, DirectForwardTransform,
    ::testing::Values(
        TransformPair{"OneSample", {-2.5}, {{-2.5, 0}}},
        TransformPair{"TwoSamples", {3, 1}, {{4, 0}, {2, 0}}},
        TransformPair{"ThreeSamplesDelayedImpulse",
                      {0, 1, 0},
                      {{1, 0}, {-0.5, -kHalfRoot3}, {-0.5, kHalfRoot3}}},
        TransformPair{"FourSamplesRamp", {1, 2, 3, 4}, {{10, 0}, {-2, 2}, {-2, 0}, {-2, -2}}},
        TransformPair{"ConstantOfEight",
                      std::vector<double>(8, 1.0),
                      {{8, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SpectralTransform, DirectForwardOfOneSampleIsTheSampleItself) {
  auto model = Circuit(kIdentity, 2);
  SetSamples(*model, {0.1234567});
  ForwardDftDirect(*model);
  EXPECT_EQ(model->spectrum[0].re, 0.1234567);
  EXPECT_EQ(model->spectrum[0].im, 0.0);
}

TEST(SpectralTransform, DirectInverseHasThePositiveExponentAndDividesByN) {
  auto model = Circuit(kIdentity, 2);
  model->sample_count = 4;
  for (int k = 0; k < 4; ++k) model->spectrum[k] = {0, 0};
  model->spectrum[1] = {4, 0};  // y[m] = e^{+j 2 pi m / 4}
  InverseDftDirect(*model);
  const Complex expected[] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
  for (int m = 0; m < 4; ++m) {
    EXPECT_NEAR(model->output_wave[m].re, expected[m].re, KERNEL_TOLERANCE) << m;
    EXPECT_NEAR(model->output_wave[m].im, expected[m].im, KERNEL_TOLERANCE) << m;
  }
}

TEST(SpectralTransform, OnlyTheFirstNEntriesAreWritten) {
  for (int n : {1, 4, 7}) {
    auto model = Circuit(kRcLowPass, 2);
    SetSamples(*model, std::vector<double>(n, 1.0));
    const Complex sentinel{123.0, -456.0};
    model->spectrum[n] = sentinel;
    model->output_wave[n] = sentinel;
    RunDirect(*model);
    RunSpectralTransform(*model, MakeLiteralAttenuationBatch(*model));
    EXPECT_EQ(model->spectrum[n].re, sentinel.re) << n;
    EXPECT_EQ(model->spectrum[n].im, sentinel.im) << n;
    EXPECT_EQ(model->output_wave[n].re, sentinel.re) << n;
    EXPECT_EQ(model->output_wave[n].im, sentinel.im) << n;
  }
}

TEST(SpectralTransform, OneSampleIsWeightedAtZeroHertz) {
  auto model = Circuit(kRcLowPass, 2);
  model->gain_hosei = 6.0;
  SetSamples(*model, {2.0});
  RunDirect(*model);
  // y[0] = x[0] G / A(0 Hz), A(0 Hz) = 1 + j 1e-7 for the RC low-pass.
  const double gain = std::pow(10.0, 6.0 / 20.0);
  const Complex expected = Div({2.0 * gain, 0.0}, {1.0, 1e-7});
  EXPECT_NEAR(model->output_wave[0].re, expected.re, 1e-15);
  EXPECT_NEAR(model->output_wave[0].im, expected.im, 1e-15);
  EXPECT_NEAR(model->output_wave[0].im, -2.0 * gain * 1e-7, 1e-15);
}

TEST(SpectralTransform, UnitNetworkReturnsTheInputForEvenN) {
  std::mt19937_64 random(7);
  for (int n : {2, 4, 10, 64}) {
    auto model = Circuit(kIdentity, 2);
    const std::vector<double> samples = RandomSamples(n, 5.0, random);
    SetSamples(*model, samples);
    RunDirect(*model);
    const double tolerance = RoundTripTolerance(n, 5.0);
    for (int m = 0; m < n; ++m) {
      EXPECT_NEAR(model->output_wave[m].re, samples[m], tolerance) << n << " " << m;
      EXPECT_NEAR(model->output_wave[m].im, 0.0, tolerance) << n << " " << m;
    }
  }
}

TEST(SpectralTransform, ConstantInputGivesGainOverZeroHertzAttenuation) {
  for (int n : {2, 8, 50}) {
    auto model = Circuit(kRcLowPass, 2);
    model->gain_hosei = -3.0;
    SetSamples(*model, std::vector<double>(n, 1.0));
    RunDirect(*model);
    const Complex expected = Div({std::pow(10.0, -3.0 / 20.0), 0.0}, {1.0, 1e-7});
    for (int m = 0; m < n; ++m) {
      EXPECT_LT(Distance(model->output_wave[m], expected), RoundTripTolerance(n, 1.0))
          << n << " " << m;
    }
  }
}

TEST(SpectralTransform, TwentyDecibelsMoreMultipliesTheOutputByTen) {
  std::mt19937_64 random(11);
  for (int n : {1, 2, 3, 4, 7, 62, 63, 64}) {
    const std::vector<double> samples = RandomSamples(n, 1.0, random);
    auto base = Circuit(kLcLowPass, 3);
    auto raised = Circuit(kLcLowPass, 3);
    base->gain_hosei = -4.5;
    raised->gain_hosei = 15.5;
    SetSamples(*base, samples);
    SetSamples(*raised, samples);
    RunDirect(*base);
    RunDirect(*raised);
    double largest = 0.0;
    for (int m = 0; m < n; ++m) largest = std::max(largest, Magnitude(base->output_wave[m]));
    for (int m = 0; m < n; ++m) {
      const Complex y = base->output_wave[m];
      EXPECT_LE(Distance(raised->output_wave[m], {10 * y.re, 10 * y.im}), 1e-14 * 10 * largest)
          << n << " " << m;
    }
  }
}

TEST(SpectralTransform, SourceNodeAsOutputNegatesAndScalesTheInputForEvenN) {
  std::mt19937_64 random(5);
  for (int n : {2, 16, 30}) {
    auto model = Circuit(kLcLowPass, SOURCE_NODE);  // A = -1 at every line
    model->gain_hosei = 6.0;
    const std::vector<double> samples = RandomSamples(n, 2.0, random);
    SetSamples(*model, samples);
    RunDirect(*model);
    const double gain = std::pow(10.0, 6.0 / 20.0);
    const double tolerance = RoundTripTolerance(n, 2.0 * gain);
    for (int m = 0; m < n; ++m) {
      EXPECT_NEAR(model->output_wave[m].re, -gain * samples[m], tolerance) << n << " " << m;
      EXPECT_NEAR(model->output_wave[m].im, 0.0, tolerance) << n << " " << m;
    }
  }
}

TEST(SpectralTransform, DisconnectedOutputNodeMakesEveryValueNaN) {
  // Node 3 hangs on ground only: A is NaN at every line.
  const std::vector<Part> parts = {{'R', 1000, 1, 2}, {'C', 1e-6, 2, 0}, {'R', 10, 3, 0}};
  for (int n : {1, 5, 8}) {
    auto direct = Circuit(parts, 3);
    SetSamples(*direct, std::vector<double>(n, 0.5));
    auto fast = Circuit(parts, 3);
    SetSamples(*fast, std::vector<double>(n, 0.5));
    RunDirect(*direct);
    RunSpectralTransform(*fast, MakeLiteralAttenuationBatch(*fast));
    for (const CircuitModel* model : {direct.get(), fast.get()}) {
      for (int m = 0; m < n; ++m) {
        EXPECT_TRUE(std::isnan(model->output_wave[m].re)) << n << " " << m;
        EXPECT_TRUE(std::isnan(model->output_wave[m].im)) << n << " " << m;
      }
    }
  }
}

// Output at ground with +1 kOhm to the source and -1 kOhm to node 2: the
// stamped ground row gives Y[0][0] = 0, Y[0][1] = -1e-3, so A = 0 exactly.
const std::vector<Part> kZeroAttenuation = {{'R', 1000, 0, 1}, {'R', -1000, 0, 2}};

TEST(SpectralTransform, ZeroAttenuationClearsTheLineInsteadOfMakingItInfinite) {
  auto model = Circuit(kZeroAttenuation, GROUND_NODE);
  ASSERT_EQ(ComputeAttenuation(*model, 1000).re, 0.0);
  SetSamples(*model, {1, -2, 3, 4, 0.5, 6});
  RunDirect(*model);
  for (int m = 0; m < 6; ++m) {
    EXPECT_EQ(model->output_wave[m].re, 0.0) << m;
    EXPECT_EQ(model->output_wave[m].im, 0.0) << m;
  }
}

// An odd count has no line at half the sampling rate: lines 1..M of
// N = 2M + 1 are weighted and mirror onto lines N - 1..M + 1, so a real
// network still gives a real output.
TEST(SpectralTransform, DividerHalvesTheInputForOddAndEvenN) {
  std::mt19937_64 random(13);
  for (int n : {1, 2, 3, 5, 7, 8, 63, 64, 1001}) {
    const std::vector<double> samples = RandomSamples(n, 3.0, random);
    auto direct = Circuit(kDivider, 2);
    auto fast = Circuit(kDivider, 2);
    SetSamples(*direct, samples);
    SetSamples(*fast, samples);
    RunDirect(*direct);
    RunSpectralTransform(*fast, MakeLiteralAttenuationBatch(*fast));
    const double tolerance = RoundTripTolerance(n, 3.0);
    for (const CircuitModel* model : {direct.get(), fast.get()}) {
      for (int m = 0; m < n; ++m) {
        EXPECT_NEAR(model->output_wave[m].re, samples[m] / 2, tolerance) << n << " " << m;
        EXPECT_NEAR(model->output_wave[m].im, 0.0, tolerance) << n << " " << m;
      }
    }
  }
  // The smallest odd record: 1, 0, -1 becomes 0.5, 0, -0.5.
  auto model = Circuit(kDivider, 2);
  SetSamples(*model, {1, 0, -1});
  RunSpectralTransform(*model, MakeLiteralAttenuationBatch(*model));
  const double expected[] = {0.5, 0.0, -0.5};
  for (int m = 0; m < 3; ++m) {
    EXPECT_NEAR(model->output_wave[m].re, expected[m], RoundTripTolerance(3, 1.0)) << m;
    EXPECT_NEAR(model->output_wave[m].im, 0.0, RoundTripTolerance(3, 1.0)) << m;
  }
}

// Odd N through a network whose gain and phase move across the lines: the
// product path against the direct sums of the spectrum mirrored by hand.
TEST(SpectralTransform, OddNGivesTheDirectSumsOfTheMirroredSpectrum) {
  std::mt19937_64 random(3);
  for (int n : {3, 7, 9, 101, 999}) {
    const std::vector<double> samples = RandomSamples(n, 1.0, random);
    auto reference = Circuit(kLcLowPass, 3, 20.0);
    SetSamples(*reference, samples);
    ForwardDftDirect(*reference);
    ShapeSpectrum(*reference, MakeLiteralAttenuationBatch(*reference));
    for (int j = 1; j <= n / 2; ++j) {
      reference->spectrum[n - j] = {reference->spectrum[j].re, -reference->spectrum[j].im};
    }
    InverseDftDirect(*reference);

    auto fast = Circuit(kLcLowPass, 3, 20.0);
    SetSamples(*fast, samples);
    RunSpectralTransform(*fast, MakeLiteralAttenuationBatch(*fast));
    double largest = 0.0;
    for (int m = 0; m < n; ++m) {
      EXPECT_LE(Distance(fast->output_wave[m], reference->output_wave[m]), 1e-9) << n << " " << m;
      EXPECT_LE(std::fabs(fast->output_wave[m].im), RoundTripTolerance(n, 1.0)) << n << " " << m;
      largest = std::max(largest, std::fabs(fast->output_wave[m].re));
    }
    EXPECT_GT(largest, 0.01) << n;  // the network passes a visible share of the input
  }
}

// The mirror as it was written for even counts, kept to hold the present
// one to it bit for bit.
void EvenMirrorAsBefore(CircuitModel& model) {
  const int n_count = model.sample_count;
  for (int j = 1; j <= n_count / 2 - 1; ++j) {
    const Complex line = model.spectrum[j];
    model.spectrum[n_count - j] = {line.re, -line.im};
  }
}

TEST(SpectralTransform, MirrorOfAnEvenCountIsUnchangedBitForBit) {
  std::mt19937_64 random(17);
  std::uniform_real_distribution<double> value(-1e3, 1e3);
  for (int n : {2, 4, 6, 100, 4096, 99998, MAX_SAMPLES}) {
    auto before = NewCircuitModel();
    auto now = NewCircuitModel();
    before->sample_count = now->sample_count = n;
    for (int k = 0; k < n; ++k) now->spectrum[k] = before->spectrum[k] = {value(random), value(random)};
    EvenMirrorAsBefore(*before);
    MirrorSpectrum(*now);
    EXPECT_EQ(std::memcmp(before->spectrum.data(), now->spectrum.data(), n * sizeof(Complex)), 0)
        << n;
  }
}

// MirrorSpectrum on numbered lines: which lines change and into what.
struct MirrorCase {
  int n;
  std::vector<int> source_of;  // line k ends as conj(line source_of[k]), or -1: unchanged
};

TEST(SpectralTransform, MirrorWritesTheConjugatesOfLinesOneToHalfOfNMinusOne) {
  const MirrorCase cases[] = {
      {1, {-1}},
      {2, {-1, -1}},
      {3, {-1, -1, 1}},
      {4, {-1, -1, -1, 1}},
      {5, {-1, -1, -1, 2, 1}},
      {7, {-1, -1, -1, -1, 3, 2, 1}},
      {8, {-1, -1, -1, -1, -1, 3, 2, 1}},
  };
  for (const MirrorCase& c : cases) {
    auto model = NewCircuitModel();
    model->sample_count = c.n;
    for (int k = 0; k <= c.n; ++k) model->spectrum[k] = {k + 0.25, -10.0 * k - 0.5};
    MirrorSpectrum(*model);
    for (int k = 0; k <= c.n; ++k) {
      const int source = k < c.n ? c.source_of[k] : -1;
      const Complex expected = source < 0 ? Complex{k + 0.25, -10.0 * k - 0.5}
                                          : Complex{source + 0.25, 10.0 * source + 0.5};
      EXPECT_EQ(model->spectrum[k].re, expected.re) << "N " << c.n << " line " << k;
      EXPECT_EQ(model->spectrum[k].im, expected.im) << "N " << c.n << " line " << k;
    }
  }
}

TEST(SpectralTransform, ShapeAsksOnceForLinesZeroToHalfAtMultiplesOfTheLineSpacing) {
  for (int n : {1, 2, 5, 6}) {
    auto model = NewCircuitModel();
    model->sample_count = n;
    model->sampling_period = 12.5;  // us
    int calls = 0;
    std::vector<double> asked;
    const AttenuationBatch recorder = [&](std::span<const double> f, std::span<Complex> out) {
      ++calls;
      asked.assign(f.begin(), f.end());
      for (Complex& a : out) a = {1, 0};
    };
    ShapeSpectrum(*model, recorder);
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(asked.size(), static_cast<std::size_t>(n / 2 + 1));
    const double df = 1.0 / ((12.5 * 1e-6) * n);
    for (int k = 0; k <= n / 2; ++k) EXPECT_EQ(asked[k], k * df) << n << " " << k;
  }
}

TEST(SpectralTransform, ShapeMultipliesByGainOverAAndOnlyTouchesTheLowerHalf) {
  auto model = NewCircuitModel();
  model->sample_count = 5;
  model->sampling_period = 1;
  model->gain_hosei = 20;  // G = 10
  for (int k = 0; k < 5; ++k) model->spectrum[k] = {1.0 + k, 2.0};
  const std::vector<Complex> attenuation = {
      {2, 0},       // a plain divisor
      {0, 1},       // a quarter turn: (2 + 2j) / j = 2 - 2j
      {1e-200, 0},  // |A|^2 underflows to 0: divisor 1e-50, line tiny, not inf
  };
  const AttenuationBatch fixed = [&](std::span<const double>, std::span<Complex> out) {
    std::copy(attenuation.begin(), attenuation.end(), out.begin());
  };
  ShapeSpectrum(*model, fixed);
  EXPECT_DOUBLE_EQ(model->spectrum[0].re, 5.0);
  EXPECT_DOUBLE_EQ(model->spectrum[0].im, 10.0);
  EXPECT_DOUBLE_EQ(model->spectrum[1].re, 20.0);
  EXPECT_DOUBLE_EQ(model->spectrum[1].im, -20.0);
  // (3 + 2j) 1e-200 / 1e-50
  EXPECT_DOUBLE_EQ(model->spectrum[2].re, 3e-150);
  EXPECT_DOUBLE_EQ(model->spectrum[2].im, 2e-150);
  EXPECT_EQ(model->spectrum[3].re, 4.0);  // lines above N/2 are left alone
  EXPECT_EQ(model->spectrum[4].re, 5.0);
}

TEST(SpectralTransform, ANaNAttenuationSpoilsOnlyItsOwnLine) {
  auto model = NewCircuitModel();
  model->sample_count = 4;
  model->sampling_period = 1;
  for (int k = 0; k < 4; ++k) model->spectrum[k] = {1.0, 1.0};
  const AttenuationBatch one_nan = [](std::span<const double>, std::span<Complex> out) {
    out[0] = {1, 0};
    out[1] = ComplexNaN();
    out[2] = {1, 0};
  };
  ShapeSpectrum(*model, one_nan);
  EXPECT_EQ(model->spectrum[0].re, 1.0);
  EXPECT_TRUE(std::isnan(model->spectrum[1].re) && std::isnan(model->spectrum[1].im));
  EXPECT_EQ(model->spectrum[2].re, 1.0);
}

}  // namespace
}  // namespace kiv
