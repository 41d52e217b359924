#include "analysis/helper_threads.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace kiv {
namespace {

// A job that keeps its helpers until released, so that the caller can look
// at the job while they work.
struct HeldWork {
  std::atomic<int> began{0};
  std::atomic<bool> release{false};
  void Run() {
    ++began;
    while (!release.load()) std::this_thread::yield();
  }
};

// Waits (up to a few seconds) for a helper to begin.
bool Began(const HeldWork& work, int count) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (work.began.load() < count) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(HelperThreads, RunTheJobAndWaitReturnsOnlyOnceItIsDone) {
  HeldWork work;
  std::atomic<bool> waited{false};
  std::atomic<bool> began{false};
  std::thread caller([&] {
    HelperJob job(1, [&] { work.Run(); });
    EXPECT_EQ(job.Offered(), 1);
    began = Began(work, 1);  // (an offer not taken by Wait() is withdrawn)
    job.Wait();
    waited = true;
  });
  while (!began.load() && !waited.load()) std::this_thread::yield();
  if (!began.load()) {
    caller.join();
    FAIL() << "no helper took the job";
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(waited.load()) << "Wait returned while the helper was still at work";
  work.release = true;
  caller.join();
  EXPECT_TRUE(waited.load());
}

TEST(HelperThreads, AJobWhileAnotherRunsGetsNoKeptHelper) {
  HeldWork first;
  HelperJob running(1, [&] { first.Run(); });
  ASSERT_EQ(running.Offered(), 1);
  ASSERT_TRUE(Began(first, 1));
  int second_ran = 0;
  {
    HelperJob second(1, [&] { ++second_ran; });
    EXPECT_EQ(second.Offered(), 0);
  }
  EXPECT_EQ(second_ran, 0);
  first.release = true;
  running.Wait();

  // Kept helpers serve the next job, and an offer no helper took by Wait()
  // is withdrawn rather than run later.
  std::atomic<int> runs{0};
  for (int i = 0; i < 20; ++i) {
    HelperJob job(1, [&] { ++runs; });
    job.Wait();
  }
  const int after = runs.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(runs.load(), after);
}

// A forked child has none of its parent's threads: its jobs get helpers of
// its own, not offers to threads that only the parent has.
TEST(HelperThreads, AForkedChildHasHelpersOfItsOwn) {
  HelperThreads::Prestart(1);
  {
    HelperJob job(1, [] {});  // the parent's helper exists and has served
  }
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(20);  // a hang ends the child by SIGALRM instead of hanging the test
    HeldWork work;
    HelperJob job(1, [&] { work.Run(); });
    const bool helped = job.Offered() == 1 && Began(work, 1);
    work.release = true;
    job.Wait();
    _exit(helped ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "no helper took the child's job (status " << status << ")";
}

}  // namespace
}  // namespace kiv
