/*
 * Turns a DesignRequest into a FilterDesign. Run checks the request and fills an Approximation. It
 * then either synthesises the given order, or finds the least order meeting the stop-band
 * requirement, places an elliptic margin with FitMargin, and hands a refused even order to
 * Realisable, which tries modified forms and then the next order. The prototype becomes a ladder
 * between the terminations; it is refused past the file's element or node limits or when it holds
 * a value a double cannot carry, and it is copied with L and C rounded when a series is asked.
 * Designer fills one FilterDesign member, and each refusal returns it as far as it is filled.
 */
#include "design/filter_design.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "design/frequency_transformation.h"
#include "design/quantity_text.h"
#include "model/circuit_model.h"

namespace kiv::design {
namespace {

bool HasRipple(Response response) {
  return response == Response::kChebyshev || response == Response::kElliptic;
}

std::string Ordinal(int n) {
  // Eleven to thirteen take th whatever their last digit: 12 gives 12th, 22 gives 22nd, 113 gives
  // 113th.
  const int tens = n % 100;
  const char* suffix = (tens >= 11 && tens <= 13) ? "th"
                       : n % 10 == 1              ? "st"
                       : n % 10 == 2              ? "nd"
                       : n % 10 == 3              ? "rd"
                                                  : "th";
  return std::to_string(n) + suffix;
}

const char* FormName(EllipticForm form) {
  switch (form) {
    case EllipticForm::kStandard:
      return "the standard form";
    case EllipticForm::kHighestZeroAtInfinity:
      return "the modified form b (highest transmission zero at infinity)";
    case EllipticForm::kLowestReflectionZeroAtDc:
      return "the modified form c (highest transmission zero at infinity, lowest reflection "
             "zero at DC)";
  }
  // Reached only for a value outside the enumeration.
  return "";
}

// The stop-band attenuation of an elliptic approximation whose stop band
// begins at omega_stop: its edge rises with the attenuation, so bisection
// between the asked attenuation (whose edge lies below) and one above.
double EllipticAttenuationForEdge(Approximation a, double omega_stop) {
  // a is a by-value copy, so probing its stopband_db leaves the caller's approximation untouched.
  // low starts at the asked attenuation.
  double low = a.stopband_db;
  double high = low;
  for (int i = 0; i < 60; ++i) {
    // Widens the bracket until high's edge reaches omega_stop, at most 60 times: 40 dB goes to 70,
    // 115, 182.5.
    high = high * 1.5 + 10.0;
    a.stopband_db = high;
    if (EllipticStopbandEdge(a) >= omega_stop) break;
  }
  // Halves the bracket until it is narrower than 1e-12 of high, at most 100 times. The conditional
  // picks which bound the midpoint replaces, and low only moves to a midpoint whose edge lies
  // below omega_stop, so the returned attenuation begins its stop band below the asked edge.
  for (int i = 0; i < 100 && high - low > 1e-12 * high; ++i) {
    const double middle = 0.5 * (low + high);
    a.stopband_db = middle;
    (EllipticStopbandEdge(a) < omega_stop ? low : high) = middle;
  }
  return low;
}

// The sentence of a refusal by the synthesis, with the choices that work,
// as one sentence after "kiv: " (lower-case first word). A least order
// leaves out other orders: they miss the requirement or pass the limit.
std::string Refusal(const PrototypeResult& result, bool without_orders = false) {
  std::string text = result.error;
  // Lower-cases the first letter only when the second is lower-case, so a sentence that opens with
  // an acronym such as DC keeps it.
  if (text.size() > 1 && std::isupper(static_cast<unsigned char>(text[0])) &&
      std::islower(static_cast<unsigned char>(text[1]))) {
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  }
  while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
  std::vector<std::string> choices;
  for (const std::string& choice : result.choices) {
    // rfind at position 0 is a prefix test: with without_orders, every choice beginning with
    // "order " is dropped.
    if (!without_orders || choice.rfind("order ", 0) != 0) choices.push_back(choice);
  }
  if (!choices.empty()) {
    text += "; what would work: ";
    for (std::size_t i = 0; i < choices.size(); ++i) {
      // Three choices join as "a, b or c", two as "a or b".
      if (i > 0) text += i + 1 == choices.size() ? " or " : ", ";
      text += choices[i];
    }
  }
  return text;
}

class Designer {
 public:
  // The request is stored first, so even a refusal from CheckRequest returns it.
  explicit Designer(const DesignRequest& request) { design_.request = request; }

  FilterDesign Run() {
    // r refers into design_, not to the constructor's argument.
    const DesignRequest& r = design_.request;
    design_.error = CheckRequest(r);
    if (!design_.ok()) return design_;
    Approximation& a = design_.approximation;
    a.response = r.response;
    a.ripple_db = HasRipple(r.response) ? r.ripple_db : 0.0;
    // stopband_db is the elliptic design parameter only. For the other responses attenuation_db
    // serves only as the least-order target passed to LeastOrder.
    a.stopband_db = r.response == Response::kElliptic ? r.attenuation_db : 0.0;
    a.form = r.form.value_or(EllipticForm::kStandard);
    // For example, 50 ohms into 50 ohms gives 1.
    const double load_ratio = r.rl_ohms / r.rs_ohms;
    PrototypeResult result;
    if (r.order != 0) {
      a.order = r.order;
      result = SynthesiseLowPass(a, load_ratio, r.first);
      if (!result.ok()) return Refuse(Refusal(result));
      if (r.response == Response::kElliptic) {
        // With a given order, the elliptic stop band begins where the approximation puts it,
        // converted to hertz. Other responses leave the edge at 0.
        design_.stopband_edge_hz = EdgeFrequency(EllipticStopbandEdge(a));
      }
    } else {
      const double omega_stop = NormalisedFrequency(r.band, r.stopband_hz);
      // The asked edge is recorded here; FitMargin moves it when the request keeps the
      // attenuation.
      design_.stopband_edge_hz = r.stopband_hz;
      design_.least_order = LeastOrder(a, omega_stop, r.attenuation_db);
      // 0 means no order up to MAX_ORDER reaches the attenuation.
      if (design_.least_order == 0) {
        return Refuse("no " + std::string(ResponseName(r.response)) + " order up to " +
                      std::to_string(MAX_ORDER) + " gives " + ShortNumber(r.attenuation_db) +
                      " dB at " + FrequencyText(r.stopband_hz));
      }
      a.order = design_.least_order;
      FitMargin(omega_stop);
      result = SynthesiseLowPass(a, load_ratio, r.first);
      // Only an even order gets the fallback; an odd order's refusal is returned as it is.
      if (!result.ok() && a.order % 2 == 0) result = Realisable(omega_stop, load_ratio, result);
      if (!result.ok()) return Refuse(Refusal(result, /*without_orders=*/true));
    }
    design_.prototype = result.prototype;
    design_.exact = TransformPrototype(result.prototype, r.band, r.rs_ohms, r.rl_ohms);
    // The node limit is exclusive: output_node equal to MAX_NODES is already refused.
    if (design_.exact.elements.size() > static_cast<std::size_t>(MAX_ELEMENTS) ||
        design_.exact.output_node >= MAX_NODES) {
      return Refuse("the ladder would need " + std::to_string(design_.exact.elements.size()) +
                    " elements and " + std::to_string(design_.exact.output_node) +
                    " nodes, more than a circuit file holds");
    }
    for (const LadderElement& e : design_.exact.elements) {
      // A value a double cannot hold (a band in the GHz with a bandwidth of
      // a hertz, say) would read as 0 or inf.
      if (!(e.value >= std::numeric_limits<double>::min()) || !std::isfinite(e.value)) {
        return Refuse("these frequencies and terminations would need " +
                      std::string(e.kind == 'C'   ? "a C"
                                  : e.kind == 'L' ? "an L"
                                                  : "an R") +
                      " of " + ShortNumber(e.value) + ", out of the range of a number in the file");
      }
    }
    if (r.series) {
      FilterLadder rounded = design_.exact;
      for (LadderElement& e : rounded.elements) {
        // The source and load resistors keep their exact ohms.
        if (e.kind != 'R') e.value = NearestStockValue(e.value, *r.series);
      }
      design_.rounded = rounded;
    }
    return design_;
  }

 private:
  // Returns a copy of design_ with whatever was found before the refusal, such as the least order,
  // the stop-band edge and the notices.
  FilterDesign Refuse(const std::string& sentence) {
    design_.error = sentence;
    return design_;
  }

  // The stop band's first frequency above the pass band (below it for
  // high-pass; the band types' upper one).
  double EdgeFrequency(double omega) const {
    // FrequenciesAt returns increasing frequencies. Band-stop takes the first of its pair and
    // every other type the last, which for low-pass and high-pass is the only one.
    const std::vector<double> f = FrequenciesAt(design_.request.band, omega);
    return design_.request.band.type == FilterType::kBandStop ? f.front() : f.back();
  }

  // An elliptic least order leaves its margin where the request says.
  void FitMargin(double omega_stop) {
    Approximation& a = design_.approximation;
    if (a.response != Response::kElliptic) return;
    // The bisected attenuation makes the stop band begin at omega_stop, so stopband_edge_hz keeps
    // the asked edge that Run set.
    if (design_.request.keep == KeptOnMargin::kEdge) {
      a.stopband_db = EllipticAttenuationForEdge(a, omega_stop);
    } else {
      a.stopband_db = design_.request.attenuation_db;
      // The edge moves to where the asked attenuation begins, below the asked edge.
      design_.stopband_edge_hz = EdgeFrequency(EllipticStopbandEdge(a));
    }
  }

  // An even least order the terminations cannot realise: an elliptic
  // modified form that still meets the requirement, else the next order.
  PrototypeResult Realisable(double omega_stop, double load_ratio, const PrototypeResult& refused) {
    const DesignRequest& r = design_.request;
    Approximation& a = design_.approximation;
    // asked snapshots the refused approximation. Each try restarts from it, because the form loop
    // and FitMargin rewrite a in place.
    const Approximation asked = a;
    const std::string what = Ordinal(a.order) + "-order " + ResponseName(a.response);
    // Forms are tried only for elliptic when the request leaves the form open; a form the request
    // names is kept.
    if (a.response == Response::kElliptic && !r.form) {
      // Form c is tried before form b.
      for (EllipticForm form :
           {EllipticForm::kLowestReflectionZeroAtDc, EllipticForm::kHighestZeroAtInfinity}) {
        a = asked;
        a.form = form;
        a.stopband_db = r.attenuation_db;
        // At this order, with the asked attenuation, the form's stop band begins above omega_stop,
        // so it cannot meet the requirement and is not synthesised.
        if (EllipticStopbandEdge(a) > omega_stop) continue;  // the form misses the edge
        FitMargin(omega_stop);
        PrototypeResult result = SynthesiseLowPass(a, load_ratio, r.first);
        if (result.ok()) {
          design_.notices.push_back("the least order, the " + what +
                                    " in the standard form, cannot join these terminations; "
                                    "designed " +
                                    FormName(form) + ", which meets the requirement");
          return result;
        }
      }
    }
    // Past MAX_ORDER, the even order's refusal is returned with its own choices.
    if (asked.order + 1 > MAX_ORDER) return refused;
    a = asked;
    a.order = asked.order + 1;
    // The next order goes back to the asked form, or the standard one. For elliptic it re-places
    // the margin from the asked attenuation.
    a.form = r.form.value_or(EllipticForm::kStandard);
    if (a.response == Response::kElliptic) {
      a.stopband_db = r.attenuation_db;
      FitMargin(omega_stop);
    }
    PrototypeResult result = SynthesiseLowPass(a, load_ratio, r.first);
    if (result.ok()) {
      const bool forms_tried = a.response == Response::kElliptic && !r.form;
      design_.notices.push_back(
          "the least order, the " + what + ", cannot join these terminations" +
          (forms_tried ? " (nor can a modified form that meets the requirement)" : "") +
          "; designed order " + std::to_string(a.order) + ", which meets the requirement too");
    }
    // When the next order also fails, the caller gets the even order's refusal, not this one.
    return result.ok() ? result : refused;
  }

  // The design being filled; Run and Refuse return copies of it.
  FilterDesign design_;
};

}  // namespace

const char* FilterTypeName(FilterType type) {
  switch (type) {
    case FilterType::kLowPass:
      return "lowpass";
    case FilterType::kHighPass:
      return "highpass";
    case FilterType::kBandPass:
      return "bandpass";
    case FilterType::kBandStop:
      return "bandstop";
  }
  // Reached only for a value outside the enumeration.
  return "";
}

std::string CheckRequest(const DesignRequest& r) {
  const FrequencyBand& band = r.band;
  const std::string type = FilterTypeName(band.type);
  const std::string response = ResponseName(r.response);
  if (IsBandType(band.type)) {
    // Comparing with !(x > 0) refuses NaN as well as 0 and negatives. The checks run in a fixed
    // order and only the first failure is returned.
    if (!(band.center_hz > 0.0) || !(band.bandwidth_hz > 0.0)) {
      return type + " needs its band: --center F and --bandwidth F";
    }
    if (band.cutoff_hz != 0.0)
      return "--cutoff belongs to lowpass and highpass; " + type +
             " takes --center and --bandwidth";
  } else {
    if (!(band.cutoff_hz > 0.0)) return type + " needs --cutoff F";
    if (band.center_hz != 0.0 || band.bandwidth_hz != 0.0) {
      return "--center and --bandwidth belong to bandpass and bandstop; " + type +
             " takes --cutoff";
    }
  }
  if (HasRipple(r.response) && !(r.ripple_db > 0.0)) {
    return "a " + response + " response needs --ripple DB, the pass band's ripple, above 0";
  }
  if (!HasRipple(r.response) && r.ripple_db != 0.0) {
    return "--ripple belongs to chebyshev and elliptic; a " + response + " response has none";
  }
  if (r.form && r.response != Response::kElliptic) return "--form belongs to elliptic";
  // Exactly one of order and stop band must be given: this refuses both, the next check neither.
  if (r.order != 0 && r.stopband_hz != 0.0) {
    return "give either --order N or --stopband F with --attenuation DB, not both";
  }
  if (r.order == 0 && r.stopband_hz == 0.0) {
    return "give --order N, or --stopband F with --attenuation DB for the least order";
  }
  if (r.order != 0 && (r.order < 1 || r.order > MAX_ORDER)) {
    return "the order must be from 1 to " + std::to_string(MAX_ORDER) + ", not " +
           std::to_string(r.order);
  }
  if (r.order == 0 && !(r.attenuation_db > 0.0)) {
    return "--stopband needs --attenuation DB, the least attenuation there";
  }
  // With a given order, attenuation_db means something only to elliptic, as its stop-band
  // parameter.
  if (r.order != 0 && r.response != Response::kElliptic && r.attenuation_db != 0.0) {
    return "--attenuation with --order belongs to elliptic; a " + response +
           " response takes it with --stopband";
  }
  // Holds with or without an order, because elliptic always uses attenuation_db as its stop band's
  // least attenuation.
  if (r.response == Response::kElliptic && !(r.attenuation_db > r.ripple_db)) {
    return "an elliptic response needs --attenuation DB, the stop band's least attenuation, "
           "above the ripple (" +
           ShortNumber(r.ripple_db) + " dB)";
  }
  if (r.order == 0) {
    const double omega = NormalisedFrequency(band, r.stopband_hz);
    // An omega of at most 1 lies in the pass band; NaN fails this test too.
    if (!(omega > 1.0)) {
      return "the stop-band edge " + FrequencyText(r.stopband_hz) +
             " lies in the pass band of this " + type + " filter";
    }
    // stopband_hz is non-zero here, so the infinity comes from band-stop's centre, where the
    // difference of squares is 0.
    if (!std::isfinite(omega)) {
      return "the stop-band edge " + FrequencyText(r.stopband_hz) +
             " is the centre of the band; give an "
             "edge of the stop band beside it";
    }
  }
  if (!(r.rs_ohms > 0.0) || !(r.rl_ohms > 0.0) || !std::isfinite(r.rs_ohms) ||
      !std::isfinite(r.rl_ohms)) {
    return "the terminations --rs and --rl must be above 0 ohms";
  }
  return "";
}

// A fresh Designer per call, so no state carries over between designs.
FilterDesign DesignFilter(const DesignRequest& request) { return Designer(request).Run(); }

double ExpectedLevelDb(const FilterDesign& design, double f_hz) {
  const double omega = NormalisedFrequency(design.request.band, f_hz);
  const double r = design.request.rl_ohms / design.request.rs_ohms;
  // The mismatch loss of the terminations: r = 1 gives 0 dB, and r = 4 gives 10 log10(25 / 16),
  // about 1.94 dB.
  const double mismatch = 10.0 * std::log10((1.0 + r) * (1.0 + r) / (4.0 * r));
  // Subtracting the loss at omega 0 ties the curve to the approximation's DC value before the
  // mismatch is added.
  return ApproximationLossDb(design.approximation, omega) -
         ApproximationLossDb(design.approximation, 0.0) + mismatch;
}

}  // namespace kiv::design
