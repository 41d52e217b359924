// Helper threads: started away from the caller's core, they run the work
// once, are allowed on every core the caller is by the time it runs, and
// start as plain threads where the caller has a single core.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <thread>
#include <vector>

#include "analysis/helper_thread.h"

namespace kiv {
namespace {

cpu_set_t OwnCores() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  EXPECT_EQ(sched_getaffinity(0, sizeof cores, &cores), 0);
  return cores;
}

// What a helper started by the calling thread ran with.
struct Seen {
  int runs = 0;
  cpu_set_t cores;
};

Seen RunOneHelper() {
  Seen seen;
  CPU_ZERO(&seen.cores);
  HelperThread helper([&] {
    ++seen.runs;
    seen.cores = OwnCores();
  });
  helper.join();
  EXPECT_FALSE(helper.joinable());
  return seen;
}

TEST(HelperThread, RunsTheWorkOnceWithEveryCoreOfTheCaller) {
  const cpu_set_t caller = OwnCores();
  for (int start = 0; start < 20; ++start) {  // placed anew each time
    const Seen seen = RunOneHelper();
    EXPECT_EQ(seen.runs, 1);
    EXPECT_TRUE(CPU_EQUAL(&seen.cores, &caller)) << "start " << start;
  }
}

TEST(HelperThread, StartsOnTheCallersCoreWhenItHasNoOther) {
  // On a thread of its own, so that the test's own thread keeps its cores.
  std::thread([] {
    const cpu_set_t all = OwnCores();
    for (int core = 0; core < CPU_SETSIZE; ++core) {
      if (!CPU_ISSET(core, &all)) continue;
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(core, &one);
      ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
      const Seen seen = RunOneHelper();
      EXPECT_EQ(seen.runs, 1);
      EXPECT_TRUE(CPU_EQUAL(&seen.cores, &one)) << "core " << core;
      break;
    }
  }).join();
}

TEST(HelperThread, AMovedHelperIsJoinedOnceByItsNewOwner) {
  std::atomic<int> runs{0};
  std::vector<HelperThread> helpers;  // moved as it grows
  for (int i = 0; i < 9; ++i) helpers.emplace_back([&runs] { ++runs; });
  for (HelperThread& helper : helpers) {
    EXPECT_TRUE(helper.joinable());
    helper.join();
  }
  EXPECT_EQ(runs.load(), 9);
}

}  // namespace
}  // namespace kiv
