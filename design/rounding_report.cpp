#include "design/rounding_report.h"

#include <algorithm>
#include <cmath>

#include "design/ladder_levels.h"
#include "model/new_circuit_model.h"

namespace kiv::design {
namespace {

// The largest |level change| over frequencies[from, to).
double LargestChange(const std::vector<double>& exact, const std::vector<double>& rounded,
                     std::size_t from, std::size_t to) {
  double largest = 0.0;
  for (std::size_t i = from; i < to; ++i)
    largest = std::max(largest, std::abs(rounded[i] - exact[i]));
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
  // types) to the cut-off, then the stop-band edge.
  const FrequencyBand& band = design.request.band;
  std::vector<double> frequencies;
  for (int k = 1; k <= PASSBAND_POINTS; ++k) {
    for (double f : FrequenciesAt(band, static_cast<double>(k) / PASSBAND_POINTS)) {
      frequencies.push_back(f);
    }
  }
  const std::size_t passband = frequencies.size();
  if (design.stopband_edge_hz > 0.0) {
    for (double f : FrequenciesAt(band, NormalisedFrequency(band, design.stopband_edge_hz))) {
      frequencies.push_back(f);
    }
  }
  const double hosei = AvailablePowerHoseiDb(design.request.rs_ohms, design.request.rl_ohms);
  CircuitModelPtr workspace = NewCircuitModel();
  const std::vector<double> exact_db = LadderLevelsDb(*workspace, design.exact, hosei, frequencies);
  const std::vector<double> rounded_db =
      LadderLevelsDb(*workspace, *design.rounded, hosei, frequencies);
  report.passband_change_db = LargestChange(exact_db, rounded_db, 0, passband);
  report.stopband_change_db =
      design.stopband_edge_hz > 0.0
          ? LargestChange(exact_db, rounded_db, passband, frequencies.size())
          : NAN;
  return report;
}

}  // namespace kiv::design
