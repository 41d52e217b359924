// The FFTW path of the waveform transform against the direct sums.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "analysis/complex_arith.h"
#include "analysis/nodal_solver.h"
#include "analysis/spectral_transform.h"
#include "spectral_test_support.h"
#include "model/new_circuit_model.h"

namespace kiv {
namespace {

using spectral_test::Distance;
using spectral_test::kDivider;
using spectral_test::kIdentity;
using spectral_test::kLcLowPass;
using spectral_test::kRcLowPass;
using spectral_test::LoadCircuit;
using spectral_test::OutputWave;
using spectral_test::Part;
using spectral_test::RandomSamples;
using spectral_test::SetSamples;

// The product path may differ from the direct sums by 1e-9 of the largest
// input (or of 1) in any output value.
constexpr double OUTPUT_TOLERANCE = 1e-9;
// A line of the forward transform is a sum of N terms; the product path
// reproduces the program's kernel, not the exact 2 pi / N one, so it agrees
// with the direct sums to their own rounding, well below 1e-13 N |x|. The
// exact kernel alone is off by about 1e-10 N |x| for N in the thousands.
constexpr double SPECTRUM_TOLERANCE_PER_SAMPLE = 1e-13;

struct Network {
  const char* name;
  std::vector<Part> parts;
  int output_node;
  double sampling_period_us;
  double gain_hosei;
};

const Network kLc{"LC low-pass", kLcLowPass, 3, 10.0, 0.0};
const Network kRc{"RC low-pass", kRcLowPass, 2, 100.0, 6.0};
const Network kUnit{"identity", kIdentity, 2, 10.0, 0.0};

// Two models, one per path, reused across sizes (each holds 20 MB).
class SpectralTransformFft : public ::testing::Test {
 protected:
  // Runs both paths on the same random input and compares the spectra after
  // the forward transform and the output waves after the whole transform.
  void ExpectPathsAgree(const Network& network, int n) {
    const double amplitude = std::uniform_real_distribution<double>(0.5, 20.0)(random_);
    const std::vector<double> samples = RandomSamples(n, amplitude, random_);
    double largest = 1.0;
    for (double x : samples) largest = std::max(largest, std::fabs(x));
    for (CircuitModel* model : {direct_.get(), fast_.get()}) {
      LoadCircuit(*model, network.parts, network.output_node, network.sampling_period_us);
      model->gain_hosei = network.gain_hosei;
      SetSamples(*model, samples);
    }

    ForwardDftDirect(*direct_);
    ForwardDft(*fast_);
    double spectrum_error = 0.0;
    for (int k = 0; k < n; ++k) {
      spectrum_error = std::max(spectrum_error, Distance(direct_->spectrum[k], fast_->spectrum[k]));
    }
    EXPECT_LE(spectrum_error, SPECTRUM_TOLERANCE_PER_SAMPLE * n * largest)
        << network.name << ", N = " << n;

    ShapeSpectrum(*direct_, MakeLiteralAttenuationBatch(*direct_));
    ShapeSpectrum(*fast_, MakeLiteralAttenuationBatch(*fast_));
    MirrorSpectrum(*direct_);
    MirrorSpectrum(*fast_);
    InverseDftDirect(*direct_);
    InverseDft(*fast_);
    double output_error = 0.0;
    for (int m = 0; m < n; ++m) {
      output_error =
          std::max(output_error, Distance(direct_->output_wave[m], fast_->output_wave[m]));
    }
    EXPECT_LE(output_error, OUTPUT_TOLERANCE * largest) << network.name << ", N = " << n;
  }

  std::mt19937_64 random_{1};
  CircuitModelPtr direct_ = NewCircuitModel();
  CircuitModelPtr fast_ = NewCircuitModel();
};

TEST_F(SpectralTransformFft, AgreesWithTheDirectSumsForEverySmallN) {
  for (int n = 1; n <= 64; ++n) {
    ExpectPathsAgree(kLc, n);
    ExpectPathsAgree(kRc, n);
    ExpectPathsAgree(kUnit, n);
  }
}

TEST_F(SpectralTransformFft, AgreesWithTheDirectSumsForPrimesPowersOfTwoAndRandomSizes) {
  for (int n : {67, 251, 1021, 4093}) ExpectPathsAgree(kLc, n);
  for (int n : {128, 512, 1024, 4096}) ExpectPathsAgree(kUnit, n);
  std::uniform_int_distribution<int> size(65, 2500);
  for (int i = 0; i < 3; ++i) ExpectPathsAgree(i % 2 ? kRc : kLc, size(random_));
}

// Inputs near the ends of the double range: wherever the direct sums are
// finite, the product path is finite too and agrees to the usual tolerance.
// (The cases keep N max|x| and the divider's 2 X below the double range, so
// that the direct sums themselves stay finite.)
TEST_F(SpectralTransformFft, FiniteWhereverTheDirectSumsAreAtTheEndsOfTheRange) {
  struct Case {
    const char* name;
    std::vector<double> samples;
  };
  std::vector<Case> cases = {
      {"3e307 at the last of 8 samples", {0, 0, 0, 0, 0, 0, 0, 3e307}},
      {"4e307 first and last", {4e307, 0, 0, -4e307}},
      {"alternating 2e307", {2e307, -2e307, 2e307, -2e307}},
      {"huge among ordinary", {1, -2, 4e306, 0.5, -3e306, 7}},
      {"subnormal", {5e-324, -1e-310, 0, 2.5e-320, 1e-308}},
      {"tiny", {1e-300, -3e-301, 2e-299, 0}},
  };
  std::mt19937_64 random(29);
  for (double amplitude : {1e300, 2e304, 1e-290}) {
    cases.push_back({"random", RandomSamples(97, amplitude, random)});
  }
  for (const Case& c : cases) {
    const int n = static_cast<int>(c.samples.size());
    double largest = 1.0;
    for (double x : c.samples) largest = std::max(largest, std::fabs(x));
    for (CircuitModel* model : {direct_.get(), fast_.get()}) {
      LoadCircuit(*model, kDivider, 2);
      SetSamples(*model, c.samples);
    }
    spectral_test::RunDirect(*direct_);
    RunSpectralTransform(*fast_, MakeLiteralAttenuationBatch(*fast_));
    int finite = 0;
    for (int m = 0; m < n; ++m) {
      const Complex d = direct_->output_wave[m];
      const Complex f = fast_->output_wave[m];
      if (!IsFinite(d)) continue;
      ++finite;
      ASSERT_TRUE(IsFinite(f)) << c.name << ", sample " << m << ": " << f.re << " " << f.im;
      EXPECT_LE(std::fabs(f.re - d.re), OUTPUT_TOLERANCE * largest) << c.name << " " << m;
      EXPECT_LE(std::fabs(f.im - d.im), OUTPUT_TOLERANCE * largest) << c.name << " " << m;
    }
    EXPECT_EQ(finite, n) << c.name << ": the direct sums themselves overflowed";
  }
  LoadCircuit(*fast_, kDivider, 2);
  SetSamples(*fast_, {0, 0, 0, 0, 0, 0, 0, 3e307});
  RunSpectralTransform(*fast_, MakeLiteralAttenuationBatch(*fast_));
  EXPECT_NEAR(fast_->output_wave[7].re, 1.5e307, 1e-9 * 3e307);
}

// Scaling by a power of two changes no rounding: an input lifted far above
// the threshold, where the product path scales it down inside, gives the
// ordinary input's spectrum times the same power of two, bit for bit.
TEST_F(SpectralTransformFft, InternalScalingKeepsEveryBit) {
  const int n = 1000;
  const std::vector<double> samples = RandomSamples(n, 1.0, random_);
  const double lift = std::ldexp(1.0, 1000);
  fast_->sample_count = direct_->sample_count = n;
  for (int i = 0; i < n; ++i) {
    fast_->samples[i] = samples[i];
    direct_->samples[i] = samples[i] * lift;
  }
  ForwardDft(*fast_);
  ForwardDft(*direct_);
  for (int k = 0; k < n; ++k) {
    ASSERT_EQ(direct_->spectrum[k].re, fast_->spectrum[k].re * lift) << k;
    ASSERT_EQ(direct_->spectrum[k].im, fast_->spectrum[k].im * lift) << k;
  }
  InverseDft(*fast_);
  InverseDft(*direct_);
  for (int m = 0; m < n; ++m) {
    ASSERT_EQ(direct_->output_wave[m].re, fast_->output_wave[m].re * lift) << m;
    ASSERT_EQ(direct_->output_wave[m].im, fast_->output_wave[m].im * lift) << m;
  }
}

TEST_F(SpectralTransformFft, ForwardFollowsTheProgramsKernelUpToTheLargestN) {
  for (int n : {MAX_SAMPLES, 99991, 65536}) {
    CircuitModel* model = fast_.get();
    model->sample_count = n;
    const double w = TWO_PI / n;
    for (int n0 : {1, n / 3, n - 1}) {
      std::fill(model->samples.begin(), model->samples.begin() + n, 0.0);
      model->samples[n0] = 1.0;
      ForwardDft(*model);
      double error = 0.0;
      for (int k = 0; k < n; ++k) {
        const double t = static_cast<double>(n0) * (k * w);
        error = std::max(error, Distance(model->spectrum[k], {std::cos(t), -std::sin(t)}));
      }
      EXPECT_LE(error, OUTPUT_TOLERANCE) << "N = " << n << ", impulse at " << n0;
    }
  }
}

// Likewise one nonzero line X[k0] = 1: y[m] = (cos t + j sin t) / N with
// t = (k0 w) m.
TEST_F(SpectralTransformFft, InverseFollowsTheProgramsKernelUpToTheLargestN) {
  for (int n : {MAX_SAMPLES, 99991, 65536}) {
    CircuitModel* model = fast_.get();
    model->sample_count = n;
    const double w = TWO_PI / n;
    for (int k0 : {1, n / 2, n - 1}) {
      std::fill(model->spectrum.begin(), model->spectrum.begin() + n, Complex{0.0, 0.0});
      model->spectrum[k0] = {1.0, 0.0};
      InverseDft(*model);
      double error = 0.0;
      for (int m = 0; m < n; ++m) {
        const double t = (k0 * w) * m;
        error =
            std::max(error, Distance(model->output_wave[m], {std::cos(t) / n, std::sin(t) / n}));
      }
      EXPECT_LE(error, OUTPUT_TOLERANCE / n) << "N = " << n << ", line " << k0;
    }
  }
}

TEST_F(SpectralTransformFft, TransformsOnSeveralThreadsGiveTheSingleThreadResults) {
  // Unguarded FFTW planning from several threads corrupts the planner.
  std::vector<CircuitModelPtr> models;
  models.push_back(std::move(direct_));
  models.push_back(std::move(fast_));
  models.push_back(NewCircuitModel());
  const int sizes[] = {4093, 4096, 12345};
  std::vector<std::vector<Complex>> expected;
  for (std::size_t i = 0; i < models.size(); ++i) {
    LoadCircuit(*models[i], kLcLowPass, 3);
    SetSamples(*models[i], RandomSamples(sizes[i], 1.0, random_));
    RunSpectralTransform(*models[i], MakeLiteralAttenuationBatch(*models[i]));
    expected.push_back(OutputWave(*models[i]));
  }
  for (int round = 0; round < 3; ++round) {
    std::vector<std::thread> threads;
    for (auto& model : models) {
      CircuitModel& m = *model;
      threads.emplace_back([&m] { RunSpectralTransform(m, MakeLiteralAttenuationBatch(m)); });
    }
    for (std::thread& thread : threads) thread.join();
    for (std::size_t i = 0; i < models.size(); ++i) {
      const std::vector<Complex> actual = OutputWave(*models[i]);
      for (int m = 0; m < sizes[i]; ++m) {
        ASSERT_EQ(actual[m].re, expected[i][m].re) << sizes[i] << " " << m;
        ASSERT_EQ(actual[m].im, expected[i][m].im) << sizes[i] << " " << m;
      }
    }
  }
}

}  // namespace
}  // namespace kiv
