// Stopping a sweep: a cancelled batch throws Cancelled, whichever thread
// sees the request first, and leaves the frequencies it had not reached
// unwritten.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "analysis/fast_solver.h"
#include "analysis/spectral_transform.h"
#include "model/new_circuit_model.h"
#include "test_circuit.h"

namespace kiv {
namespace {

// A star around node 2, numbered so that every row fills in: about leaves^2
// / 2 updates per frequency.
void PutStar(CircuitModel& model, int leaves) {
  std::vector<test::Part> parts = {{'R', 50, 1, 2}, {'C', 1e-9, 2, 0}};
  for (int leaf = 3; leaf < 3 + leaves; ++leaf) parts.push_back({'L', 1e-6 * leaf, 2, leaf});
  parts.push_back({'R', 75, 2 + leaves, 0});
  test::PutElements(model, parts, 2 + leaves);
}

constexpr double UNTOUCHED = 12345.0;

std::vector<double> Frequencies(int count) {
  std::vector<double> f(count);
  for (int i = 0; i < count; ++i) f[i] = 1e3 + 1e4 * i;
  return f;
}

TEST(SweepCancel, StopsBetweenChunksFromAnyNumberOfThreads) {
  const auto model = NewCircuitModel();
  PutStar(*model, 60);
  const std::vector<double> frequencies = Frequencies(4000);
  for (int threads : {1, 2, 3}) {
    SCOPED_TRACE(threads);
    CancelToken cancel;
    int reports = 0;
    // The first report comes after the caller's first chunk: cancel there.
    const ProgressFn progress = [&](long long, long long) {
      ++reports;
      cancel.Cancel();
    };
    std::vector<Complex> out(frequencies.size(), {UNTOUCHED, UNTOUCHED});
    EXPECT_THROW(MakeAttenuationBatch(*model, progress, threads, &cancel)(frequencies, out),
                 Cancelled);
    EXPECT_EQ(reports, 1);
    long long written = 0;
    for (const Complex& a : out) written += a.re != UNTOUCHED;
    EXPECT_GT(written, 0);
    EXPECT_LT(written, static_cast<long long>(frequencies.size()) / 2) << "it went on";
  }
}

TEST(SweepCancel, StopsInsideAFrequencyFromAnotherThread) {
  // A group of frequencies here takes most of a second (more under the
  // sanitizers), so a request made a moment after the start arrives in the
  // middle of the first group's elimination: nothing may be finished after
  // it. (Between groups alone, the first group would be finished.)
  const auto model = NewCircuitModel();
  PutStar(*model, 900);
  const std::vector<double> frequencies = Frequencies(8);
  for (int threads : {1, 2}) {
    SCOPED_TRACE(threads);
    CancelToken cancel;
    const PreparedSweep sweep(*model, &cancel);
    std::vector<Complex> out(frequencies.size(), {UNTOUCHED, UNTOUCHED});
    std::atomic<bool> started{false};
    std::thread canceller([&] {
      while (!started) std::this_thread::yield();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      cancel.Cancel();
    });
    EXPECT_THROW(
        {
          started = true;
          sweep.Run(frequencies, out, {}, threads);
        },
        Cancelled);
    canceller.join();
    for (const Complex& a : out) EXPECT_EQ(a.re, UNTOUCHED) << "a frequency was finished";
  }
}

TEST(SweepCancel, ARequestMadeBeforeStopsTheAnalysisAndEveryBatch) {
  const auto model = NewCircuitModel();
  PutStar(*model, 10);
  CancelToken cancel;
  cancel.Cancel();
  EXPECT_THROW(PreparedSweep(*model, &cancel), Cancelled);
  std::vector<Complex> out(3);
  EXPECT_THROW(MakeAttenuationBatch(*model, {}, 1, &cancel)(Frequencies(3), out), Cancelled);

  // The waveform transform passes it on before writing its output.
  model->sample_count = 64;
  model->sampling_period = 1.0;
  for (int n = 0; n < 64; ++n) model->samples[n] = n % 8 < 4 ? 1.0 : -1.0;
  model->output_wave[0] = {UNTOUCHED, UNTOUCHED};
  EXPECT_THROW(RunSpectralTransform(*model, MakeAttenuationBatch(*model, {}, 1, &cancel)),
               Cancelled);
  EXPECT_EQ(model->output_wave[0].re, UNTOUCHED);
}

}  // namespace
}  // namespace kiv
