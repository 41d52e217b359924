#include "analysis/fast_solver.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "analysis/block_team.h"
#include "analysis/complex_arith.h"
#include "analysis/helper_thread.h"
#include "analysis/lane_elimination.h"
#include "analysis/nodal_solver.h"
#include "analysis/sparse_lu_slope.h"
#include "analysis/sparse_structure.h"
#include "analysis/sweep_cost.h"

namespace kiv {
namespace {

constexpr long long kLanes = LaneElimination::kLanes;

// Below this much work a second thread costs more than it saves: starting
// it and the first touch of its buffers take a few tenths of a millisecond,
// and the shared machine may not give it a core at once (measured: one
// thread is the quicker on a ladder of 100 rows, two on one of 200).
constexpr double kSecondsWorthASecondThread = 3.0e-3;
// The sweep is handed out in chunks, so that threads finish together and
// the calling thread reports progress between its chunks: about 1 % of the
// sweep, or less where each frequency is costly, so that reports come
// several times a second. A chunk is a whole number of lane groups.
constexpr long long kChunksPerSweep = 100;
constexpr double kSecondsPerChunk = 0.05;

long long ChunkSize(long long total, double seconds_per_frequency) {
  long long groups = (total / kChunksPerSweep + kLanes - 1) / kLanes;
  const double group_seconds = seconds_per_frequency * kLanes;
  if (group_seconds * static_cast<double>(groups) > kSecondsPerChunk) {
    groups = static_cast<long long>(kSecondsPerChunk / group_seconds);
  }
  return std::max(1LL, groups) * kLanes;
}

// requested < 1 means one thread per core, or only the calling thread for a
// small job; never more threads than chunks.
int ThreadCount(int requested, long long chunks, double predicted_seconds) {
  long long count = requested;
  if (count < 1) {
    count = predicted_seconds < kSecondsWorthASecondThread
                ? 1
                : std::max(1u, std::thread::hardware_concurrency());
  }
  return static_cast<int>(std::clamp(count, 1LL, std::max(chunks, 1LL)));
}

// The derivative solve on the elimination costs about as much again as
// the elimination, where there is no dense block to dwarf it.
constexpr double kSlopeCostFactor = 2.0;
// A team shares each dense block's tiles: waking it costs tens of
// microseconds a block, and a block of few tiles leaves a member waiting
// for the tile before its own most of the time. Only blocks of 10 ms or
// more (some 450 rows) are shared.
constexpr double kSecondsWorthSharingABlock = 10.0e-3;
// What each helper adds to a team, in cores: the members wait for the tile
// before their own near the end of each tile, and the last tile is
// finished by one member alone.
constexpr double kHelperWorth = 0.7;

// How a sweep uses its threads: each takes frequencies of its own, chunk
// by chunk, or all share each frequency's dense block as one team.
struct ThreadPlan {
  int threads = 1;
  long long chunk = kLanes;  // frequencies handed out at a time
  bool team = false;
  double seconds = 0.0;  // the wall time predicted
};

// The plan with the shortest predicted wall time. Frequencies go to the
// threads a lane group at a time, so a sweep of fewer groups than threads
// leaves threads idle. Where the block is most of the cost, smaller chunks
// give each thread its share (the lanes cost a whole group's time for a
// part of one, the block only its frequencies'); a team shares the blocks
// of fewer frequencies than threads. Threads on frequencies of their own
// never wait for each other, where a team member that loses its core while
// it holds a tile keeps the others waiting: so a team only where there are
// fewer frequencies than threads, or where an uneven split or the lanes
// make it the quicker.
ThreadPlan PlanThreads(int requested, long long frequencies, long long chunk,
                       double seconds_per_frequency, const SparseStructure& structure) {
  const long long chunks = (frequencies + chunk - 1) / chunk;
  const double one_core = seconds_per_frequency * static_cast<double>(frequencies);
  ThreadPlan plan{ThreadCount(requested, chunks, one_core), chunk, false, 0.0};
  plan.seconds = one_core / plan.threads;
  const long long updates = structure.updates.sparse + structure.updates.dense;
  const double block_share =
      updates > 0 ? static_cast<double>(structure.updates.dense) / static_cast<double>(updates)
                  : 0.0;
  const double block_seconds = seconds_per_frequency * block_share;
  const double lane_seconds = seconds_per_frequency - block_seconds;
  const int members = ThreadCount(requested, std::numeric_limits<int>::max(), one_core);
  if (members < 2) return plan;
  const long long rounds = (chunks + plan.threads - 1) / plan.threads;
  const double split =
      static_cast<double>(std::min(rounds * chunk, frequencies)) * seconds_per_frequency;
  const long long share = (frequencies + members - 1) / members;
  const double fine = static_cast<double>(share) * block_seconds +
                      static_cast<double>((share + kLanes - 1) / kLanes * kLanes) * lane_seconds;
  const double shared_block = block_seconds / (1 + kHelperWorth * (members - 1));
  const double team = static_cast<double>(frequencies) * (lane_seconds + shared_block);
  if (chunks < members && fine < split && fine <= team) {
    plan = {static_cast<int>(std::min<long long>(members, frequencies)), share, false, fine};
  } else if (team < split && block_seconds >= kSecondsWorthSharingABlock) {
    plan = {members, chunk, true, team};
  }
  return plan;
}

// What one thread needs: its frequencies' values. The structure (pattern and
// block layout) is one for all threads.
struct Worker {
  Worker(const SparseStructure& structure, const CancelToken* cancel)
      : structure(structure), lanes(structure) {
    lanes.WatchCancel(cancel);
  }

  // The frequencies of a chunk, with their slopes if asked: those the
  // elimination's own solve leaves go to a sparse LU, made at the first,
  // unless the attenuation itself is not finite. Then V(o) = 1 / A is below
  // the double range or the reduction gave NaN: the phase has no value,
  // and a quotient of V'(o) by such a V(o) would have no digits either.
  void Solve(std::span<const double> frequencies, std::span<Complex> out, std::span<Complex> slopes,
             const DerivativeStamps* stamps) {
    if (stamps == nullptr) {
      lanes.Solve(frequencies, out);
      return;
    }
    lanes.Solve(frequencies, out, slopes, *stamps);
    for (const int i : lanes.unsolved()) {
      if (!IsFinite(out[i])) {
        slopes[i] = ComplexNaN();
        continue;
      }
      if (!fallback) fallback.emplace(structure, *stamps);
      slopes[i] = (*fallback)(frequencies[i]);
    }
  }

  const SparseStructure& structure;
  LaneElimination lanes;
  std::optional<SparseLuSlope> fallback;
};

class Sweep {
 public:
  Sweep(const SparseStructure& structure, std::span<const double> frequencies,
        std::span<Complex> out, std::span<Complex> slopes, const DerivativeStamps* stamps,
        const ProgressFn& progress, const CancelToken* cancel)
      : structure_(structure),
        frequencies_(frequencies),
        out_(out),
        slopes_(slopes),
        stamps_(stamps),
        progress_(progress),
        cancel_(cancel),
        total_(static_cast<long long>(frequencies.size())) {}

  void Run(int requested_threads, double seconds_per_frequency) {
    const ThreadPlan plan =
        PlanThreads(requested_threads, total_, ChunkSize(total_, seconds_per_frequency),
                    seconds_per_frequency, structure_);
    chunk_ = plan.chunk;
    if (plan.team) {
      RunAsTeam(plan.threads);
      return;
    }
    const int threads = plan.threads;
    // The helpers start first: a thread takes a while to be scheduled, and
    // each makes its own workspace (its pages are touched by the core that
    // uses them) while the caller makes its own. A helper that cannot leaves
    // the work to the others; the caller's failure surfaces here, once the
    // helpers have stopped.
    std::vector<HelperThread> helpers;
    for (int t = 1; t < threads; ++t) {
      try {
        helpers.emplace_back([this] { Help(); });
      } catch (const std::system_error&) {
        break;  // no more threads to be had: those running share the work
      }
    }
    try {
      Worker own(structure_, cancel_);
      Work(own, true);
    } catch (...) {
      next_.store(total_);
      for (HelperThread& helper : helpers) helper.join();
      throw;
    }
    for (HelperThread& helper : helpers) helper.join();
    if (failure_) std::rethrow_exception(failure_);
    if (progress_) progress_(total_, total_);  // a helper may have finished the last chunk
  }

 private:
  // One thread takes every frequency; the others join it in each dense
  // block. The helpers start first, as below.
  void RunAsTeam(int members) {
    BlockTeam team(members - 1);
    Worker own(structure_, cancel_);
    own.lanes.ShareDenseBlock(&team);
    Work(own, true);
    if (failure_) std::rethrow_exception(failure_);
  }

  void Help() {
    std::optional<Worker> worker;
    try {
      worker.emplace(structure_, cancel_);
    } catch (...) {
      return;
    }
    Work(*worker, false);
  }

  // Takes chunks until none is left. Only the calling thread reports.
  void Work(Worker& worker, bool reports) {
    try {
      for (;;) {
        ThrowIfCancelled(cancel_);
        const long long begin = next_.fetch_add(chunk_);
        if (begin >= total_) break;
        const long long end = std::min(begin + chunk_, total_);
        worker.Solve(frequencies_.subspan(begin, end - begin), out_.subspan(begin, end - begin),
                     stamps_ ? slopes_.subspan(begin, end - begin) : slopes_, stamps_);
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
  std::span<Complex> slopes_;       // with stamps_ only
  const DerivativeStamps* stamps_;  // nullptr: no slopes
  const ProgressFn& progress_;
  const CancelToken* cancel_;
  const long long total_;
  long long chunk_ = kLanes;
  std::atomic<long long> next_{0};  // first frequency of the next chunk to hand out
  std::atomic<long long> done_{0};  // frequencies finished
  std::mutex failure_mutex_;
  std::exception_ptr failure_;
};

}  // namespace

PreparedSweep::PreparedSweep(const CircuitModel& model, const CancelToken* cancel)
    : PreparedSweep(model, nullptr, cancel) {}

PreparedSweep::PreparedSweep(const CircuitModel& model, CircuitStructure* structure,
                             const CancelToken* cancel)
    : cancel_(cancel) {
  if (structure != nullptr) {
    structure_ = structure->Get(cancel);
  } else {
    CircuitStructure own(model);
    structure_ = own.Get(cancel);
  }
  if (structure_) seconds_per_frequency_ = OneCoreSecondsPerFrequency(*structure_);
}

PreparedSweep::PreparedSweep(CircuitStructure& structure, const CancelToken* cancel)
    : cancel_(cancel), structure_(structure.Get(cancel)) {
  if (structure_) seconds_per_frequency_ = OneCoreSecondsPerFrequency(*structure_);
}

PreparedSweep::~PreparedSweep() = default;

double PreparedSweep::PredictedSeconds(long long frequencies) const {
  if (!structure_ || frequencies <= 0) return 0.0;
  const long long chunk = ChunkSize(frequencies, seconds_per_frequency_);
  return PlanThreads(0, frequencies, chunk, seconds_per_frequency_, *structure_).seconds;
}

void PreparedSweep::Run(std::span<const double> frequencies, std::span<Complex> out,
                        const ProgressFn& progress, int threads) const {
  frequencies = frequencies.first(std::min(frequencies.size(), out.size()));
  ThrowIfCancelled(cancel_);
  if (frequencies.empty()) return;
  if (!structure_) {
    std::fill_n(out.begin(), frequencies.size(), ComplexNaN());
    return;
  }
  Sweep(*structure_, frequencies, out, {}, nullptr, progress, cancel_)
      .Run(threads, seconds_per_frequency_);
}

void PreparedSweep::Run(std::span<const double> frequencies, std::span<Complex> out,
                        std::span<Complex> slopes, const ProgressFn& progress, int threads) const {
  frequencies = frequencies.first(std::min({frequencies.size(), out.size(), slopes.size()}));
  ThrowIfCancelled(cancel_);
  if (frequencies.empty()) return;
  if (!structure_) {
    std::fill_n(out.begin(), frequencies.size(), ComplexNaN());
    std::fill_n(slopes.begin(), frequencies.size(), ComplexNaN());
    return;
  }
  const DerivativeStamps stamps = MakeDerivativeStamps(*structure_);
  Sweep(*structure_, frequencies, out, slopes, &stamps, progress, cancel_)
      .Run(threads, seconds_per_frequency_ * kSlopeCostFactor);
}

AttenuationBatch MakeAttenuationBatch(const CircuitModel& model, ProgressFn progress, int threads,
                                      const CancelToken* cancel) {
  return [&model, progress = std::move(progress), threads, cancel](
             std::span<const double> frequencies, std::span<Complex> out) {
    if (frequencies.empty() || out.empty()) {
      ThrowIfCancelled(cancel);
      return;  // nothing to analyse the circuit for
    }
    PreparedSweep(model, cancel).Run(frequencies, out, progress, threads);
  };
}

AttenuationBatch MakeAttenuationBatch(CircuitStructure& structure, ProgressFn progress, int threads,
                                      const CancelToken* cancel) {
  return [&structure, progress = std::move(progress), threads, cancel](
             std::span<const double> frequencies, std::span<Complex> out) {
    if (frequencies.empty() || out.empty()) {
      ThrowIfCancelled(cancel);
      return;  // nothing to analyse the circuit for
    }
    PreparedSweep(structure, cancel).Run(frequencies, out, progress, threads);
  };
}

}  // namespace kiv
