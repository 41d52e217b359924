// Stopping a sweep: a cancelled batch throws Cancelled, whichever thread
// sees the request first, and leaves the frequencies it had not reached
// unwritten.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "analysis/fast_solver.h"
#include "analysis/frequency_response.h"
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

// Cancels from a thread of its own when a computation's progress asks it
// to, and lets that computation go on only once the request is made: the
// request arrives while the computation is in the phase that asked, with
// its other threads running.
class Canceller {
 public:
  Canceller()
      : thread_([this] {
          while (!asked_) std::this_thread::yield();
          token.Cancel();
          made_ = true;
        }) {}
  ~Canceller() {
    asked_ = true;
    thread_.join();
  }
  void CancelNow() {
    asked_ = true;
    while (!made_) std::this_thread::yield();
  }
  CancelToken token;

 private:
  std::atomic<bool> asked_{false};
  std::atomic<bool> made_{false};
  std::thread thread_;
};

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(ResponseCancel, EachPartStopsWhenCancelledFromAnotherThread) {
  // The sweep reports its solves as 1..count, the delays as count+1..2 count.
  const auto model = NewCircuitModel();
  PutStar(*model, 60);
  const std::vector<double> frequencies = Frequencies(3000);
  const long long count = static_cast<long long>(frequencies.size());
  const std::vector<ResponsePoint> sweep = ComputeFrequencyResponse(*model, frequencies);
  const struct {
    const char* part;
    bool in_delays;
  } cases[] = {{"attenuation sweep", false}, {"group delays", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.part);
    Canceller canceller;
    const ProgressFn progress = [&](long long done, long long) {
      if ((done > count) == c.in_delays) canceller.CancelNow();
    };
    EXPECT_THROW(ComputeFrequencyResponse(*model, frequencies, progress, &canceller.token),
                 Cancelled);
  }
  {
    SCOPED_TRACE("band edges");
    Canceller canceller;
    int steps = 0;
    const ProgressFn progress = [&](long long, long long) {
      ++steps;
      canceller.CancelNow();
    };
    EXPECT_THROW(FindBandEdges(*model, sweep, 3.0, &canceller.token, progress), Cancelled);
    EXPECT_EQ(steps, 1) << "the searches went on";
  }
}

TEST(ResponseCancel, AnUncancelledTokenChangesNoValue) {
  const auto model = NewCircuitModel();
  PutStar(*model, 40);
  const std::vector<double> frequencies = Frequencies(500);
  CancelToken cancel;
  const std::vector<ResponsePoint> plain = ComputeFrequencyResponse(*model, frequencies);
  long long last_step = 0, last_total = 0;
  const std::vector<ResponsePoint> watched =
      ComputeFrequencyResponse(*model, frequencies, {}, &cancel);
  ASSERT_EQ(plain.size(), watched.size());
  for (std::size_t i = 0; i < plain.size(); ++i) {
    EXPECT_TRUE(SameBits(plain[i].attenuation.re, watched[i].attenuation.re)) << i;
    EXPECT_TRUE(SameBits(plain[i].attenuation.im, watched[i].attenuation.im)) << i;
    EXPECT_TRUE(SameBits(plain[i].phase_deg, watched[i].phase_deg)) << i;
    EXPECT_TRUE(SameBits(plain[i].group_delay_s, watched[i].group_delay_s)) << i;
  }
  const BandEdges band = FindBandEdges(*model, plain);
  const BandEdges watched_band =
      FindBandEdges(*model, plain, 3.0, &cancel, [&](long long step, long long total) {
        EXPECT_GE(step, last_step);
        EXPECT_LE(step, total);
        last_step = step;
        last_total = total;
      });
  ASSERT_TRUE(band.found);
  EXPECT_TRUE(SameBits(band.minimum_hz, watched_band.minimum_hz));
  EXPECT_TRUE(SameBits(band.minimum_db, watched_band.minimum_db));
  EXPECT_EQ(band.edges_hz, watched_band.edges_hz);
  EXPECT_GT(last_step, 0);
  EXPECT_EQ(last_total, last_step) << "the last report ends the bar";
}

}  // namespace
}  // namespace kiv
