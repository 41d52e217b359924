// Placeholder of the frequency-response API until the core's own lands.
#pragma once

#include <span>
#include <vector>

#include "analysis/attenuation_batch.h"
#include "model/circuit_model.h"

namespace kiv {

enum class SweepScale { kLinear, kLogarithmic };
std::vector<double> SweepFrequencies(double f_min, double f_max, int points, SweepScale scale);

struct ResponsePoint {
  double frequency_hz = 0.0;
  Complex attenuation;
  double level_db = 0.0;
  double phase_deg = 0.0;
  double group_delay_s = 0.0;
};

std::vector<ResponsePoint> ComputeFrequencyResponse(const CircuitModel& model,
                                                    std::span<const double> frequencies,
                                                    ProgressFn progress = {});
ResponsePoint ComputeResponseAt(const CircuitModel& model, double frequency_hz,
                                double reference_phase_deg);

struct BandEdges {
  bool found = false;
  double minimum_hz = 0.0;
  double minimum_db = 0.0;
  std::vector<double> edges_hz;
};
BandEdges FindBandEdges(const CircuitModel& model, std::span<const ResponsePoint> sweep,
                        double above_minimum_db = 3.0);

}  // namespace kiv
