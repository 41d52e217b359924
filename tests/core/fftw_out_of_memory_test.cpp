// An allocation FFTW makes for itself (twiddle tables, planner data) that
// fails comes back as std::bad_alloc, which every front end reports as
// "out of memory", instead of FFTW's own abort.
#include <fftw3.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <new>

namespace kiv {
namespace {

// The bytes of address space the process holds now.
long long AddressSpaceInUse() {
  long long pages = 0;
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return -1;
  if (std::fscanf(statm, "%lld", &pages) != 1) pages = -1;
  std::fclose(statm);
  return pages * 4096;
}

// Run in a child process (a death test): FFTW's planner is not trusted after
// such a failure, and the limit stays there.
[[noreturn]] void PlanUnderTightLimit() {
  const long long in_use = AddressSpaceInUse();
  // Room for a few small allocations, far from the tables of 2^31 - 1
  // complex numbers that a plan of that prime length makes (Rader's or
  // Bluestein's algorithm). Planning with FFTW_ESTIMATE never touches the
  // (tiny) buffer.
  rlimit limit{};
  if (in_use <= 0 || getrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(2);
  limit.rlim_cur = static_cast<rlim_t>(in_use + (64LL << 20));
  if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(2);
  fftw_complex point[1];
  try {
    fftw_plan plan = fftw_plan_dft_1d(2147483647, point, point, FFTW_FORWARD, FFTW_ESTIMATE);
    if (plan != nullptr) fftw_destroy_plan(plan);
  } catch (const std::bad_alloc&) {
    std::_Exit(0);
  }
  std::_Exit(3);  // FFTW found the memory: the limit did not bite
}

TEST(FftwOutOfMemoryDeathTest, PlannerAllocationFailureIsBadAlloc) {
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer's allocator reports a failed allocation and aborts
  // before FFTW could see it; the plain build runs this test.
  GTEST_SKIP() << "AddressSanitizer ends the process on a failed allocation itself";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(PlanUnderTightLimit(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kiv
