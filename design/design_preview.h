// What the design dialog shows while the user types: the designed file, its
// level over a sweep around the band, the same for the ladder rounded to a
// stock series, and the least order of every response for the requirement.
//
//   DesignPreview p = PreviewDesign(request);     // request.series may be set
//   if (!p.ok()) show(p.error);
//   plot(p.frequencies_hz, p.ideal_db);           // and p.rounded_db, if not empty
//   save(p.file_text);                            // what Save as… writes
//
// The levels are those `kiv freq` gives for the file (its text is read back
// by the circuit reader and solved by the exact solver), so the preview
// shows exactly what the saved file will show.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "design/filter_design.h"

namespace kiv::design {

// Enough points for a smooth curve, few enough to redraw at every keystroke.
constexpr int PREVIEW_POINTS = 400;

struct LeastOrderRow {
  Response response;
  int order = 0;     // 0: none up to MAX_ORDER meets the requirement
  std::string note;  // a refusal or a change, one sentence; empty when none
};

struct DesignPreview {
  std::string error;                 // the refusal, one sentence; empty when designed
  std::vector<std::string> notices;  // what the design changed from the request
  FilterDesign design;
  std::string file_text;               // the file Save as… writes (rounded when a series is set)
  std::vector<double> frequencies_hz;  // logarithmic, from the file's f_min to f_max
  std::vector<double> ideal_db;        // the exact design's level at each frequency
  std::vector<double> rounded_db;      // the rounded design's level; empty without a series
  double y_max_db = 0.0;               // the file's Y_max
  bool ok() const { return error.empty(); }
};

DesignPreview PreviewDesign(const DesignRequest& request);

// For a requirement given as a stop-band edge and attenuation (order 0 and
// a stop band set): the least order each response needs, Chebyshev and
// elliptic with ripple_db. Empty otherwise.
std::vector<LeastOrderRow> LeastOrderTable(const DesignRequest& request, double ripple_db);

}  // namespace kiv::design
