#include "design/rounding_report.h"

#include <cmath>

#include "design/ladder_levels.h"

namespace kiv::design {
namespace {

double LargestChange(const FilterDesign& design, const std::vector<double>& frequencies) {
  const DesignRequest& r = design.request;
  const double hosei = AvailablePowerHoseiDb(r.rs_ohms, r.rl_ohms);
  const std::vector<double> exact = LadderLevelsDb(design.exact, hosei, frequencies);
  const std::vector<double> rounded = LadderLevelsDb(*design.rounded, hosei, frequencies);
  double largest = 0.0;
  for (std::size_t i = 0; i < frequencies.size(); ++i) {
    largest = std::max(largest, std::abs(rounded[i] - exact[i]));
  }
  return largest;
}

}  // namespace

RoundingReport CompareRounded(const FilterDesign& design) {
  RoundingReport report;
  const std::vector<LadderElement>& exact = design.exact.elements;
  for (std::size_t i = 0; i < exact.size(); ++i) {
    if (exact[i].kind == 'R') continue;
    const double rounded = design.rounded->elements[i].value;
    report.values.push_back({exact[i], rounded, 100.0 * (rounded / exact[i].value - 1.0)});
  }
  // From near the through point (omega 0 itself is DC or infinity for some
  // types) to the cut-off.
  std::vector<double> passband;
  for (int k = 1; k <= PASSBAND_POINTS; ++k) {
    for (double f : FrequenciesAt(design.request.band, static_cast<double>(k) / PASSBAND_POINTS)) {
      passband.push_back(f);
    }
  }
  report.passband_change_db = LargestChange(design, passband);
  report.stopband_change_db = NAN;
  if (design.stopband_edge_hz > 0.0) {
    const double omega = NormalisedFrequency(design.request.band, design.stopband_edge_hz);
    report.stopband_change_db = LargestChange(design, FrequenciesAt(design.request.band, omega));
  }
  return report;
}

}  // namespace kiv::design
