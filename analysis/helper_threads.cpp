#include "analysis/helper_threads.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace kiv {
namespace {

using Clock = std::chrono::steady_clock;

// How long helpers stay awake without work: after Prestart, long enough for
// a program to read its circuit; after a job, long enough for the next sweep
// of a run (the window's plot follows its attenuations at once).
constexpr auto kAwakeAfterPrestart = std::chrono::milliseconds(20);
constexpr auto kAwakeAfterJob = std::chrono::milliseconds(3);
// How long a caller waits awake for helpers still at work before it sleeps.
constexpr auto kAwaitAwake = std::chrono::milliseconds(2);

// A spinning thread's pause: no system call, and the core's other work runs.
inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  for (int i = 0; i < 64; ++i) __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

class Pool {
 public:
  void Prestart(int count) {
    const std::lock_guard<std::mutex> lock(mutex_);
    KeepAwakeUntil(Clock::now() + kAwakeAfterPrestart);
    StartThreads(count);
  }

  // Offers *fn to up to count helpers; 0 while another job runs.
  int Offer(const std::function<void()>* fn, int count) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (busy_) return 0;
    StartThreads(count);
    const int offered = std::min(count, threads_);
    if (offered <= 0) return 0;
    busy_ = true;
    fn_ = fn;
    takers_ = offered;
    waiting_jobs_.store(offered, std::memory_order_release);
    wake_.notify_all();
    return offered;
  }

  // Withdraws the offers not taken and waits for the helpers that took one.
  void Finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    takers_ = 0;
    waiting_jobs_.store(0, std::memory_order_relaxed);
    if (running_ > 0) {
      // The helpers finish about when the caller does: waiting awake for
      // them spares this core the time it takes to be woken.
      lock.unlock();
      const Clock::time_point give_up = Clock::now() + kAwaitAwake;
      while (helpers_running_.load(std::memory_order_acquire) > 0 && Clock::now() < give_up) {
        Pause();
      }
      lock.lock();
    }
    finished_.wait(lock, [this] { return running_ == 0; });
    busy_ = false;
    fn_ = nullptr;
  }

 private:
  // With mutex_ held. A thread that cannot be had is no error.
  void StartThreads(int count) {
    while (threads_ < count) {
      try {
        std::thread([this] { Loop(); }).detach();
      } catch (...) {
        return;
      }
      ++threads_;
    }
  }

  void KeepAwakeUntil(Clock::time_point until) {
    const Clock::rep ticks = until.time_since_epoch().count();
    Clock::rep current = awake_until_.load(std::memory_order_relaxed);
    while (current < ticks && !awake_until_.compare_exchange_weak(current, ticks)) {
    }
  }

  // Spins while there is no work and the helpers are to stay awake: a
  // sleeping thread's core may take milliseconds to come back.
  void StayAwake() const {
    while (waiting_jobs_.load(std::memory_order_acquire) == 0 &&
           Clock::now().time_since_epoch().count() < awake_until_.load(std::memory_order_relaxed)) {
      Pause();
    }
  }

  void Loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (takers_ == 0) {
        lock.unlock();
        StayAwake();
        lock.lock();
        wake_.wait(lock, [this] { return takers_ > 0; });
      }
      --takers_;
      waiting_jobs_.store(takers_, std::memory_order_relaxed);
      ++running_;
      helpers_running_.store(running_, std::memory_order_relaxed);
      const std::function<void()>* fn = fn_;
      lock.unlock();
      try {
        (*fn)();
      } catch (...) {  // fn must not throw; a helper never ends the program
      }
      KeepAwakeUntil(Clock::now() + kAwakeAfterJob);
      lock.lock();
      helpers_running_.store(--running_, std::memory_order_release);
      if (running_ == 0) finished_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;      // takers_ > 0
  std::condition_variable finished_;  // running_ == 0
  int threads_ = 0;
  bool busy_ = false;
  const std::function<void()>* fn_ = nullptr;
  int takers_ = 0;   // offers not yet taken
  int running_ = 0;  // helpers inside *fn_
  std::atomic<int> waiting_jobs_{0};           // takers_, read without the lock
  std::atomic<int> helpers_running_{0};        // running_, likewise
  std::atomic<Clock::rep> awake_until_{0};     // steady-clock ticks
};

// The process's pool, made on first use and never destroyed: its helpers
// may still be waiting when the program exits. A forked child has none of
// its parent's threads, so it starts with a fresh pool.
std::atomic<Pool*> shared_pool{nullptr};

Pool& SharedPool() {
  Pool* pool = shared_pool.load(std::memory_order_acquire);
  if (pool) return *pool;
  Pool* made = new Pool;
  if (shared_pool.compare_exchange_strong(pool, made)) {
    pthread_atfork(nullptr, nullptr, [] { shared_pool.store(nullptr); });
    return *made;
  }
  delete made;  // another thread's came first
  return *pool;
}

}  // namespace

void HelperThreads::Prestart(int count) { SharedPool().Prestart(count); }

HelperJob::HelperJob(int count, std::function<void()> fn) : fn_(std::move(fn)) {
  if (count > 0) offered_ = SharedPool().Offer(&fn_, count);
}

HelperJob::~HelperJob() { Wait(); }

void HelperJob::Wait() {
  if (waited_) return;
  waited_ = true;
  if (offered_ > 0) SharedPool().Finish();
}

}  // namespace kiv
