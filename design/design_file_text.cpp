/*
 * Builds the text of a design's circuit file: comment lines recording the request, the
 * approximation, the margin, the notices, the terminations and any rounding, then the ladder in
 * `begin element`, then a `freq` block. PlotSettingsOf derives the sweep from the band type and
 * the stop-band edge, rounds its ends outwards, and sizes the plot's depth from the level expected
 * in the stop band. DesignFileText writes the rounded ladder when the design has one, else the
 * exact one. When the caller passes no rounding report, the header computes one with
 * CompareRounded.
 */
#include "design/design_file_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "design/ladder_levels.h"
#include "design/quantity_text.h"

namespace kiv::design {
namespace {

constexpr double kSweepBelowCutoff = 100.0;  // low-pass: f_min = fc / 100
constexpr double kSweepAboveCutoff = 3.0;    // low-pass: f_max = 3 fc; high-pass: f_min = fc / 3
constexpr double kBandWidths = 1.5;          // band types: 1.5 BW beyond each edge
constexpr double kStopEdgeMargin = 1.25;     // a stop-band edge stays inside the sweep
constexpr double kBandStopProbe = 10.0;      // prototype rad/s where a band-stop's depth is read
constexpr double kBelowStopband = 10.0;      // dB of plot below the stop band's level
constexpr double kLeastYMax = 20.0;
constexpr double kMostYMax = 300.0;

std::string Percent(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%+.2f %%", value);
  return text;
}

std::string Db(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g dB", value);
  return text;
}

// The sweep's ends rounded outwards to three significant digits, so that
// the file reads 7780000 rather than 7781222.110170163.
double RoundedOutwards(double hz, bool up) {
  // Zero, negative, NaN and infinite values come back unchanged, since log10 has no use for them.
  if (!(hz > 0.0) || !std::isfinite(hz)) return hz;
  // The exponent leaves three digits before the point: 7781222.11 gives floor(log10) = 6, exponent
  // 4 and scaled 778.122…, so up gives 779 (7790000) and down gives 778 (7780000).
  const int exponent = static_cast<int>(std::floor(std::log10(hz))) - 2;
  const double scaled = hz / std::pow(10.0, exponent);
  // The 1e-12 nudge keeps a value already on three digits, which the division left a hair off,
  // from stepping to the next digit: a scaled 778.0000000001 rounded up stays 778.
  const double digits = up ? std::ceil(scaled * (1 - 1e-12)) : std::floor(scaled * (1 + 1e-12));
  char text[48];
  // Printing "digits e exponent" and reading it back with strtod gives the double nearest that
  // decimal, so ExactNumber later prints it as the short number.
  std::snprintf(text, sizeof text, "%.0fe%d", digits, exponent);
  return std::strtod(text, nullptr);
}

const char* CutoffMeaning(Response response) {
  return response == Response::kChebyshev || response == Response::kElliptic
             ? "the edge of the ripple band"
             : "-3.01 dB";
}

const char* FormWords(EllipticForm form) {
  switch (form) {
    case EllipticForm::kStandard:
      return "standard";
    case EllipticForm::kHighestZeroAtInfinity:
      return "b (highest transmission zero at infinity)";
    case EllipticForm::kLowestReflectionZeroAtDc:
      return "c (highest transmission zero at infinity, lowest reflection zero at DC)";
  }
  // Reached only for a value outside the three enumerators, which gets an empty form.
  return "";
}

// One line per element: its kind letter, its value as ExactNumber writes it, then its two nodes.
std::string ElementLine(const LadderElement& e) {
  return std::string(1, e.kind) + " " + ExactNumber(e.value) + " " + std::to_string(e.node_a) +
         " " + std::to_string(e.node_b) + "\n";
}

// Every line of text as a comment line.
std::string Commented(const std::string& text) {
  std::string out;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    out += "# " + text.substr(start, end - start) + "\n";
    // A last line without a line feed still gets one, and a trailing line feed adds no empty
    // comment line; empty text gives empty output.
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return out;
}

std::string Header(const FilterDesign& d, const std::optional<RoundingReport>& report) {
  const DesignRequest& r = d.request;
  const Approximation& a = d.approximation;
  std::string h = "# " + std::string(FilterTypeName(r.band.type)) + " filter made by kiv design\n";
  h +=
      "# response: " + std::string(ResponseName(a.response)) + ", order " + std::to_string(a.order);
  // A ripple of 0 (Butterworth, Bessel, Legendre) is left out of the line.
  if (a.ripple_db > 0.0) h += ", ripple " + ShortNumber(a.ripple_db) + " dB";
  if (a.response == Response::kElliptic) {
    h += ", stop band at least " + ShortNumber(a.stopband_db) + " dB, form " + FormWords(a.form);
  }
  h += "\n";
  if (IsBandType(r.band.type)) {
    const BandLimits edges = EdgesOf(r.band);
    h += "# band: centre " + FrequencyText(r.band.center_hz) + " (geometric), bandwidth " +
         FrequencyText(r.band.bandwidth_hz) + ", edges " + FrequencyText(edges.lower_hz) + " and " +
         FrequencyText(edges.upper_hz) + " (" + CutoffMeaning(a.response) + ")\n";
  } else {
    h += "# cut-off: " + FrequencyText(r.band.cutoff_hz) + " (" + CutoffMeaning(a.response) + ")\n";
  }
  // A nonzero least order means the order was chosen to meet the stop-band requirement, so the
  // header says how the margin was used.
  if (d.least_order != 0) {
    h += "# asked: at least " + ShortNumber(r.attenuation_db) + " dB at " +
         FrequencyText(r.stopband_hz) + "; least order " + std::to_string(d.least_order) + "\n";
    if (a.response == Response::kElliptic) {
      h += r.keep == KeptOnMargin::kEdge
               ? "# margin: the edge was kept; the stop band begins at " +
                     FrequencyText(d.stopband_edge_hz) + " with " + ShortNumber(a.stopband_db) +
                     " dB\n"
               : "# margin: the attenuation was kept; the stop band begins at " +
                     FrequencyText(d.stopband_edge_hz) + " with " + ShortNumber(a.stopband_db) +
                     " dB\n";
    } else {
      // Responses other than elliptic have no free margin: the line reports the chosen order's own
      // level at the asked stop-band frequency.
      h += "# margin: the order's own response, " + ShortNumber(ExpectedLevelDb(d, r.stopband_hz)) +
           " dB at " + FrequencyText(r.stopband_hz) + " (edge and attenuation both met)\n";
    }
  } else if (d.stopband_edge_hz > 0.0) {
    // With no requirement, a stop-band edge is still shown when the design has one.
    h += "# stop band: from " + FrequencyText(d.stopband_edge_hz) + "\n";
  }
  for (const std::string& notice : d.notices) h += "# note: " + notice + "\n";
  h += "# terminations: Rs " + ShortNumber(r.rs_ohms) + " ohm, RL " + ShortNumber(r.rl_ohms) +
       " ohm; first element " + (r.first == FirstElement::kShunt ? "shunt" : "series") + "\n";
  if (d.rounded) {
    h += "# values: rounded to " + std::string(StockSeriesName(*r.series)) + "\n";
    // The caller's report is used when given, so it is computed once; otherwise it is computed
    // here.
    h += Commented(RoundingReportText(d, report ? *report : CompareRounded(d)));
  } else {
    h += "# values: exact\n";
  }
  h += "# level: the loss against the power available from the source (gain_hosei)\n";
  return h;
}

}  // namespace

std::string ExactNumber(double value) {
  char text[40];
  // std::to_chars without a precision gives the shortest text that reads back to the same double;
  // a failed conversion gives the text "nan".
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return error == std::errc() ? std::string(text, end) : std::string("nan");
}

PlotSettings PlotSettingsOf(const FilterDesign& d) {
  const DesignRequest& r = d.request;
  const BandLimits edges = EdgesOf(r.band);
  const double stop = d.stopband_edge_hz;
  PlotSettings s;
  switch (r.band.type) {
    case FilterType::kLowPass:
      // Low-pass example: fc = 1 kHz, stop edge 5 kHz gives f_min 10 Hz and f_max max(3000, 6250)
      // = 6250 Hz; with no stop edge, f_max is 3 fc.
      s.f_min = r.band.cutoff_hz / kSweepBelowCutoff;
      s.f_max = std::max(kSweepAboveCutoff * r.band.cutoff_hz, kStopEdgeMargin * stop);
      break;
    case FilterType::kHighPass:
      s.f_min = r.band.cutoff_hz / kSweepAboveCutoff;
      if (stop > 0.0) s.f_min = std::min(s.f_min, stop / kStopEdgeMargin);
      s.f_max = kSweepAboveCutoff * r.band.cutoff_hz;
      break;
    case FilterType::kBandPass:
    case FilterType::kBandStop: {
      const double bw = r.band.bandwidth_hz;
      // The lower end is the higher of "1.5 BW below the lower edge" and "a third of the lower
      // edge", so it stays positive. Edges 9 and 11 kHz (BW 2 kHz) give max(6000, 3000) = 6000 Hz
      // up to 14000 Hz.
      s.f_min = std::max(edges.lower_hz - kBandWidths * bw, edges.lower_hz / kSweepAboveCutoff);
      s.f_max = edges.upper_hz + kBandWidths * bw;
      if (stop > 0.0) {
        // Each frequency in Hz where the normalised stop edge falls widens the sweep to 1.25 times
        // beyond it.
        for (double f : FrequenciesAt(r.band, NormalisedFrequency(r.band, stop))) {
          s.f_min = std::min(s.f_min, f / kStopEdgeMargin);
          s.f_max = std::max(s.f_max, f * kStopEdgeMargin);
        }
      }
      break;
    }
  }
  // f_min is rounded down and f_max up, so the rounded sweep still holds the whole computed range.
  s.f_min = RoundedOutwards(s.f_min, false);
  s.f_max = RoundedOutwards(s.f_max, true);
  // Deep enough for the stop band: the level at the sweep's far end (a
  // band-stop's sweep holds its centre, infinitely deep: ten times the
  // cut-off's distance there), or the elliptic stop band's floor.
  double deepest = 0.0;
  if (d.approximation.response == Response::kElliptic) {
    deepest = d.approximation.stopband_db;
  } else if (r.band.type == FilterType::kBandStop) {
    deepest = ExpectedLevelDb(d, FrequenciesAt(r.band, kBandStopProbe).front());
  } else {
    // The deeper of the two ends: the high end for a low-pass and the low end for a high-pass.
    deepest = std::max(ExpectedLevelDb(d, s.f_min), ExpectedLevelDb(d, s.f_max));
  }
  if (r.attenuation_db > 0.0) deepest = std::max(deepest, r.attenuation_db);
  // Example: deepest 85 dB gives depth 95, a grid of 20 dB and a Y_max of 100; deepest 47 gives
  // 57, 10 dB and 60; deepest 150 gives 160, 50 dB and 200.
  const double depth = std::clamp(deepest + kBelowStopband, kLeastYMax, kMostYMax);
  s.Y_memori = depth <= 60.0 ? 10.0 : depth <= 120.0 ? 20.0 : 50.0;
  s.Y_max = s.Y_memori * std::ceil(depth / s.Y_memori);
  // The plot's level offset from the source and load resistances.
  s.gain_hosei = AvailablePowerHoseiDb(r.rs_ohms, r.rl_ohms);
  return s;
}

std::string RoundingReportText(const FilterDesign& d, const RoundingReport& report) {
  std::string text = "exact value -> " + std::string(StockSeriesName(*d.request.series)) +
                     " value (deviation), element and nodes:\n";
  for (const ValueChange& v : report.values) {
    text += std::string(1, v.exact.kind) + " " + std::to_string(v.exact.node_a) + " " +
            std::to_string(v.exact.node_b) + ": " + ExactNumber(v.exact.value) + " -> " +
            ExactNumber(v.rounded) + " (" + Percent(v.deviation_percent) + ")\n";
  }
  text += "largest change of the level: " + Db(report.passband_change_db) + " in the pass band";
  // A NaN stop-band change leaves the stop-band clause out of the line.
  if (!std::isnan(report.stopband_change_db)) {
    text += ", " + Db(report.stopband_change_db) + " at the stop-band edge";
  }
  return text + "\n";
}

std::string DesignFileText(const FilterDesign& d, const std::optional<RoundingReport>& report) {
  // The rounded ladder when there is one; the plot settings below depend only on the design, so
  // they are the same either way.
  const FilterLadder& ladder = d.rounded ? *d.rounded : d.exact;
  const PlotSettings s = PlotSettingsOf(d);
  std::string text = Header(d, report);
  text += "begin element\n";
  for (const LadderElement& e : ladder.elements) text += ElementLine(e);
  text += "end\n\nbegin freq\n";
  text += "  f_min       " + ExactNumber(s.f_min) + "\n";
  text += "  f_max       " + ExactNumber(s.f_max) + "\n";
  text += "  Y_max       " + ExactNumber(s.Y_max) + "\n";
  text += "  Y_memori    " + ExactNumber(s.Y_memori) + "\n";
  text += "  gain_hosei  " + ExactNumber(s.gain_hosei) + "\n";
  // The output node belongs to the ladder actually written.
  text += "  output_node " + std::to_string(ladder.output_node) + "\n";
  text += "end\n";
  return text;
}

}  // namespace kiv::design
