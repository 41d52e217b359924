#include "analysis/fft_batch.h"

#include <cstddef>
#include <mutex>
#include <new>

namespace kiv {
namespace {

std::mutex& FftwLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

FftBatch::FftBatch(int length, int count, int sign) : length_(length) {
  const std::size_t points = static_cast<std::size_t>(length) * static_cast<std::size_t>(count);
  const std::lock_guard<std::mutex> guard(FftwLock());
  data_ = fftw_alloc_complex(points);
  plan_ = data_ != nullptr ? fftw_plan_many_dft(1, &length_, count, data_, nullptr, 1, length_,
                                                data_, nullptr, 1, length_, sign, FFTW_ESTIMATE)
                           : nullptr;
  if (plan_ == nullptr) {
    fftw_free(data_);
    throw std::bad_alloc();
  }
}

FftBatch::~FftBatch() {
  const std::lock_guard<std::mutex> guard(FftwLock());
  fftw_destroy_plan(plan_);
  fftw_free(data_);
}

}  // namespace kiv

// FFTW reports a failed allocation of its own (plans, twiddle tables, the
// planner's tables) through this function and then aborts the process. This
// definition, in the program, takes the place of the library's (FFTW calls
// it through its PLT) and turns the failure into the std::bad_alloc that
// every front end reports as "out of memory". FFTW is C compiled with unwind
// tables, so the exception passes through its frames; the planner's state
// after such a failure is not trusted again (the command line ends).
extern "C" [[noreturn]] void fftw_assertion_failed(const char*, int, const char*) {
  throw std::bad_alloc();
}
