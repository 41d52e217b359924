#include "analysis/frequency_response.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "analysis/attenuation_level.h"
#include "analysis/complex_arith.h"
#include "analysis/fast_solver.h"
#include "analysis/group_delay.h"

namespace kiv {
namespace {

constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;
constexpr double kFullTurnDeg = 360.0;

// atan2 of A in degrees, in (-180, 180]; NaN where A is 0 or not finite.
double PrincipalPhaseDeg(Complex a) {
  if (!IsFinite(a) || (a.re == 0.0 && a.im == 0.0)) return NAN;
  return std::atan2(a.im, a.re) * kDegreesPerRadian;
}

// phase + 360 k for the k that lands nearest reference.
double NearestBranch(double phase_deg, double reference_deg) {
  if (!std::isfinite(reference_deg)) return phase_deg;
  return phase_deg + kFullTurnDeg * std::round((reference_deg - phase_deg) / kFullTurnDeg);
}

ResponsePoint PointOf(double f, Complex a, double gain_hosei) {
  ResponsePoint point;
  point.frequency_hz = f;
  point.attenuation = a;
  point.level_db = AttenuationLevel(a, gain_hosei);
  point.phase_deg = PrincipalPhaseDeg(a);
  return point;
}

}  // namespace

std::vector<double> SweepFrequencies(double f_min, double f_max, int points, SweepScale scale) {
  if (points < 2) return {};
  const double steps = static_cast<double>(points - 1);
  std::vector<double> frequencies(static_cast<std::size_t>(points));
  if (scale == SweepScale::kLinear) {
    const double step = (f_max - f_min) / steps;
    for (int i = 0; i < points; ++i) frequencies[i] = step * static_cast<double>(i) + f_min;
  } else {
    const bool positive = std::isfinite(f_min) && std::isfinite(f_max) && f_min > 0.0 &&
                          f_max > 0.0;
    if (!positive) return {};
    const double log_min = std::log(f_min);
    const double log_step = (std::log(f_max) - log_min) / steps;
    for (int i = 0; i < points; ++i) {
      frequencies[i] = std::exp(log_step * static_cast<double>(i) + log_min);
    }
  }
  frequencies.front() = f_min;
  frequencies.back() = f_max;
  return frequencies;
}

std::vector<ResponsePoint> ComputeFrequencyResponse(const CircuitModel& model,
                                                    std::span<const double> frequencies,
                                                    ProgressFn progress,
                                                    const CancelToken* cancel) {
  // The exact solve of each frequency, then its group delay.
  const long long count = static_cast<long long>(frequencies.size());
  const long long total = 2 * count;
  ProgressFn sweep_progress;
  ProgressFn delay_progress;
  if (progress) {
    sweep_progress = [&](long long done, long long) { progress(done, total); };
    delay_progress = [&](long long done, long long) { progress(count + done, total); };
  }

  std::vector<Complex> attenuations(frequencies.size());
  MakeAttenuationBatch(model, sweep_progress, 0, cancel)(frequencies, attenuations);
  std::vector<ResponsePoint> response;
  response.reserve(frequencies.size());
  double previous_phase = NAN;
  for (std::size_t i = 0; i < frequencies.size(); ++i) {
    ResponsePoint point = PointOf(frequencies[i], attenuations[i], model.gain_hosei);
    point.phase_deg = NearestBranch(point.phase_deg, previous_phase);
    if (!std::isnan(point.phase_deg)) previous_phase = point.phase_deg;
    response.push_back(point);
  }

  const std::vector<double> delays =
      ComputeGroupDelays(model, frequencies, delay_progress, 0, cancel);
  for (std::size_t i = 0; i < response.size(); ++i) {
    if (!std::isnan(response[i].phase_deg)) response[i].group_delay_s = delays[i];
  }
  return response;
}

ResponsePoint ComputeResponseAt(const CircuitModel& model, double frequency_hz,
                                double reference_phase_deg) {
  const AttenuationBatch batch = MakeAttenuationBatch(model, {}, 1);
  const double frequencies[] = {frequency_hz};
  Complex attenuation[1];
  batch(frequencies, attenuation);
  ResponsePoint point = PointOf(frequency_hz, attenuation[0], model.gain_hosei);
  point.phase_deg = NearestBranch(point.phase_deg, reference_phase_deg);
  if (!std::isnan(point.phase_deg)) {
    point.group_delay_s = ComputeGroupDelays(model, frequencies, {}, 1)[0];
  }
  return point;
}

}  // namespace kiv
