#include "tolerance/monte_carlo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/attenuation_level.h"
#include "analysis/fast_solver.h"
#include "analysis/frequency_response.h"
#include "analysis/nodal_solver.h"
#include "model/circuit_reader.h"
#include "model/new_circuit_model.h"
#include "plot/recording_surface.h"
#include "tolerance/envelope_plot.h"
#include "tolerance/tolerance_report.h"

namespace kiv {
namespace {

CircuitModelPtr ReadExample(const std::string& name) {
  CircuitModelPtr model = NewCircuitModel();
  const ReadResult read = ReadCircuitFile(std::string(KIV_EXAMPLES_DIR) + "/" + name, *model);
  EXPECT_EQ(read.status, ReadStatus::kRead) << read.message;
  return model;
}

bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// The level the literal solver gives, one frequency at a time: the reference
// for `kiv freq`'s values, independent of the fast solver's batching.
double LiteralLevel(CircuitModel& model, double f) {
  std::vector<Complex> out(1);
  const double frequencies[] = {f};
  MakeLiteralAttenuationBatch(model)(frequencies, out);
  return AttenuationLevel(out[0], model.gain_hosei);
}

MonteCarloSettings Settings(const CircuitModel& model, const char* tolerances, int runs,
                            ToleranceDistribution distribution = ToleranceDistribution::kUniform) {
  MonteCarloSettings settings;
  std::string error;
  settings.tolerances = *ParseTolerances(tolerances, model, error);
  settings.runs = runs;
  settings.seed = 7;
  settings.distribution = distribution;
  return settings;
}

TEST(MonteCarlo, ZeroToleranceGivesTheNominalTraceBitForBit) {
  for (const char* name : {"butterworth7.kiv", "bandpass.kiv", "lowpass.kiv"}) {
    CircuitModelPtr model = ReadExample(name);
    const auto sweep = SweepFrequencies(model->f_min, model->f_max, 1001, SweepScale::kLinear);
    const MonteCarloResult r =
        RunMonteCarlo(*model, sweep, {}, Settings(*model, "R=0%,L=0%,C=0%", 20));
    // kiv freq's levels: the fast solver over the same sweep.
    std::vector<Complex> a(sweep.size());
    MakeAttenuationBatch (*model)(sweep, a);
    std::vector<double> freq_levels;
    for (Complex v : a) freq_levels.push_back(AttenuationLevel(v, model->gain_hosei));
    EXPECT_TRUE(SameBits(r.nominal_db, freq_levels)) << name;
    for (const auto* column : {&r.min_db, &r.p05_db, &r.p50_db, &r.p95_db, &r.max_db}) {
      EXPECT_TRUE(SameBits(*column, r.nominal_db)) << name;
    }
    EXPECT_EQ(r.nominal_db[500], LiteralLevel(*model, sweep[500])) << name;
  }
}

TEST(MonteCarlo, NominalLiesInsideTheEnvelopeAndPercentilesAreOrdered) {
  const CircuitModelPtr model = ReadExample("bandpass.kiv");
  const auto sweep = SweepFrequencies(model->f_min, model->f_max, 301, SweepScale::kLinear);
  for (auto distribution : {ToleranceDistribution::kUniform, ToleranceDistribution::kNormal}) {
    const MonteCarloResult r =
        RunMonteCarlo(*model, sweep, {}, Settings(*model, "R=1%,L=5%,C=5%", 400, distribution));
    int spread = 0;
    for (std::size_t i = 0; i < sweep.size(); ++i) {
      EXPECT_LE(r.min_db[i], r.nominal_db[i]) << i;
      EXPECT_GE(r.max_db[i], r.nominal_db[i]) << i;
      EXPECT_LE(r.min_db[i], r.p05_db[i]) << i;
      EXPECT_LE(r.p05_db[i], r.p50_db[i]) << i;
      EXPECT_LE(r.p50_db[i], r.p95_db[i]) << i;
      EXPECT_LE(r.p95_db[i], r.max_db[i]) << i;
      spread += r.max_db[i] > r.min_db[i];
    }
    EXPECT_EQ(spread, static_cast<int>(sweep.size()));  // the tolerances do spread it
  }
}

TEST(MonteCarlo, DrawsStayWithinTheirTolerancesAndUnlistedKindsKeepTheirValues) {
  const CircuitModelPtr model = ReadExample("butterworth7.kiv");
  for (auto distribution : {ToleranceDistribution::kUniform, ToleranceDistribution::kNormal}) {
    const MonteCarloSettings settings = Settings(*model, "L=5%,C=2%,C3=0.5%", 500, distribution);
    double widest_c = 0.0;
    for (int run = 1; run < 500; ++run) {
      const std::vector<double> v = RunValues(*model, settings, run);
      for (int e = 0; e < model->element_count; ++e) {
        const double ratio = v[e] / model->element_value[e] - 1.0;
        const double tol = ToleranceOf(settings.tolerances, *model, e);
        if (tol == 0.0) {
          EXPECT_EQ(v[e], model->element_value[e]);
        }
        EXPECT_LE(std::fabs(ratio), tol * (1 + 1e-12));
        if (model->element_kind[e] == 'C' && tol == 0.02)
          widest_c = std::max(widest_c, std::fabs(ratio));
      }
    }
    // Reaches near the edge: uniform surely, the normal's 3-sigma tail in 2000 draws too.
    EXPECT_GT(widest_c, 0.02 * (distribution == ToleranceDistribution::kUniform ? 0.99 : 0.8));
  }
}

// The spread at the cut-off against the linear estimate sqrt(sum (S_i sigma_i)^2),
// S_i = d level / d ln(value_i) by central differences of the literal solver.
TEST(MonteCarlo, SpreadAtTheCutOffMatchesTheLinearSensitivityEstimate) {
  CircuitModelPtr model = ReadExample("butterworth7.kiv");
  const double cutoff = 1e6;
  const double tol = 0.01;
  double sum_squares = 0.0;  // sum of S_i^2 over the L and C
  for (int e = 0; e < model->element_count; ++e) {
    if (model->element_kind[e] == 'R') continue;
    const double nominal = model->element_value[e];
    const double h = 1e-5;
    model->element_value[e] = nominal * std::exp(h);
    const double up = LiteralLevel(*model, cutoff);
    model->element_value[e] = nominal * std::exp(-h);
    const double down = LiteralLevel(*model, cutoff);
    model->element_value[e] = nominal;
    const double s = (up - down) / (2 * h);
    sum_squares += s * s;
  }
  struct Case {
    ToleranceDistribution distribution;
    double sigma;  // of the relative change
  } cases[] = {
      {ToleranceDistribution::kUniform, tol / std::sqrt(3.0)},
      // sigma tol/3 truncated at 3 sigma: variance 1 - 6 phi(3) / (2 Phi(3) - 1) of the untruncated
      {ToleranceDistribution::kNormal,
       tol / 3 * std::sqrt(1 - 6 * 0.0044318484119380075 / (2 * 0.9986501019683699 - 1))},
  };
  const double frequencies[] = {cutoff};
  for (const Case& c : cases) {
    const int runs = 4000;
    const MonteCarloResult r =
        RunMonteCarlo(*model, frequencies, {}, Settings(*model, "L=1%,C=1%", runs, c.distribution));
    // The sum of seven independent spreads is close to normal: p95 - p05 = 2 * 1.6449 sigma.
    const double estimate = std::sqrt(sum_squares) * c.sigma;
    const double measured = (r.p95_db[0] - r.p05_db[0]) / (2 * 1.6448536269514722);
    // The standard error of a 5-95 % range estimate of sigma from 4000 samples is about 1.5 %.
    EXPECT_NEAR(measured / estimate, 1.0, 0.06) << static_cast<int>(c.distribution);
    EXPECT_NEAR(r.p50_db[0], r.nominal_db[0], 0.1 * estimate);
  }
}

TEST(MonteCarlo, OneSeedGivesTheSameBitsOnAnyNumberOfThreads) {
  const CircuitModelPtr model = ReadExample("butterworth7.kiv");
  const auto sweep = SweepFrequencies(model->f_min, model->f_max, 201, SweepScale::kLogarithmic);
  const LevelLimit limits[] = {{LimitKind::kPassMax, 1e4, 9e5, 1.0},
                               {LimitKind::kStopMin, 2e6, 5e6, 40.0}};
  MonteCarloSettings settings = Settings(*model, "L=5%,C=5%", 301);
  std::vector<MonteCarloResult> results;
  for (int threads : {1, 2, 3}) {
    settings.threads = threads;
    results.push_back(RunMonteCarlo(*model, sweep, limits, settings));
  }
  for (const MonteCarloResult& r : results) {
    EXPECT_EQ(EnvelopeCsv(r), EnvelopeCsv(results[0]));
    EXPECT_TRUE(SameBits(r.p50_db, results[0].p50_db));
    EXPECT_EQ(r.limit_failures, results[0].limit_failures);
    EXPECT_EQ(r.passing_runs, results[0].passing_runs);
  }
  settings.seed = 8;
  EXPECT_NE(EnvelopeCsv(RunMonteCarlo(*model, sweep, limits, settings)), EnvelopeCsv(results[0]));
}

TEST(MonteCarlo, LimitsClearlyMetOrMissedGiveAllOrNothing) {
  const CircuitModelPtr model = ReadExample("butterworth7.kiv");
  const auto sweep = SweepFrequencies(model->f_min, model->f_max, 501, SweepScale::kLinear);
  const MonteCarloSettings settings = Settings(*model, "L=2%,C=2%", 200);
  struct Case {
    LevelLimit limit;
    int passing;
  } cases[] = {
      {{LimitKind::kPassMax, 1e4, 5e5, 3.0}, 200},   // flat to 0.01 dB there
      {{LimitKind::kStopMin, 3e6, 5e6, 40.0}, 200},  // above 60 dB there
      {{LimitKind::kPassMax, 1e4, 5e5, -1.0}, 0},    // the loss is never below 0 dB
      {{LimitKind::kStopMin, 2e6, 5e6, 200.0}, 0},
  };
  for (const Case& c : cases) {
    const MonteCarloResult r = RunMonteCarlo(*model, sweep, {&c.limit, 1}, settings);
    EXPECT_EQ(r.passing_runs, c.passing) << DescribeLimit(c.limit);
    EXPECT_EQ(r.limit_failures[0], 200 - c.passing);
  }
}

// One run (the nominal circuit): a limit whose level is the trace's own at
// a limit's end frequency, which lies between sweep points, is met; a limit
// one ulp tighter is missed. The trace rises from 1.2 MHz on, so the largest
// level of [F1, F2] is at F2 and the least at F1.
TEST(MonteCarlo, LimitsAreJudgedAtTheirEndFrequenciesToo) {
  CircuitModelPtr model = ReadExample("butterworth7.kiv");
  const auto sweep = SweepFrequencies(1e4, 5e6, 101, SweepScale::kLinear);  // every 49.9 kHz
  const double f1 = 1.23456e6;
  const double f2 = 1.87654e6;
  const double at_f1 = LiteralLevel(*model, f1);
  const double at_f2 = LiteralLevel(*model, f2);
  ASSERT_LT(at_f1, at_f2);
  struct Case {
    LevelLimit limit;
    bool met;
  } cases[] = {
      {{LimitKind::kPassMax, f1, f2, at_f2}, true},
      {{LimitKind::kPassMax, f1, f2, std::nextafter(at_f2, -INFINITY)}, false},
      {{LimitKind::kStopMin, f1, f2, at_f1}, true},
      {{LimitKind::kStopMin, f1, f2, std::nextafter(at_f1, INFINITY)}, false},
      {{LimitKind::kStopMin, f1, f1, at_f1}, true},  // a single frequency
      // Beyond the sweep: judged at its ends only.
      {{LimitKind::kPassMax, 6e6, 7e6, LiteralLevel(*model, 7e6)}, true},
      {{LimitKind::kPassMax, 6e6, 7e6, std::nextafter(LiteralLevel(*model, 7e6), -INFINITY)},
       false},
  };
  for (const Case& c : cases) {
    const MonteCarloResult r =
        RunMonteCarlo(*model, sweep, {&c.limit, 1}, Settings(*model, "C=5%", 1));
    EXPECT_EQ(r.passing_runs, c.met ? 1 : 0) << DescribeLimit(c.limit) << " " << c.limit.db;
  }
}

TEST(MonteCarlo, WilsonIntervalMatchesAnIndependentImplementation) {
  // scipy.stats.binomtest(k, n).proportion_ci(method='wilson')
  struct Case {
    int k, n;
    double low, high;
  } cases[] = {
      {0, 10, 0.0, 0.27753279986288926},
      {10, 10, 0.7224672001371109, 1.0},
      {973, 1000, 0.9610012692469597, 0.981378617225705},
      {609, 1000, 0.5783935161547875, 0.6387722504953615},
      {1, 1, 0.20654931437723745, 1.0},
  };
  for (const Case& c : cases) {
    const YieldInterval y = WilsonInterval(c.k, c.n);
    EXPECT_NEAR(y.low, c.low, 1e-12) << c.k << "/" << c.n;
    EXPECT_NEAR(y.high, c.high, 1e-12) << c.k << "/" << c.n;
    EXPECT_EQ(y.share, static_cast<double>(c.k) / c.n);
  }
}

TEST(MonteCarlo, PercentilesFollowTheNearestRank) {
  // Level = the run's own value of one resistor in a divider, so the sorted
  // levels are known: 20 log10((R1 + R2) / R2) rises with R1.
  CircuitModelPtr model = NewCircuitModel();
  model->element_count = 2;
  model->element_kind[0] = 'R';
  model->element_value[0] = 1000;
  model->element_node_a[0] = 1;
  model->element_node_b[0] = 2;
  model->element_kind[1] = 'R';
  model->element_value[1] = 1000;
  model->element_node_a[1] = 2;
  model->element_node_b[1] = 0;
  model->node_count = 2;
  model->output_node = 2;
  const MonteCarloSettings settings = Settings(*model, "R1=10%", 40);
  const double f[] = {1e3};
  const MonteCarloResult r = RunMonteCarlo(*model, f, {}, settings);
  std::vector<double> levels;
  for (int run = 0; run < 40; ++run) {
    const std::vector<double> v = RunValues(*model, settings, run);
    levels.push_back(20 * std::log10((v[0] + v[1]) / v[1]));
  }
  std::sort(levels.begin(), levels.end());
  // ranks ceil(p * 40 / 100): 2, 20, 38
  EXPECT_NEAR(r.min_db[0], levels[0], 1e-12);
  EXPECT_NEAR(r.p05_db[0], levels[1], 1e-12);
  EXPECT_NEAR(r.p50_db[0], levels[19], 1e-12);
  EXPECT_NEAR(r.p95_db[0], levels[37], 1e-12);
  EXPECT_NEAR(r.max_db[0], levels[39], 1e-12);
}

// A thousand runs: the envelope comes from the runs' magnitudes and only its
// five levels are taken; it must be what sorting every run's own level, from
// the literal solver, gives. Yields likewise, with limits at levels some run
// has exactly, where the judgement cannot be made on the magnitude alone.
TEST(MonteCarlo, ManyRunsGiveTheSortedLevelsOfTheLiteralSolver) {
  CircuitModelPtr model = ReadExample("butterworth7.kiv");
  const double f[] = {2e5, 1.1e6, 3e6};
  const MonteCarloSettings settings = Settings(*model, "L=5%,C=5%", 1000);
  std::vector<std::vector<double>> levels(std::size(f));
  for (int run = 0; run < settings.runs; ++run) {
    CircuitModelPtr board = NewCircuitModel();
    *board = *model;
    const std::vector<double> values = RunValues(*model, settings, run);
    std::copy(values.begin(), values.end(), board->element_value.begin());
    for (std::size_t i = 0; i < std::size(f); ++i) levels[i].push_back(LiteralLevel(*board, f[i]));
  }
  // Limits at the cut-off on the 300th smallest level: a run with that very
  // level meets "at most" and "at least" alike.
  std::vector<double> at_cut_off = levels[1];
  std::sort(at_cut_off.begin(), at_cut_off.end());
  const LevelLimit limits[] = {{LimitKind::kPassMax, 1.1e6, 1.1e6, at_cut_off[299]},
                               {LimitKind::kStopMin, 1.1e6, 1.1e6, at_cut_off[299]}};
  const MonteCarloResult r = RunMonteCarlo(*model, f, limits, settings);
  EXPECT_EQ(r.limit_failures[0], 700);
  EXPECT_EQ(r.limit_failures[1], 299);
  for (std::size_t i = 0; i < std::size(f); ++i) {
    std::vector<double> sorted = levels[i];
    std::sort(sorted.begin(), sorted.end());
    // ranks ceil(p * 1000 / 100): 50, 500, 950
    EXPECT_EQ(r.nominal_db[i], levels[i][0]) << f[i];
    EXPECT_EQ(r.min_db[i], sorted[0]) << f[i];
    EXPECT_EQ(r.p05_db[i], sorted[49]) << f[i];
    EXPECT_EQ(r.p50_db[i], sorted[499]) << f[i];
    EXPECT_EQ(r.p95_db[i], sorted[949]) << f[i];
    EXPECT_EQ(r.max_db[i], sorted[999]) << f[i];
  }
}

TEST(MonteCarlo, CancelStopsTheRuns) {
  const CircuitModelPtr model = ReadExample("butterworth7.kiv");
  const auto sweep = SweepFrequencies(model->f_min, model->f_max, 1001, SweepScale::kLinear);
  CancelToken cancel;
  long long last = 0;
  const auto progress = [&](long long done, long long total) {
    EXPECT_EQ(total, 100000);
    last = done;
    if (done >= 10) cancel.Cancel();
  };
  EXPECT_THROW(
      RunMonteCarlo(*model, sweep, {}, Settings(*model, "C=5%", 100000), progress, &cancel),
      Cancelled);
  EXPECT_GE(last, 10);
  EXPECT_LT(last, 1000);
}

}  // namespace
}  // namespace kiv

namespace kiv {
namespace {

// The picture is the classic plot call for call, with the band's strokes
// put in just before the curve: 1001 outer and 1001 inner strokes, each
// spanning the rows of its level range.
TEST(EnvelopePlot, IsTheClassicPlotWithTheBandBeforeTheCurve) {
  const CircuitModelPtr model = ReadExample("butterworth7.kiv");
  const auto sweep = SweepFrequencies(model->f_min, model->f_max, 1001, SweepScale::kLinear);
  const MonteCarloResult r = RunMonteCarlo(*model, sweep, {}, Settings(*model, "L=5%,C=5%", 50));
  RecordingSurface plain(1080, 820);
  DrawFrequencyResponse(plain, *model, MakeAttenuationBatch(*model));
  RecordingSurface banded(1080, 820);
  DrawToleranceEnvelope(banded, *model, MakeAttenuationBatch(*model), r);

  std::vector<DrawCall> without_band;
  int strokes[2] = {0, 0};
  int band = -1;  // 0 outer, 1 inner
  bool curve_started = false;
  for (const DrawCall& call : banded.calls()) {
    if (call.kind == DrawCallKind::kSelectPen) {
      band = call.color == COLOR_ENVELOPE_OUTER ? 0 : call.color == COLOR_ENVELOPE_INNER ? 1 : -1;
      if (call.color == COLOR_BLACK) curve_started = true;
      if (band >= 0) {
        EXPECT_FALSE(curve_started);
        continue;
      }
    }
    if (band >= 0) {
      if (call.kind == DrawCallKind::kLineTo) ++strokes[band];
      continue;
    }
    without_band.push_back(call);
  }
  EXPECT_EQ(strokes[0], 1001);
  EXPECT_EQ(strokes[1], 1001);
  EXPECT_EQ(without_band, plain.calls());
}

}  // namespace
}  // namespace kiv
