#include "analysis/fft_batch.h"

#include <cstddef>
#include <mutex>
#include <new>
#include <system_error>

namespace kiv {
namespace {

// From this length on the backward plan is made beside the forward run;
// below it a thread would cost more than the planning.
constexpr int BACKGROUND_PLANNING_MIN_LENGTH = 16384;

std::mutex& FftwLock() {
  static std::mutex lock;
  return lock;
}

fftw_plan PlanMany(int& length, int count, fftw_complex* data, int sign) {
  return fftw_plan_many_dft(1, &length, count, data, nullptr, 1, length, data, nullptr, 1, length,
                            sign, FFTW_ESTIMATE);
}

}  // namespace

FftBatch::FftBatch(int length, int count) : length_(length), count_(count) {
  const std::size_t points = static_cast<std::size_t>(length) * static_cast<std::size_t>(count);
  {
    const std::lock_guard<std::mutex> guard(FftwLock());
    data_ = fftw_alloc_complex(points);
    if (data_ != nullptr) forward_ = PlanMany(length_, count_, data_, FFTW_FORWARD);
    if (forward_ == nullptr) {
      fftw_free(data_);
      throw std::bad_alloc();
    }
  }
  // The backward plan comes after the forward one in either case, so FFTW's
  // planner makes the same choice for it.
  if (length >= BACKGROUND_PLANNING_MIN_LENGTH) {
    try {
      backward_planner_.emplace([this] { PlanBackward(); });
      return;
    } catch (const std::system_error&) {
      // no thread to spare: plan here
    }
  }
  PlanBackward();
}

FftBatch::~FftBatch() {
  if (backward_planner_) backward_planner_->join();
  const std::lock_guard<std::mutex> guard(FftwLock());
  if (backward_ != nullptr) fftw_destroy_plan(backward_);
  fftw_destroy_plan(forward_);
  fftw_free(data_);
}

void FftBatch::PlanBackward() {
  // It may run on its own thread, where an exception would end the process:
  // a planner out of memory leaves no backward plan, which Execute reports.
  try {
    const std::lock_guard<std::mutex> guard(FftwLock());
    backward_ = PlanMany(length_, count_, data_, FFTW_BACKWARD);
  } catch (const std::bad_alloc&) {
    backward_ = nullptr;
  }
}

void FftBatch::Execute(int sign) {
  if (sign == FFTW_FORWARD) {
    fftw_execute(forward_);
    return;
  }
  if (backward_planner_) backward_planner_->join();
  if (backward_ == nullptr) throw std::bad_alloc();
  fftw_execute(backward_);
}

}  // namespace kiv

// FFTW reports a failed allocation of its own (plans, twiddle tables, the
// planner's tables) through this function and then aborts the process. This
// definition takes the place of FFTW's own and turns the failure into the
// std::bad_alloc that every front end reports as "out of memory": in the
// program and in the window library, which each link FFTW in (CMakeLists.txt),
// it is the one their FFTW calls; beside a shared FFTW (tests, sanitizer
// builds) the executable's definition wins over the library's. FFTW is C
// compiled with unwind tables, so the exception passes through its frames;
// the planner's state after such a failure is not trusted again by the
// command line, which ends.
extern "C" [[noreturn]] void fftw_assertion_failed(const char*, int, const char*) {
  throw std::bad_alloc();
}
