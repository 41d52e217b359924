#include "analysis/fast_solver.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "analysis/complex_arith.h"
#include "analysis/lane_elimination.h"
#include "analysis/nodal_solver.h"
#include "analysis/sparse_structure.h"

namespace kiv {
namespace {

// The sweep is handed out in chunks of about 1 % so that threads finish
// together and the calling thread can report progress between its chunks;
// a chunk is a whole number of lane groups.
constexpr long long kChunksPerSweep = 100;
constexpr long long kLanes = LaneElimination::kLanes;

long long ChunkSize(long long total) {
  const long long groups = (total / kChunksPerSweep + kLanes - 1) / kLanes;
  return std::max(1LL, groups) * kLanes;
}

// What one thread needs: its frequencies' values. The structure (pattern and
// block layout) is one for all threads.
struct Worker {
  explicit Worker(const SparseStructure& structure) : lanes(structure) {}
  LaneElimination lanes;
};

// requested < 1 means one thread per core; never more threads than chunks.
int ThreadCount(int requested, long long chunks) {
  long long count = requested;
  if (count < 1) count = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<int>(std::clamp(count, 1LL, std::max(chunks, 1LL)));
}

class Sweep {
 public:
  Sweep(const SparseStructure& structure, std::span<const double> frequencies,
        std::span<Complex> out, const ProgressFn& progress)
      : structure_(structure),
        frequencies_(frequencies),
        out_(out),
        progress_(progress),
        total_(static_cast<long long>(frequencies.size())),
        chunk_(ChunkSize(total_)) {}

  void Run(int requested_threads) {
    const int threads = ThreadCount(requested_threads, (total_ + chunk_ - 1) / chunk_);
    // Every workspace is made here, so that a failed allocation surfaces in
    // the caller before any thread starts.
    std::vector<std::unique_ptr<Worker>> workers;
    for (int t = 0; t < threads; ++t) workers.push_back(std::make_unique<Worker>(structure_));
    std::vector<std::thread> helpers;
    for (int t = 1; t < threads; ++t) {
      try {
        helpers.emplace_back([this, &worker = *workers[t]] { Work(worker, false); });
      } catch (const std::system_error&) {
        break;  // no more threads to be had: those running share the work
      }
    }
    Work(*workers[0], true);
    for (std::thread& helper : helpers) helper.join();
    if (failure_) std::rethrow_exception(failure_);
    if (progress_) progress_(total_, total_);  // a helper may have finished the last chunk
  }

 private:
  // Takes chunks until none is left. Only the calling thread reports.
  void Work(Worker& worker, bool reports) {
    try {
      for (;;) {
        const long long begin = next_.fetch_add(chunk_);
        if (begin >= total_) break;
        const long long end = std::min(begin + chunk_, total_);
        worker.lanes.Solve(frequencies_.subspan(begin, end - begin),
                           out_.subspan(begin, end - begin));
        const long long done = done_.fetch_add(end - begin) + (end - begin);
        if (reports && progress_) progress_(done, total_);
      }
    } catch (...) {
      next_.store(total_);  // the others stop at their next chunk
      const std::lock_guard<std::mutex> lock(failure_mutex_);
      if (!failure_) failure_ = std::current_exception();
    }
  }

  const SparseStructure& structure_;
  std::span<const double> frequencies_;
  std::span<Complex> out_;
  const ProgressFn& progress_;
  const long long total_;
  const long long chunk_;
  std::atomic<long long> next_{0};  // first frequency of the next chunk to hand out
  std::atomic<long long> done_{0};  // frequencies finished
  std::mutex failure_mutex_;
  std::exception_ptr failure_;
};

}  // namespace

AttenuationBatch MakeAttenuationBatch(const CircuitModel& model, ProgressFn progress, int threads) {
  return [&model, progress = std::move(progress), threads](std::span<const double> frequencies,
                                                           std::span<Complex> out) {
    frequencies = frequencies.first(std::min(frequencies.size(), out.size()));
    if (frequencies.empty()) return;
    // The literal solver gives NaN for a table it cannot stamp or index with.
    if (FindUnknownElementKind(model) || !HasUsableNodes(model)) {
      std::fill_n(out.begin(), frequencies.size(), ComplexNaN());
      return;
    }
    const SparseStructure structure = AnalyseStructure(model);
    Sweep(structure, frequencies, out, progress).Run(threads);
  };
}

}  // namespace kiv
