// A filter designed from a requirement: the approximation and its order,
// the prototype between the terminations, the real ladder and, when asked,
// the ladder rounded to stock values. The command line and the design
// dialog both come here, so every check exists once.
//
//   DesignRequest r;
//   r.band = {FilterType::kLowPass, 1e6};
//   r.response = Response::kChebyshev; r.ripple_db = 0.1; r.order = 7;
//   FilterDesign d = DesignFilter(r);
//   if (!d.ok()) refuse(d.error);            // one sentence
//   for (const std::string& n : d.notices) tell(n);
//   write(DesignFileText(d));                // design_file_text.h
//
// Without an order, the least order that gives attenuation_db at
// stopband_hz is designed. An even least order that the terminations
// cannot realise becomes a form or an order that can (an elliptic modified
// form, else the next odd order), with a notice: a requirement an odd order
// meets is never refused.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "design/filter_ladder.h"
#include "design/frequency_band.h"
#include "design/low_pass_prototype.h"
#include "design/stock_values.h"

namespace kiv::design {

// Where the least order leaves a margin, which of the requirement is met
// exactly. Elliptic: the edge keeps the asked edge and raises the stop
// band's attenuation; the attenuation keeps the asked attenuation and
// begins the stop band below the asked edge. The other responses have no
// parameter to give the margin to: their ladder is the same either way.
enum class KeptOnMargin { kEdge, kAttenuation };

struct DesignRequest {
  FrequencyBand band;
  Response response = Response::kButterworth;
  int order = 0;                // 1 ... MAX_ORDER; 0: the least order
  double stopband_hz = 0.0;     // the least order's stop-band edge (0: none)
  double attenuation_db = 0.0;  // least attenuation there; elliptic: the stop band's
  double ripple_db = 0.0;       // Chebyshev and elliptic
  double rs_ohms = 50.0;
  double rl_ohms = 50.0;
  FirstElement first = FirstElement::kShunt;
  std::optional<EllipticForm> form;  // elliptic; unset: standard, or what a least order needs
  KeptOnMargin keep = KeptOnMargin::kEdge;
  std::optional<StockSeries> series;  // round L and C to this series
};

struct FilterDesign {
  std::string error;                 // a refusal, one sentence; empty when designed
  std::vector<std::string> notices;  // what was changed from the request, and why
  DesignRequest request;
  Approximation approximation;    // what was designed (order, form, stop-band dB)
  int least_order = 0;            // the least order found (0: the order was given)
  double stopband_edge_hz = 0.0;  // where the stop band begins (0: none known)
  LowPassPrototype prototype;
  FilterLadder exact;
  std::optional<FilterLadder> rounded;  // with request.series
  bool ok() const { return error.empty(); }
};

// A refusal for a request that makes no sense before any design (a band
// type without its band, ripple where the response has none, ...): one
// sentence, or empty.
std::string CheckRequest(const DesignRequest& request);

FilterDesign DesignFilter(const DesignRequest& request);

const char* FilterTypeName(FilterType type);  // "lowpass"

// The level the design's file reads at f_hz, from the approximation:
// its loss there, less its loss at the through point, plus the mismatch
// loss of the terminations. For the sweep's scale, not for checking.
double ExpectedLevelDb(const FilterDesign& design, double f_hz);

}  // namespace kiv::design
