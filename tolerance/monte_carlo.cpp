#include "tolerance/monte_carlo.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

#include "analysis/attenuation_level.h"
#include "analysis/complex_arith.h"
#include "analysis/helper_thread.h"
#include "analysis/lane_elimination.h"
#include "analysis/nodal_solver.h"
#include "analysis/sparse_structure.h"
#include "tolerance/order_statistics.h"
#include "tolerance/run_draws.h"

namespace kiv {
namespace {

// z of the two-sided 95 % interval: the 0.975 quantile of the standard normal.
constexpr double kWilsonZ = 1.959963984540054;

int ThreadsFor(int requested, long long work_items) {
  long long count = requested;
  if (count < 1) count = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<int>(std::clamp(count, 1LL, std::max(work_items, 1LL)));
}

// Calls work(worker index) on `threads` threads, the calling thread being
// worker 0; the first exception any of them throws is thrown here once all
// have stopped, after stop() has told the others to give up. A thread that
// cannot be started leaves its share to the others (the work is handed out
// by a shared counter, so the bits do not change).
void OnThreads(int threads, const std::function<void(int)>& work,
               const std::function<void()>& stop) {
  std::mutex failure_mutex;
  std::exception_ptr failure;
  const auto guarded = [&](int worker) {
    try {
      work(worker);
    } catch (...) {
      stop();
      const std::lock_guard<std::mutex> lock(failure_mutex);
      if (!failure) failure = std::current_exception();
    }
  };
  std::vector<HelperThread> helpers;
  for (int t = 1; t < threads; ++t) {
    try {
      helpers.emplace_back([&guarded, t] { guarded(t); });
    } catch (const std::system_error&) {
      break;
    }
  }
  guarded(0);
  for (HelperThread& helper : helpers) helper.join();
  if (failure) std::rethrow_exception(failure);
}

// A value of every run at every point, one block of memory. Fresh 4 KB pages cost a
// fault each on first touch, more than writing them (8 MB for 1000 runs of
// 1001 points); huge pages, where the system gives them on request, take
// 512 times fewer faults.
class RunTable {
 public:
  explicit RunTable(std::size_t count) : bytes_(count * sizeof(double) + kHugePage) {
    void* block = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) throw std::bad_alloc();
    block_ = block;
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t aligned = (address + kHugePage - 1) / kHugePage * kHugePage;
    data_ = reinterpret_cast<double*>(aligned);
    madvise(data_, bytes_ - (aligned - address), MADV_HUGEPAGE);  // only advice: may be refused
  }
  ~RunTable() { munmap(block_, bytes_); }
  RunTable(const RunTable&) = delete;
  RunTable& operator=(const RunTable&) = delete;
  double& operator[](std::size_t i) { return data_[i]; }

 private:
  static constexpr std::size_t kHugePage = std::size_t{2} << 20;
  std::size_t bytes_;
  void* block_ = nullptr;
  double* data_ = nullptr;
};

// The nearest rank of p % among n: ceil(p * n / 100), at least 1; 1-based.
long long NearestRank(int percent, long long n) {
  return std::max(1LL, (static_cast<long long>(percent) * n + 99) / 100);
}

// Envelope of one frequency's levels (reordered in place).
void Envelope(double* levels, int count, MonteCarloResult& r, std::size_t point) {
  double* const end =
      std::partition(levels, levels + count, [](double v) { return !std::isnan(v); });
  const long long n = end - levels;
  if (n == 0) {
    r.min_db[point] = r.p05_db[point] = r.p50_db[point] = r.p95_db[point] = r.max_db[point] = NAN;
    return;
  }
  const std::array<long long, 5> ranks = {0, NearestRank(5, n) - 1, NearestRank(50, n) - 1,
                                          NearestRank(95, n) - 1, n - 1};
  std::array<double, 5> found;
  SelectRanks({levels, static_cast<std::size_t>(n)}, ranks, found);
  r.min_db[point] = found[0];
  r.p05_db[point] = found[1];
  r.p50_db[point] = found[2];
  r.p95_db[point] = found[3];
  r.max_db[point] = found[4];
}

// The same from the magnitudes |A| of one frequency, where the gain is
// finite: a level never falls as the magnitude grows, and is NaN only where
// the magnitude is, so the k-th smallest level is the level of the k-th
// smallest magnitude, and only five logarithms are taken.
void EnvelopeOfMagnitudes(double* magnitudes, int count, double gain_hosei, MonteCarloResult& r,
                          std::size_t point) {
  Envelope(magnitudes, count, r, point);
  for (std::vector<double>* column : {&r.min_db, &r.p05_db, &r.p50_db, &r.p95_db, &r.max_db}) {
    (*column)[point] = LevelOfMagnitude((*column)[point], gain_hosei);
  }
}

}  // namespace

std::vector<double> RunValues(const CircuitModel& model, const MonteCarloSettings& settings,
                              int run) {
  std::vector<double> values(model.element_value.begin(),
                             model.element_value.begin() + model.element_count);
  if (run == 0) return values;
  for (int e = 0; e < model.element_count; ++e) {
    const double tol = ToleranceOf(settings.tolerances, model, e);
    if (tol == 0.0) continue;
    ElementDraws draws(settings.seed, static_cast<std::uint64_t>(run),
                       static_cast<std::uint64_t>(e));
    const double spread = settings.distribution == ToleranceDistribution::kUniform
                              ? draws.Uniform()
                              : draws.TruncatedNormal() / 3.0;
    values[e] *= 1.0 + tol * spread;
  }
  return values;
}

MonteCarloResult RunMonteCarlo(const CircuitModel& model, std::span<const double> sweep,
                               std::span<const LevelLimit> limits,
                               const MonteCarloSettings& settings, const ProgressFn& progress,
                               const CancelToken* cancel) {
  ThrowIfCancelled(cancel);
  const int runs = std::max(settings.runs, 1);
  const JudgedPoints judged = JudgedPointsOf(sweep, limits);
  const std::size_t points = sweep.size();
  const std::size_t solved = judged.frequencies.size();
  const int limit_count = static_cast<int>(limits.size());

  MonteCarloResult r;
  r.frequencies.assign(sweep.begin(), sweep.end());
  r.runs = runs;
  // magnitudes[run * points + point], |A| of each run, written by the run's
  // thread (left uninitialised: the first touch of a page is the writer's
  // own), then read a few points at a time across the runs for the
  // percentiles. Levels are taken only of the runs' percentiles and of
  // magnitudes near a limit: the logarithms of every run cost more than
  // their solves.
  RunTable magnitudes(points * static_cast<std::size_t>(runs));
  const bool finite_gain = std::isfinite(model.gain_hosei);
  const MagnitudeJudge judge(judged, model.gain_hosei);
  std::vector<unsigned char> missed(static_cast<std::size_t>(runs) * limits.size());
  std::vector<unsigned char> has_nan(runs);

  // Without a structure (an unknown kind, unusable nodes) every level is NaN,
  // as the literal solver gives.
  const bool solvable = !FindUnknownElementKind(model) && HasUsableNodes(model);
  std::optional<SparseStructure> shared;
  if (solvable) shared.emplace(AnalyseStructureByElement(model, cancel));

  std::atomic<int> next_run{0};
  std::atomic<int> done{0};
  const int threads = ThreadsFor(settings.threads, runs);
  OnThreads(
      threads,
      [&](int worker) {
        // Each thread writes its own copy's values; the pattern is the same.
        std::optional<SparseStructure> own;
        std::optional<LaneElimination> lanes;
        if (solvable) {
          own.emplace(*shared);
          lanes.emplace(*own);
          lanes->WatchCancel(cancel);
        }
        std::vector<Complex> out(solved);
        std::vector<double> run_magnitudes(solved);
        for (;;) {
          ThrowIfCancelled(cancel);
          const int run = next_run.fetch_add(1);
          if (run >= runs) break;
          if (solvable) {
            own->part_value = RunValues(model, settings, run);
            lanes->Solve(judged.frequencies, out);
          } else {
            std::fill(out.begin(), out.end(), ComplexNaN());
          }
          bool nan = false;
          for (std::size_t i = 0; i < solved; ++i) {
            run_magnitudes[i] = Magnitude(out[i]);
            nan = nan || std::isnan(run_magnitudes[i]);
          }
          if (!finite_gain) {  // a level may be NaN where its magnitude is not
            nan = false;
            for (const double m : run_magnitudes) {
              nan = nan || std::isnan(LevelOfMagnitude(m, model.gain_hosei));
            }
          }
          std::copy_n(run_magnitudes.begin(), points,
                      &magnitudes[static_cast<std::size_t>(run) * points]);
          has_nan[run] = nan;
          for (int l = 0; l < limit_count; ++l) {
            missed[static_cast<std::size_t>(run) * limit_count + l] =
                !judge.Meets(l, run_magnitudes);
          }
          const int finished = done.fetch_add(1) + 1;
          if (worker == 0 && progress) progress(finished, runs);
        }
      },
      [&] { next_run.store(runs); });
  if (progress) progress(runs, runs);

  r.nominal_db.resize(points);
  for (std::size_t i = 0; i < points; ++i) {
    r.nominal_db[i] = LevelOfMagnitude(magnitudes[i], model.gain_hosei);
  }
  r.min_db.resize(points);
  r.p05_db.resize(points);
  r.p50_db.resize(points);
  r.p95_db.resize(points);
  r.max_db.resize(points);
  // A few neighbouring points at a time: one cache line of each run's magnitudes.
  std::atomic<std::size_t> next_point{0};
  constexpr std::size_t kPointsPerTake = 8;
  OnThreads(
      ThreadsFor(settings.threads, static_cast<long long>(points / kPointsPerTake + 1)),
      [&](int) {
        std::vector<double> columns(kPointsPerTake * static_cast<std::size_t>(runs));
        for (;;) {
          ThrowIfCancelled(cancel);
          const std::size_t begin = next_point.fetch_add(kPointsPerTake);
          if (begin >= points) break;
          const std::size_t width = std::min(points, begin + kPointsPerTake) - begin;
          for (int run = 0; run < runs; ++run) {
            const double* from = &magnitudes[static_cast<std::size_t>(run) * points + begin];
            for (std::size_t k = 0; k < width; ++k) columns[k * runs + run] = from[k];
          }
          for (std::size_t k = 0; k < width; ++k) {
            double* column = &columns[k * runs];
            if (finite_gain) {
              EnvelopeOfMagnitudes(column, runs, model.gain_hosei, r, begin + k);
            } else {
              for (int run = 0; run < runs; ++run) {
                column[run] = LevelOfMagnitude(column[run], model.gain_hosei);
              }
              Envelope(column, runs, r, begin + k);
            }
          }
        }
      },
      [&] { next_point.store(points); });

  r.limit_failures.assign(limits.size(), 0);
  for (int run = 0; run < runs; ++run) {
    bool passes = true;
    for (int l = 0; l < limit_count; ++l) {
      if (missed[static_cast<std::size_t>(run) * limit_count + l]) {
        ++r.limit_failures[l];
        passes = false;
      }
    }
    r.passing_runs += passes;
    if (run == 0) r.nominal_passes = passes;
    r.runs_with_nan += has_nan[run];
  }
  return r;
}

YieldInterval WilsonInterval(int successes, int trials) {
  YieldInterval y;
  if (trials <= 0) return {NAN, NAN, NAN};
  const double n = trials;
  const double p = successes / n;
  const double z2 = kWilsonZ * kWilsonZ;
  const double denominator = 1.0 + z2 / n;
  const double centre = (p + z2 / (2.0 * n)) / denominator;
  const double half = kWilsonZ / denominator * std::sqrt(p * (1.0 - p) / n + z2 / (4.0 * n * n));
  y.share = p;
  y.low = std::max(0.0, centre - half);
  y.high = std::min(1.0, centre + half);
  return y;
}

}  // namespace kiv
