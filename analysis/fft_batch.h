// A few complex FFTs of one length, run together and in place by FFTW on a
// buffer the object owns, in either direction.
//
//   FftBatch fft(n, 2);                 // two transforms of length n
//   fft.Points(0)[i][0] = ...;         // [i][0] real part, [i][1] imaginary
//   fft.Execute(FFTW_FORWARD);         // each Points(t) now holds its transform
//   ... fill again ...
//   fft.Execute(FFTW_BACKWARD);
//
// Each transform becomes out[k] = sum_i in[i] e^{sign j 2 pi k i / n},
// unscaled. Both directions are planned once, forward first, on the one
// buffer, so a forward and an inverse transform cost one allocation and one
// first touch of its pages. Planning a long transform whose length has a
// large prime factor costs more than running it; the backward plan of such
// a length is made on a second thread while the forward one runs.
//
// FFTW's planner, allocator and plan destruction are not thread-safe (only
// the execution is), so they all go through one process-wide lock; Execute
// runs unlocked. Any allocation that fails, FFTW's own included, throws
// std::bad_alloc instead of aborting.
#pragma once

#include <fftw3.h>

#include <optional>

#include "analysis/helper_thread.h"

namespace kiv {

class FftBatch {
 public:
  // length >= 1, count >= 1. Throws std::bad_alloc when FFTW cannot.
  FftBatch(int length, int count);
  ~FftBatch();
  FftBatch(const FftBatch&) = delete;
  FftBatch& operator=(const FftBatch&) = delete;

  int length() const { return length_; }
  fftw_complex* Points(int transform) { return data_ + static_cast<long>(transform) * length_; }
  // sign FFTW_FORWARD (-1) or FFTW_BACKWARD (+1). The first backward run
  // waits for its plan, and throws std::bad_alloc if there is none.
  void Execute(int sign);

 private:
  void PlanBackward();  // takes the lock

  int length_;          // points per transform
  int count_;
  fftw_complex* data_;  // count transforms, one after the other
  // FFTW_ESTIMATE: planning never touches the buffer.
  fftw_plan forward_ = nullptr;
  fftw_plan backward_ = nullptr;
  std::optional<HelperThread> backward_planner_;  // while the backward plan is being made
};

}  // namespace kiv
