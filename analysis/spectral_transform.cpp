#include "analysis/spectral_transform.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "analysis/complex_arith.h"
#include "analysis/fft_batch.h"
#include "analysis/nodal_solver.h"

namespace kiv {
namespace {

constexpr double MICROSECONDS_TO_SECONDS = 1e-6;
constexpr double ZERO_DIVISOR_REPLACEMENT = 1e-50;  // a line with |A|^2 == 0 becomes ~0, not inf
constexpr double DECIBELS_PER_AMPLITUDE_DECADE = 20.0;

// The exact 2*pi as the sum of two doubles: the double nearest to 2*pi and
// what it leaves out.
constexpr double EXACT_TWO_PI_HIGH = 6.283185307179586;
constexpr double EXACT_TWO_PI_LOW = 2.4492935982947064e-16;

// The number of samples, or 0 when it cannot index the buffers.
int SampleCount(const CircuitModel& model) {
  const int n = model.sample_count;
  return (n >= 1 && n <= MAX_SAMPLES) ? n : 0;
}

// eps_k = 2 pi k / N - a_k, where a_k = fl(k * w) is the angle step the
// direct sums use for line k (w = fl(TWO_PI / N)). It is about
// 1.6e-12 * k / N (TWO_PI falls short of 2 pi) plus the roundings of w and
// of k * w. The two products are taken exactly (fma) so that their
// difference, nearly all cancellation, loses nothing:
//   N eps_k = (EXACT_TWO_PI_HIGH k - a_k N) + EXACT_TWO_PI_LOW k.
double AngleDeficit(int k, int n, double a_k) {
  const double kd = static_cast<double>(k);
  const double nd = static_cast<double>(n);
  const double p = EXACT_TWO_PI_HIGH * kd;
  const double p_error = std::fma(EXACT_TWO_PI_HIGH, kd, -p);
  const double q = a_k * nd;
  const double q_error = std::fma(a_k, nd, -q);
  // p and q agree to within a factor of 2, so p - q is exact.
  return (((p - q) + (p_error - q_error)) + EXACT_TWO_PI_LOW * kd) / nd;
}

// eps_k for every line, with a_k formed exactly as the direct sums form it.
std::vector<double> AngleDeficits(int n) {
  const double w = TWO_PI / static_cast<double>(n);
  std::vector<double> deficits(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) deficits[k] = AngleDeficit(k, n, static_cast<double>(k) * w);
  return deficits;
}

}  // namespace

void ForwardDftDirect(CircuitModel& model) {
  const int n_count = SampleCount(model);
  if (n_count == 0) return;
  for (int k = 0; k < n_count; ++k) model.spectrum[k] = {0.0, 0.0};
  const double w = TWO_PI / static_cast<double>(n_count);
  for (int k = 0; k < n_count; ++k) {
    const double a = static_cast<double>(k) * w;
    Complex& line = model.spectrum[k];
    for (int n = 0; n < n_count; ++n) {
      const double t = static_cast<double>(n) * a;
      const double c = std::cos(t);
      const double s = std::sin(t);
      const double x = model.samples[n];
      line.re += x * c;
      line.im += -x * s;
    }
  }
}

void InverseDftDirect(CircuitModel& model) {
  const int n_count = SampleCount(model);
  if (n_count == 0) return;
  for (int m = 0; m < n_count; ++m) model.output_wave[m] = {0.0, 0.0};
  const double w = TWO_PI / static_cast<double>(n_count);
  for (int m = 0; m < n_count; ++m) {
    Complex& value = model.output_wave[m];
    for (int k = 0; k < n_count; ++k) {
      const double t = (static_cast<double>(k) * w) * static_cast<double>(m);
      const double c = std::cos(t);
      const double s = std::sin(t);
      const Complex line = model.spectrum[k];
      value.re += line.re * c - line.im * s;
      value.im += line.im * c + line.re * s;
    }
  }
  const double nd = static_cast<double>(n_count);
  for (int m = 0; m < n_count; ++m) {
    model.output_wave[m].re /= nd;
    model.output_wave[m].im /= nd;
  }
}

namespace {

// The product path's inputs may be as large as doubles go, but an FFT adds
// the terms in an order of its own and the forward transform also weights
// sample n by n: 3e307 at sample 7 of 8 overflows there while every direct
// sum stays finite. Inputs whose largest magnitude exceeds 2^SAFE_EXPONENT
// are scaled down by a power of two before the transforms and up again after.
// A power of two changes no rounding (short of subnormal results), and below
// the threshold the scale is exactly 1, so ordinary inputs give the same bits
// either way. From 2^960 the values inside the transforms grow at most by N^2
// sqrt(2) < 2^35 before the scale is undone.
constexpr int SAFE_EXPONENT = 960;

// The scale for inputs whose largest magnitude (NaN left aside) is largest:
// 1, or the power of two that brings it below 2^SAFE_EXPONENT. An infinite
// input keeps 1: its output is not finite on either path.
double ScaleFor(double largest) {
  if (!std::isfinite(largest) || largest < std::ldexp(1.0, SAFE_EXPONENT)) return 1.0;
  return std::ldexp(1.0, SAFE_EXPONENT - 1 - std::ilogb(largest));
}

double LargestMagnitude(const double* values, int count) {
  double largest = 0.0;
  for (int i = 0; i < count; ++i) largest = std::max(largest, std::fabs(values[i]));
  return largest;
}

double LargestPart(const Complex* values, int count) {
  double largest = 0.0;
  for (int i = 0; i < count; ++i) {
    largest = std::max({largest, std::fabs(values[i].re), std::fabs(values[i].im)});
  }
  return largest;
}

// The batch of the last run, kept so that running the same length again (the
// window's usual case) neither plans nor touches fresh pages. A run takes the
// batch out and gives it back when done, so concurrent runs never share one.
// The cache lives until the process ends and is never destroyed: FFTW's lock
// may be gone by the time static objects are.
class KeptBatch {
 public:
  std::unique_ptr<FftBatch> Take(int length) {
    std::unique_ptr<FftBatch> taken;
    {
      const std::lock_guard<std::mutex> guard(lock_);
      taken = std::move(kept_);
    }
    if (taken != nullptr && taken->length() == length) return taken;
    taken.reset();  // another length: its memory goes before the new batch's comes
    return std::make_unique<FftBatch>(length, 2);
  }
  void Give(std::unique_ptr<FftBatch> batch) {
    std::unique_ptr<FftBatch> replaced;  // destroyed after the lock is released
    const std::lock_guard<std::mutex> guard(lock_);
    replaced = std::exchange(kept_, std::move(batch));
  }

 private:
  std::mutex lock_;
  std::unique_ptr<FftBatch> kept_;
};

KeptBatch& TheKeptBatch() {
  static KeptBatch* const kept = new KeptBatch();
  return *kept;
}

// What the forward and the inverse product transform of one size share: one
// buffer planned both ways, and the angle deficits.
class ProductTransform {
 public:
  explicit ProductTransform(int n)
      : n_(n), fft_(TheKeptBatch().Take(n)), deficits_(AngleDeficits(n)) {}
  ~ProductTransform() { TheKeptBatch().Give(std::move(fft_)); }
  ProductTransform(const ProductTransform&) = delete;
  ProductTransform& operator=(const ProductTransform&) = delete;
  void Forward(CircuitModel& model);
  void Inverse(CircuitModel& model);

 private:
  int n_;
  std::unique_ptr<FftBatch> fft_;
  std::vector<double> deficits_;
};

// An FFT computes the exact kernel e^{-j 2 pi k n / N}; the direct sums use
// e^{-j a_k n} with a_k = 2 pi k / N - eps_k (TWO_PI is 1.6e-12 short of
// 2 pi), a kernel that is not periodic in N. A plain FFT would be off by up to
// about 1e-12 N^2 |x| in a line, more than the output may differ by once N
// reaches a few thousand. Expanding the difference,
//   e^{-j a_k n} = e^{-j 2 pi k n / N} (1 + j eps_k n + O((eps_k n)^2)),
// with |eps_k n| < 1.6e-12 N (1.6e-7 at N = MAX_SAMPLES, so the dropped
// second order term is below 1.3e-14 of a sample), gives
//   X[k] = F[x](k) + j eps_k F[n x](k):
// two FFTs, as accurate as the direct sums' own rounding.
void ProductTransform::Forward(CircuitModel& model) {
  const double scale = ScaleFor(LargestMagnitude(model.samples.data(), n_));
  const double unscale = 1.0 / scale;  // a power of two: exact
  fftw_complex* f0 = fft_->Points(0);  // x[n], then F[x]
  fftw_complex* f1 = fft_->Points(1);  // n x[n], then F[n x]
  for (int n = 0; n < n_; ++n) {
    const double x = model.samples[n] * scale;
    f0[n][0] = x;
    f0[n][1] = 0.0;
    f1[n][0] = static_cast<double>(n) * x;
    f1[n][1] = 0.0;
  }
  fft_->Execute(FFTW_FORWARD);
  for (int k = 0; k < n_; ++k) {
    const double e = deficits_[k];
    model.spectrum[k] = {(f0[k][0] - e * f1[k][1]) * unscale,
                         (f0[k][1] + e * f1[k][0]) * unscale};
  }
}

// The inverse kernel of the direct sums, expanded the same way:
//   e^{+j a_k m} = e^{+j 2 pi k m / N} (1 - j eps_k m + O((eps_k m)^2)),
//   y[m] = (B0[m] - j m B1[m]) / N,  B0 = F^-1[X], B1 = F^-1[eps_k X[k]]
// (F^-1 unscaled).
void ProductTransform::Inverse(CircuitModel& model) {
  const double scale = ScaleFor(LargestPart(model.spectrum.data(), n_));
  const double unscale = 1.0 / scale;
  fftw_complex* b0 = fft_->Points(0);  // X[k], then B0
  fftw_complex* b1 = fft_->Points(1);  // eps_k X[k], then B1
  for (int k = 0; k < n_; ++k) {
    const Complex line = {model.spectrum[k].re * scale, model.spectrum[k].im * scale};
    b0[k][0] = line.re;
    b0[k][1] = line.im;
    b1[k][0] = deficits_[k] * line.re;
    b1[k][1] = deficits_[k] * line.im;
  }
  fft_->Execute(FFTW_BACKWARD);
  const double nd = static_cast<double>(n_);
  for (int m = 0; m < n_; ++m) {
    const double md = static_cast<double>(m);
    model.output_wave[m] = {((b0[m][0] + md * b1[m][1]) / nd) * unscale,
                            ((b0[m][1] - md * b1[m][0]) / nd) * unscale};
  }
}

}  // namespace

void ForwardDft(CircuitModel& model) {
  const int n_count = SampleCount(model);
  if (n_count != 0) ProductTransform(n_count).Forward(model);
}

void InverseDft(CircuitModel& model) {
  const int n_count = SampleCount(model);
  if (n_count != 0) ProductTransform(n_count).Inverse(model);
}

void ShapeSpectrum(CircuitModel& model, const AttenuationBatch& batch) {
  const int n_count = SampleCount(model);
  if (n_count == 0) return;
  const int lines = n_count / 2 + 1;  // 0 Hz up to half the sampling rate
  const double df =
      1.0 / ((model.sampling_period * MICROSECONDS_TO_SECONDS) * static_cast<double>(n_count));
  std::vector<double> frequencies(static_cast<std::size_t>(lines));
  for (int k = 0; k < lines; ++k) frequencies[k] = static_cast<double>(k) * df;
  std::vector<Complex> attenuations(static_cast<std::size_t>(lines));
  batch(frequencies, attenuations);

  const double gain = std::pow(10.0, model.gain_hosei / DECIBELS_PER_AMPLITUDE_DECADE);
  for (int k = 0; k < lines; ++k) {
    // X G / A, formed as X conj(A) / (|A|^2 / G): a real divisor, never a
    // complex quotient. A divisor of zero is replaced so the line vanishes
    // instead of becoming infinite; a NaN divisor stays NaN.
    const Complex a = attenuations[k];
    const double magnitude = Magnitude(a);
    double h = (magnitude * magnitude) / gain;
    if (h == 0.0) h = ZERO_DIVISOR_REPLACEMENT;
    const Complex p = Mul(model.spectrum[k], {a.re, -a.im});
    model.spectrum[k] = {p.re / h, p.im / h};
  }
}

void MirrorSpectrum(CircuitModel& model) {
  const int n_count = SampleCount(model);
  // (N - 1) / 2 is N / 2 - 1 for an even N (line N / 2 is its own mirror);
  // an odd N = 2M + 1 has no such line, and lines M + 1..2M mirror 1..M.
  for (int j = 1; j <= (n_count - 1) / 2; ++j) {
    const Complex line = model.spectrum[j];
    model.spectrum[n_count - j] = {line.re, -line.im};
  }
}

void RunSpectralTransform(CircuitModel& model, const AttenuationBatch& batch) {
  const int n_count = SampleCount(model);
  if (n_count == 0) return;
  ProductTransform transform(n_count);
  transform.Forward(model);
  ShapeSpectrum(model, batch);
  MirrorSpectrum(model);
  transform.Inverse(model);
}

}  // namespace kiv
