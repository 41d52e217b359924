#include "analysis/frequency_response.h"

#include <cmath>
#include <numbers>

#include "analysis/fast_solver.h"
#include "plot/frequency_plot.h"

namespace kiv {
namespace {

double PhaseDeg(Complex a) { return std::atan2(a.im, a.re) * 180.0 / std::numbers::pi; }

double Unwrap(double phase, double reference) {
  while (phase - reference > 180.0) phase -= 360.0;
  while (phase - reference < -180.0) phase += 360.0;
  return phase;
}

Complex Solve(const CircuitModel& model, double f) {
  Complex out;
  MakeAttenuationBatch(model, {}, 1)(std::span<const double>(&f, 1), std::span<Complex>(&out, 1));
  return out;
}

}  // namespace

std::vector<double> SweepFrequencies(double f_min, double f_max, int points, SweepScale scale) {
  std::vector<double> f(points);
  for (int i = 0; i < points; ++i) {
    const double t = points > 1 ? static_cast<double>(i) / (points - 1) : 0.0;
    f[i] = scale == SweepScale::kLinear ? f_min + (f_max - f_min) * t
                                        : f_min * std::pow(f_max / f_min, t);
  }
  return f;
}

ResponsePoint ComputeResponseAt(const CircuitModel& model, double f, double reference) {
  ResponsePoint p;
  p.frequency_hz = f;
  p.attenuation = Solve(model, f);
  p.level_db = AttenuationLevel(p.attenuation, model.gain_hosei);
  p.phase_deg = Unwrap(PhaseDeg(p.attenuation), reference);
  const double h = f * 1e-5;
  const double lo = PhaseDeg(Solve(model, f - h));
  const double hi = Unwrap(PhaseDeg(Solve(model, f + h)), lo);
  p.group_delay_s = (hi - lo) / 360.0 / (2 * h);
  return p;
}

std::vector<ResponsePoint> ComputeFrequencyResponse(const CircuitModel& model,
                                                    std::span<const double> frequencies,
                                                    ProgressFn progress) {
  std::vector<Complex> a(frequencies.size());
  MakeAttenuationBatch(model, progress)(frequencies, a);
  std::vector<ResponsePoint> out;
  double reference = 0.0;
  for (std::size_t i = 0; i < frequencies.size(); ++i) {
    ResponsePoint p = ComputeResponseAt(model, frequencies[i], reference);
    reference = std::isfinite(p.phase_deg) ? p.phase_deg : reference;
    out.push_back(p);
  }
  return out;
}

BandEdges FindBandEdges(const CircuitModel& model, std::span<const ResponsePoint> sweep,
                        double above) {
  BandEdges edges;
  std::size_t best = sweep.size();
  for (std::size_t i = 0; i < sweep.size(); ++i) {
    if (std::isfinite(sweep[i].level_db) &&
        (best == sweep.size() || sweep[i].level_db < sweep[best].level_db)) {
      best = i;
    }
  }
  if (best == sweep.size()) return edges;
  edges.found = true;
  edges.minimum_hz = sweep[best].frequency_hz;
  edges.minimum_db = sweep[best].level_db;
  const double target = edges.minimum_db + above;
  for (std::size_t i = 1; i < sweep.size(); ++i) {
    const bool a = sweep[i - 1].level_db < target, b = sweep[i].level_db < target;
    if (a == b) continue;
    double lo = sweep[i - 1].frequency_hz, hi = sweep[i].frequency_hz;
    for (int k = 0; k < 60; ++k) {
      const double mid = 0.5 * (lo + hi);
      const bool m = AttenuationLevel(Solve(model, mid), model.gain_hosei) < target;
      (m == a ? lo : hi) = mid;
    }
    edges.edges_hz.push_back(0.5 * (lo + hi));
  }
  return edges;
}

}  // namespace kiv
