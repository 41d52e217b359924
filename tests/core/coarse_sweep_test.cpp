// Sweeps far too coarse for the circuit: the unwrapped phase, the cursor's
// phase and every band edge must still be what a dense sweep shows.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis/attenuation_level.h"
#include "analysis/fast_solver.h"
#include "analysis/frequency_response.h"
#include "model/new_circuit_model.h"
#include "tests/core/test_circuit.h"

namespace kiv {
namespace {

constexpr double kDegreesPerRadian = 180.0 / 3.14159265358979323846;

// The benchmark's LC ladder (bench/ladder_circuit.h): 50 ohm each end,
// 2.5 uH series arms and 1 nF shunt arms on the odd nodes 3..999, cut-off
// 1 / (pi sqrt(LC)) = 6.366 MHz.
CircuitModelPtr Ladder999() {
  auto model = NewCircuitModel();
  std::vector<test::Part> parts = {{'R', 50, 1, 3}};
  for (int node = 3; node <= 999; node += 2) {
    parts.push_back({'C', 1e-9, node, 0});
    if (node < 999) parts.push_back({'L', 2.5e-6, node, node + 2});
  }
  parts.push_back({'R', 50, 999, 0});
  test::PutElements(*model, parts, 999);
  model->f_min = 1e3;
  model->f_max = 1e7;
  model->gain_hosei = 6.02;
  return model;
}

// A band-pass of Q 1000 around 1 MHz (a series resonator, then a shunt
// one): the phase turns a whole turn within a few kHz.
CircuitModelPtr NarrowBandPass() {
  auto model = NewCircuitModel();
  const double w0 = 2 * 3.14159265358979323846 * 1e6, b = 2 * 3.14159265358979323846 * 1e3;
  const double l1 = 1.414 * 50 / b, c2 = 1.414 / (b * 50);
  test::PutElements(*model,
                    {{'R', 50, 1, 2},
                     {'L', l1, 2, 3},
                     {'C', 1 / (w0 * w0 * l1), 3, 4},
                     {'C', c2, 4, 0},
                     {'L', 1 / (w0 * w0 * c2), 4, 0},
                     {'R', 50, 4, 0}},
                    4);
  model->f_min = 1e5;
  model->f_max = 1e7;
  model->gain_hosei = 6.02;
  return model;
}

// The reference: atan2 of the exact solver's A on a grid fine enough that
// neighbours differ by far less than half a turn, unwrapped the plain way.
struct DensePhase {
  std::vector<double> f, phase_deg;
  double At(double frequency) const {  // continued from the nearest grid point
    const auto it = std::lower_bound(f.begin(), f.end(), frequency);
    std::size_t i = std::min<std::size_t>(it - f.begin(), f.size() - 1);
    if (i > 0 && frequency - f[i - 1] < f[i] - frequency) --i;
    return phase_deg[i];
  }
};

DensePhase DenseReference(const CircuitModel& model, std::vector<double> f) {
  std::vector<Complex> a(f.size());
  MakeAttenuationBatch(model)(f, a);
  DensePhase dense{f, std::vector<double>(f.size())};
  double previous = NAN;
  for (std::size_t i = 0; i < f.size(); ++i) {
    double p = std::atan2(a[i].im, a[i].re) * kDegreesPerRadian;
    if (!std::isnan(previous)) p += 360 * std::round((previous - p) / 360);
    dense.phase_deg[i] = previous = p;
  }
  return dense;
}

// Whole turns between a computed phase and the reference near it (both are
// atan2 plus turns; the reference point lies within a small step).
double TurnsApart(double phase_deg, double reference_deg) {
  return std::round((phase_deg - reference_deg) / 360);
}

TEST(CoarseSweep, LadderPhaseHasTheDenseTurnCount) {
  const auto model = Ladder999();
  // 100 Hz apart up to 4 MHz: the delay there is below 40 us, a step below 2 degrees.
  std::vector<double> grid;
  for (double f = 1e3; f <= 4.0001e6; f += 100) grid.push_back(f);
  const DensePhase dense = DenseReference(*model, grid);
  for (int points : {5, 21, 1001}) {
    const auto sweep = ComputeFrequencyResponse(
        *model, SweepFrequencies(model->f_min, model->f_max, points, SweepScale::kLogarithmic));
    int compared = 0;
    for (const ResponsePoint& p : sweep) {
      if (p.frequency_hz > 4e6) continue;
      ++compared;
      EXPECT_EQ(TurnsApart(p.phase_deg, dense.At(p.frequency_hz)), 0)
          << points << " points, " << p.frequency_hz << " Hz: " << p.phase_deg << " against "
          << dense.At(p.frequency_hz);
    }
    EXPECT_GT(compared, points / 2);
    // Every pole adds delay: the phase of A never falls where it is defined,
    // up to the stop band where it nears 998 quarter turns.
    double previous = -INFINITY;
    for (const ResponsePoint& p : sweep) {
      if (std::isnan(p.phase_deg)) continue;
      EXPECT_GT(p.phase_deg, previous - 1e-6) << points << " points, " << p.frequency_hz;
      EXPECT_LT(p.phase_deg, 998 * 90.0 + 1.0) << points << " points, " << p.frequency_hz;
      previous = p.phase_deg;
    }
  }
}

TEST(CoarseSweep, NarrowBandPassPhaseHasTheDenseTurnCount) {
  const auto model = NarrowBandPass();
  std::vector<double> grid;  // 1e-5 relative: 10 Hz at the 1 kHz wide band
  for (double f = model->f_min; f <= model->f_max * (1 + 1e-9); f *= 1 + 1e-5) grid.push_back(f);
  const DensePhase dense = DenseReference(*model, grid);
  for (int points : {5, 21, 1001}) {
    const auto sweep = ComputeFrequencyResponse(
        *model, SweepFrequencies(model->f_min, model->f_max, points, SweepScale::kLogarithmic));
    for (const ResponsePoint& p : sweep) {
      EXPECT_EQ(TurnsApart(p.phase_deg, dense.At(p.frequency_hz)), 0)
          << points << " points, " << p.frequency_hz << " Hz: " << p.phase_deg;
    }
    // A cursor inside the band, continued from the nearest sweep point.
    for (double f : {999.5e3, 1.0004e6, 1.3e6}) {
      const auto nearest = std::min_element(sweep.begin(), sweep.end(), [&](auto& x, auto& y) {
        return std::fabs(x.frequency_hz - f) < std::fabs(y.frequency_hz - f);
      });
      const ResponsePoint at = ComputeResponseAt(*model, f, *nearest);
      EXPECT_EQ(TurnsApart(at.phase_deg, dense.At(f)), 0) << points << " points, cursor " << f;
    }
  }
}

TEST(CoarseSweep, EveryLadderCrossingIsFoundWhateverTheSweep) {
  const auto model = Ladder999();
  // The dense reference where 16 Hz steps resolve the ripples (closer to
  // the cut-off they narrow to a fraction of a hertz).
  const double low = 4.4e6, high = 6.0e6;
  std::vector<double> grid;
  for (int i = 0; i <= 100000; ++i) grid.push_back(low + (high - low) * i / 100000);
  std::vector<Complex> a(grid.size());
  MakeAttenuationBatch (*model)(grid, a);
  for (int points : {21, 1001}) {
    const auto sweep = ComputeFrequencyResponse(
        *model, SweepFrequencies(model->f_min, model->f_max, points, SweepScale::kLogarithmic));
    const BandEdges band = FindBandEdges(*model, sweep);
    ASSERT_TRUE(band.found);
    EXPECT_TRUE(band.complete);
    const double target = band.minimum_db + 3.0;
    std::vector<double> dense;
    for (std::size_t i = 1; i < grid.size(); ++i) {
      const bool below = AttenuationLevel(a[i], model->gain_hosei) < target;
      if (below != (AttenuationLevel(a[i - 1], model->gain_hosei) < target)) {
        dense.push_back(grid[i]);
      }
    }
    std::vector<double> found;
    for (double e : band.edges_hz) {
      if (e > low && e < high) found.push_back(e);
    }
    ASSERT_EQ(found.size(), dense.size()) << points << " points";
    for (std::size_t k = 0; k < found.size(); ++k) {
      EXPECT_NEAR(found[k], dense[k], 16.0) << points << " points, crossing " << k;
    }
    // Beyond the dense range: about 6.366 MHz is the last, the pass band's edge.
    ASSERT_FALSE(band.edges_hz.empty());
    EXPECT_NEAR(band.edges_hz.front(), 4.49786e6, 10.0);
    EXPECT_NEAR(band.edges_hz.back(), 6.36617e6, 10.0);
    EXPECT_EQ(band.edges_hz.size(), 499u) << points << " points";
    EXPECT_EQ(band.pass_low_hz, model->f_min);
    EXPECT_EQ(band.pass_high_hz, band.edges_hz.back());
  }
}

TEST(CoarseSweep, BandPassEdgesBetweenFivePoints) {
  // Five points miss the 1 kHz band entirely; its two edges are still found.
  const auto model = NarrowBandPass();
  const auto sweep = ComputeFrequencyResponse(
      *model, SweepFrequencies(model->f_min, model->f_max, 5, SweepScale::kLogarithmic));
  const BandEdges band = FindBandEdges(*model, sweep);
  ASSERT_EQ(band.edges_hz.size(), 2u);
  EXPECT_NEAR(band.minimum_hz, 1e6, 5.0);
  EXPECT_NEAR(band.edges_hz[1] - band.edges_hz[0], 1e3, 10.0);
  EXPECT_EQ(band.pass_low_hz, band.edges_hz[0]);
  EXPECT_EQ(band.pass_high_hz, band.edges_hz[1]);
}

}  // namespace
}  // namespace kiv
