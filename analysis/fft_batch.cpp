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
