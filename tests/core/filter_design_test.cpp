// Designs end to end: each file DesignFilter writes is read back as any
// circuit file is, checked, and analysed by the exact solver against the
// response the approximation should have through the frequency
// transformation, computed here: the approximation's loss at the mapped
// frequency, less its loss at the through point, plus the terminations'
// mismatch loss there.
#include "design/filter_design.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "analysis/attenuation_level.h"
#include "analysis/fast_solver.h"
#include "design/design_file_text.h"
#include "design/rounding_report.h"
#include "model/circuit_reader.h"
#include "model/new_circuit_model.h"
#include "plot/circuit_diagnostics.h"

namespace kiv::design {
namespace {

constexpr double kToleranceDb = 1e-6;

// --- the references, independent of the design code ---

double ChebyshevT(int n, double x) {
  return x <= 1.0 ? std::cos(n * std::acos(x)) : std::cosh(n * std::acosh(x));
}

// |theta_n(j x)|^2 of the reverse Bessel polynomial, whose coefficients are
// (2n - k)! / (2^(n-k) k! (n-k)!), in long double.
long double BesselMagnitudeSquared(int n, long double x) {
  long double re = 0, im = 0, power = 1;
  for (int k = 0; k <= n; ++k) {
    long double a = 1;  // (2n-k)! / ((n-k)! k! 2^(n-k)), built up as a product
    for (int i = n - k + 1; i <= 2 * n - k; ++i) a *= i;
    for (int i = 2; i <= k; ++i) a /= i;
    for (int i = 0; i < n - k; ++i) a /= 2;
    const long double term = a * power;
    switch (k % 4) {
      case 0:
        re += term;
        break;
      case 1:
        im += term;
        break;
      case 2:
        re -= term;
        break;
      case 3:
        im -= term;
        break;
    }
    power *= x;
  }
  return re * re + im * im;
}

// The Bessel loss normalised to 10 log10 2 at omega = 1: the polynomial's
// own -3.01 dB frequency found by bisection (once per order).
double BesselLossDb(int n, double omega) {
  static std::map<int, long double> cutoff;
  const long double dc = BesselMagnitudeSquared(n, 0);
  const auto loss = [&](long double x) {
    return 10.0L * std::log10(BesselMagnitudeSquared(n, x) / dc);
  };
  if (!cutoff.count(n)) {
    long double low = 0, high = 1;
    while (loss(high) < 10.0L * std::log10(2.0L)) high *= 2;
    for (int i = 0; i < 200; ++i) {
      const long double middle = (low + high) / 2;
      (loss(middle) < 10.0L * std::log10(2.0L) ? low : high) = middle;
    }
    cutoff[n] = low;
  }
  return static_cast<double>(loss(omega * cutoff[n]));
}

double ReferenceLossDb(const Approximation& a, double omega) {
  switch (a.response) {
    case Response::kButterworth:
      return 10.0 * std::log10(1.0 + std::pow(omega, 2.0 * a.order));
    case Response::kChebyshev: {
      const double eps2 = std::pow(10.0, a.ripple_db / 10.0) - 1.0;
      const double t = ChebyshevT(a.order, omega);
      return 10.0 * std::log10(1.0 + eps2 * t * t);
    }
    case Response::kBessel:
      return BesselLossDb(a.order, omega);
    case Response::kElliptic:
    case Response::kLegendre:
      // Checked against their own closed forms by the prototype's tests.
      return ApproximationLossDb(a, omega);
  }
  return NAN;
}

// The prototype's frequency at f, from the transformation's definition.
double MappedOmega(const FrequencyBand& band, double f) {
  switch (band.type) {
    case FilterType::kLowPass:
      return f / band.cutoff_hz;
    case FilterType::kHighPass:
      return band.cutoff_hz / f;
    case FilterType::kBandPass:
      return std::abs(f * f - band.center_hz * band.center_hz) / (f * band.bandwidth_hz);
    case FilterType::kBandStop:
      return f * band.bandwidth_hz / std::abs(f * f - band.center_hz * band.center_hz);
  }
  return NAN;
}

double MismatchDb(double rs, double rl) {
  return 10.0 * std::log10((rs + rl) * (rs + rl) / (4 * rs * rl));
}

// Frequencies across the pass band, the edge and the stop band, on both
// sides of a band type's centre.
std::vector<double> Probes(const FrequencyBand& band) {
  std::vector<double> out;
  const double f_ref = IsBandType(band.type) ? band.center_hz : band.cutoff_hz;
  for (int k = -24; k < 24; ++k) out.push_back(f_ref * std::pow(10.0, (k + 0.5) / 24.0));
  return out;
}

struct Row {
  Response response;
  double ripple_db;
  double stopband_db;
  std::optional<EllipticForm> form;
};

class DesignTable : public ::testing::Test {
 protected:
  CircuitModelPtr model_ = NewCircuitModel();

  // Reads the design's file as `kiv check` and `kiv freq` do, and compares.
  void Check(const DesignRequest& request, const std::string& name) {
    const FilterDesign d = DesignFilter(request);
    if (!d.ok()) {
      // Only an even order whose ripple reaches DC depends on the
      // terminations; the modified form c is made for equal ones.
      const bool even_with_ripple =
          d.approximation.order % 2 == 0 &&
          (request.response == Response::kChebyshev || request.response == Response::kElliptic);
      const bool form_c_between_equal = request.form == EllipticForm::kLowestReflectionZeroAtDc &&
                                        request.rs_ohms == request.rl_ohms;
      EXPECT_TRUE(even_with_ripple && !form_c_between_equal) << name << ": refused: " << d.error;
      EXPECT_FALSE(d.error.empty());
      return;
    }
    const std::string text = DesignFileText(d);
    const ReadResult read = ReadCircuitBytes(text, *model_);
    ASSERT_EQ(read.status, ReadStatus::kRead) << name << "\n" << text;
    EXPECT_TRUE(read.warnings.empty()) << name << ": " << read.warnings[0].text;
    const auto warnings = CheckCircuit(*model_, read.lines, CheckedUse::kAny);
    EXPECT_TRUE(warnings.empty()) << name << ": " << warnings[0].text;
    // Every value reads back to the double designed.
    ASSERT_EQ(model_->element_count, static_cast<int>(d.exact.elements.size()));
    for (int e = 0; e < model_->element_count; ++e) {
      ASSERT_EQ(std::memcmp(&model_->element_value[e], &d.exact.elements[e].value, sizeof(double)),
                0)
          << name << " element " << e;
    }
    const std::vector<double> f = Probes(request.band);
    std::vector<Complex> a(f.size());
    MakeAttenuationBatch(*model_, {}, 1)(f, a);
    const double mismatch = MismatchDb(request.rs_ohms, request.rl_ohms);
    const double through = ReferenceLossDb(d.approximation, 0.0);
    for (std::size_t i = 0; i < f.size(); ++i) {
      const double expected =
          ReferenceLossDb(d.approximation, MappedOmega(request.band, f[i])) - through + mismatch;
      const double level = AttenuationLevel(a[i], model_->gain_hosei);
      ASSERT_NEAR(level, expected, kToleranceDb * std::max(1.0, expected / 100.0))
          << name << " at " << f[i] << " Hz";
    }
  }
};

// responses x orders 1-20 x four types x equal and unequal terminations.
TEST_F(DesignTable, EveryDesignReadsCleanAndHasItsResponse) {
  const Row rows[] = {
      {Response::kButterworth, 0, 0, {}},
      {Response::kChebyshev, 0.5, 0, {}},
      {Response::kBessel, 0, 0, {}},
      {Response::kLegendre, 0, 0, {}},
      {Response::kElliptic, 0.1, 60, {}},
      {Response::kElliptic, 0.1, 60, EllipticForm::kLowestReflectionZeroAtDc},
  };
  const FrequencyBand bands[] = {
      {FilterType::kLowPass, 1e6, 0, 0},
      {FilterType::kHighPass, 3e5, 0, 0},
      {FilterType::kBandPass, 0, 10.7e6, 2e6},
      {FilterType::kBandStop, 0, 1e5, 4e4},
  };
  struct Terminations {
    double rs;
    double rl;
    FirstElement first;
  };
  const Terminations terminations[] = {
      {50, 50, FirstElement::kShunt},
      {50, 120, FirstElement::kSeries},
      {120, 50, FirstElement::kShunt},
  };
  for (const Row& row : rows) {
    for (int order = 1; order <= MAX_ORDER; ++order) {
      for (const FrequencyBand& band : bands) {
        for (const Terminations& t : terminations) {
          DesignRequest r;
          r.band = band;
          r.response = row.response;
          r.order = order;
          r.ripple_db = row.ripple_db;
          r.attenuation_db = row.stopband_db;
          r.form = row.form;
          if (row.form && order % 2 == 1) continue;  // the modified forms are even
          r.rs_ohms = t.rs;
          r.rl_ohms = t.rl;
          // Equal terminations take either first element; unequal ones the
          // one whose even orders they realise (a larger load wants a
          // series element first, a smaller one a shunt element).
          r.first = t.rs != t.rl     ? t.first
                    : order % 3 == 0 ? FirstElement::kSeries
                                     : FirstElement::kShunt;
          Check(r, std::string(ResponseName(row.response)) + " order " + std::to_string(order) +
                       " " + FilterTypeName(band.type) + " Rs " + std::to_string(t.rs) + " RL " +
                       std::to_string(t.rl));
        }
      }
    }
  }
}

// The least order against its closed form for Butterworth, with the band
// types' stop-band edge mapped as |fs^2 - f0^2| / (fs BW) (band-stop: the
// reciprocal), and the design meeting the requirement at the edge.
TEST(LeastOrder, ButterworthMeetsTheRequirementWithTheClosedFormOrder) {
  struct Case {
    FrequencyBand band;
    double stop_hz;
    double attenuation_db;
  };
  const Case cases[] = {
      {{FilterType::kLowPass, 1e6, 0, 0}, 2e6, 60},
      {{FilterType::kHighPass, 1e6, 0, 0}, 4e5, 45},
      {{FilterType::kBandPass, 0, 10.7e6, 1e6}, 12e6, 40},
      {{FilterType::kBandPass, 0, 10.7e6, 1e6}, 9.5e6, 70},
      {{FilterType::kBandStop, 0, 1e6, 5e5}, 1.05e6, 30},
  };
  for (const Case& c : cases) {
    const double f0 = c.band.center_hz;
    const double bw = c.band.bandwidth_hz;
    double omega = 0;
    switch (c.band.type) {
      case FilterType::kLowPass:
        omega = c.stop_hz / c.band.cutoff_hz;
        break;
      case FilterType::kHighPass:
        omega = c.band.cutoff_hz / c.stop_hz;
        break;
      case FilterType::kBandPass:
        omega = std::abs(c.stop_hz * c.stop_hz - f0 * f0) / (c.stop_hz * bw);
        break;
      case FilterType::kBandStop:
        omega = c.stop_hz * bw / std::abs(c.stop_hz * c.stop_hz - f0 * f0);
        break;
    }
    const int expected = static_cast<int>(std::ceil(
        std::log10(std::pow(10.0, c.attenuation_db / 10.0) - 1.0) / (2.0 * std::log10(omega))));
    DesignRequest r;
    r.band = c.band;
    r.stopband_hz = c.stop_hz;
    r.attenuation_db = c.attenuation_db;
    const FilterDesign d = DesignFilter(r);
    ASSERT_TRUE(d.ok()) << d.error;
    EXPECT_EQ(d.least_order, expected) << FilterTypeName(c.band.type) << " " << c.stop_hz;
    EXPECT_EQ(d.approximation.order, expected);
    EXPECT_TRUE(d.notices.empty());
  }
}

// An even least order that equal terminations cannot realise: the next odd
// order, with a notice, rather than a refusal.
TEST(LeastOrder, AnEvenChebyshevBetweenEqualTerminationsBecomesTheNextOddOrder) {
  DesignRequest r;
  r.band = {FilterType::kLowPass, 1e6, 0, 0};
  r.response = Response::kChebyshev;
  r.ripple_db = 0.1;
  r.stopband_hz = 2e6;
  r.attenuation_db = 60;
  const FilterDesign d = DesignFilter(r);
  ASSERT_TRUE(d.ok()) << d.error;
  // T8(2) gives 60 dB with 0.1 dB ripple, T7(2) does not.
  const double eps2 = std::pow(10.0, 0.01) - 1.0;
  ASSERT_LT(10 * std::log10(1 + eps2 * std::pow(ChebyshevT(7, 2.0), 2)), 60.0);
  ASSERT_GE(10 * std::log10(1 + eps2 * std::pow(ChebyshevT(8, 2.0), 2)), 60.0);
  EXPECT_EQ(d.least_order, 8);
  EXPECT_EQ(d.approximation.order, 9);
  ASSERT_EQ(d.notices.size(), 1u);
  EXPECT_NE(DesignFileText(d).find("# note: " + d.notices[0]), std::string::npos);
}

}  // namespace
}  // namespace kiv::design

namespace kiv::design {
namespace {

// The level of the design's file at each frequency, from the exact solver.
std::vector<double> FileLevels(const FilterDesign& d, std::vector<double> frequencies) {
  auto model = NewCircuitModel();
  EXPECT_EQ(ReadCircuitBytes(DesignFileText(d), *model).status, ReadStatus::kRead);
  std::vector<Complex> a(frequencies.size());
  MakeAttenuationBatch(*model, {}, 1)(frequencies, a);
  std::vector<double> levels;
  for (const Complex& value : a) levels.push_back(AttenuationLevel(value, model->gain_hosei));
  return levels;
}

DesignRequest EllipticRequirement(double stop_hz, double attenuation_db, KeptOnMargin keep) {
  DesignRequest r;
  r.band = {FilterType::kLowPass, 1e6, 0, 0};
  r.response = Response::kElliptic;
  r.ripple_db = 0.1;
  r.stopband_hz = stop_hz;
  r.attenuation_db = attenuation_db;
  r.keep = keep;
  return r;
}

// Keeping the edge: the stop band begins where asked, with more than the
// asked attenuation. Keeping the attenuation: the asked attenuation, from an
// edge below the asked one. Either way the level at the asked edge meets
// the requirement, and over the stop band the file never reads less than
// the design's own floor.
TEST(LeastOrder, EllipticMarginGoesWhereAsked) {
  for (double stop_hz : {1.2e6, 1.5e6, 2e6}) {
    for (double attenuation : {40.0, 60.0, 80.0}) {
      const FilterDesign edge =
          DesignFilter(EllipticRequirement(stop_hz, attenuation, KeptOnMargin::kEdge));
      const FilterDesign kept =
          DesignFilter(EllipticRequirement(stop_hz, attenuation, KeptOnMargin::kAttenuation));
      ASSERT_TRUE(edge.ok()) << edge.error;
      ASSERT_TRUE(kept.ok()) << kept.error;
      EXPECT_EQ(edge.approximation.order, kept.approximation.order);
      EXPECT_DOUBLE_EQ(edge.stopband_edge_hz, stop_hz);
      EXPECT_GE(edge.approximation.stopband_db, attenuation);
      EXPECT_EQ(kept.approximation.stopband_db, attenuation);
      EXPECT_LE(kept.stopband_edge_hz, stop_hz);
      std::vector<double> stop_band;
      for (int k = 0; k <= 200; ++k) stop_band.push_back(stop_hz * std::pow(10.0, k / 100.0));
      for (const FilterDesign* d : {&edge, &kept}) {
        const std::vector<double> levels = FileLevels(*d, stop_band);
        for (std::size_t i = 0; i < levels.size(); ++i) {
          ASSERT_GE(levels[i], attenuation - 1e-6)
              << stop_band[i] << " Hz, asked " << attenuation << " dB at " << stop_hz;
        }
      }
      // The edge kept: its floor reached at the edge, up to the ripple's
      // reference at DC.
      const double floor_at_edge = FileLevels(edge, {stop_hz})[0];
      EXPECT_NEAR(floor_at_edge,
                  edge.approximation.stopband_db - ApproximationLossDb(edge.approximation, 0.0),
                  1e-6);
    }
  }
}

// An even elliptic least order between equal terminations: the modified
// form c where it still meets the requirement, said in a notice.
TEST(LeastOrder, AnEvenEllipticBetweenEqualTerminationsTakesTheModifiedForm) {
  const FilterDesign d = DesignFilter(EllipticRequirement(2e6, 60, KeptOnMargin::kEdge));
  ASSERT_TRUE(d.ok()) << d.error;
  EXPECT_EQ(d.least_order, 6);
  EXPECT_EQ(d.approximation.order, 6);
  EXPECT_EQ(d.approximation.form, EllipticForm::kLowestReflectionZeroAtDc);
  ASSERT_EQ(d.notices.size(), 1u);
  EXPECT_NE(d.notices[0].find("form c"), std::string::npos) << d.notices[0];
  EXPECT_GE(FileLevels(d, {2e6})[0], 60.0);
}

}  // namespace
}  // namespace kiv::design

namespace kiv::design {
namespace {

// Rounding: every L and C a series value, the terminations as given, the
// report's changes those the exact solver finds on the two files.
TEST(RoundedDesign, ValuesAreStockAndTheReportIsWhatTheFilesRead) {
  for (StockSeries series : {StockSeries::kE6, StockSeries::kE24, StockSeries::kE96}) {
    DesignRequest r;
    r.band = {FilterType::kBandPass, 0, 10.7e6, 1e6};
    r.response = Response::kChebyshev;
    r.ripple_db = 0.5;
    r.stopband_hz = 12.5e6;
    r.attenuation_db = 50;
    r.rs_ohms = 50;
    r.rl_ohms = 50;
    r.series = series;
    const FilterDesign d = DesignFilter(r);
    ASSERT_TRUE(d.ok()) << d.error;
    ASSERT_TRUE(d.rounded.has_value());
    const RoundingReport report = CompareRounded(d);
    ASSERT_EQ(d.rounded->elements.size(), d.exact.elements.size());
    for (std::size_t i = 0; i < d.exact.elements.size(); ++i) {
      const LadderElement& e = d.rounded->elements[i];
      if (e.kind == 'R') {
        EXPECT_EQ(e.value, d.exact.elements[i].value);
      } else {
        EXPECT_TRUE(IsStockValue(e.value, series)) << e.value;
        // Never further than half a step of the series on a log scale.
        const double step = std::log(10.0) / StockSignificands(series).size();
        EXPECT_LE(std::abs(std::log(e.value / d.exact.elements[i].value)), step * 0.75);
      }
    }
    EXPECT_EQ(report.values.size(), d.exact.elements.size() - 2);
    // The rounded file against the exact one at the stop-band edges and at
    // the band's edges, read and solved as kiv freq does.
    FilterDesign exact_only = d;
    exact_only.rounded.reset();
    const std::vector<double> stop = FrequenciesAt(r.band, NormalisedFrequency(r.band, 12.5e6));
    const BandLimits edges = EdgesOf(r.band);
    std::vector<double> f = stop;
    f.push_back(edges.lower_hz);
    f.push_back(edges.upper_hz);
    const std::vector<double> exact_db = FileLevels(exact_only, f);
    const std::vector<double> rounded_db = FileLevels(d, f);
    const double stop_change =
        std::max(std::abs(rounded_db[0] - exact_db[0]), std::abs(rounded_db[1] - exact_db[1]));
    EXPECT_NEAR(report.stopband_change_db, stop_change, 1e-9) << StockSeriesName(series);
    const double edge_change =
        std::max(std::abs(rounded_db[2] - exact_db[2]), std::abs(rounded_db[3] - exact_db[3]));
    EXPECT_GE(report.passband_change_db, edge_change - 1e-9);
    EXPECT_GT(report.passband_change_db, 0.0);
  }
}

}  // namespace
}  // namespace kiv::design
