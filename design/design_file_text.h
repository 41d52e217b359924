// The circuit file of a design: a comment header that records the design,
// the ladder in `begin element`, and a `freq` section that shows it.
//
//   std::string text = DesignFileText(design);   // design.ok()
//   std::string text = DesignFileText(design, CompareRounded(design));   // design.rounded
//
// The file is an ordinary circuit file for every reader of the format:
// plain numbers, comments with # in the first column. Values are written
// shortest to read back to the same double (std::to_chars, no locale), a
// rounded value as its series value (4.7e-09).
#pragma once

#include <optional>
#include <string>

#include "design/filter_design.h"
#include "design/rounding_report.h"

namespace kiv::design {

struct PlotSettings {
  double f_min = 0.0;       // Hz
  double f_max = 0.0;       // Hz
  double Y_max = 0.0;       // dB at the bottom of the plot, below the stop band's level
  double Y_memori = 0.0;    // dB between grid lines
  double gain_hosei = 0.0;  // 20 log10(2 sqrt(Rs / RL))
};

// A linear sweep around the band and the stop-band edge, deep enough to
// show the stop band.
PlotSettings PlotSettingsOf(const FilterDesign& design);

// The shortest text that reads back to the same double ("50", "3.3e-09").
std::string ExactNumber(double value);

// The rounding report as lines of text (no comment marks, each ending in a
// line feed): each value beside its series value, then the level's largest
// changes.
std::string RoundingReportText(const FilterDesign& design, const RoundingReport& report);

// The file; with design.rounded, its values are the rounded ones and the
// header holds the rounding report (rounding_report.h), computed once by
// the caller, who shows it too.
std::string DesignFileText(const FilterDesign& design,
                           const std::optional<RoundingReport>& report = std::nullopt);

}  // namespace kiv::design
