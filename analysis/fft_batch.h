// A few complex FFTs of one length and one direction, run together and in
// place by FFTW on a buffer the object owns.
//
//   FftBatch fft(n, 2, FFTW_FORWARD);   // two transforms of length n
//   fft.Points(0)[i][0] = ...;         // [i][0] real part, [i][1] imaginary
//   fft.Execute();                     // each Points(t) now holds its transform
//
// Each transform becomes out[k] = sum_i in[i] e^{sign j 2 pi k i / n},
// unscaled. FFTW's planner, allocator and plan destruction are not
// thread-safe (only the execution is), so they all go through one
// process-wide lock; Execute runs unlocked. Any allocation that fails,
// FFTW's own included, throws std::bad_alloc instead of aborting.
#pragma once

#include <fftw3.h>

namespace kiv {

class FftBatch {
 public:
  // length >= 1, count >= 1, sign FFTW_FORWARD (-1) or FFTW_BACKWARD (+1).
  FftBatch(int length, int count, int sign);
  ~FftBatch();
  FftBatch(const FftBatch&) = delete;
  FftBatch& operator=(const FftBatch&) = delete;

  fftw_complex* Points(int transform) { return data_ + static_cast<long>(transform) * length_; }
  void Execute() { fftw_execute(plan_); }

 private:
  int length_;          // points per transform
  fftw_complex* data_;  // count transforms, one after the other
  fftw_plan plan_;      // FFTW_ESTIMATE: planning never touches the buffer
};

}  // namespace kiv
