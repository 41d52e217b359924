#include "tolerance/level_limits.h"

#include <algorithm>
#include <cmath>

#include "analysis/attenuation_level.h"
#include "plot/csv_number.h"

namespace kiv {

std::string DescribeLimit(const LevelLimit& limit) {
  const bool pass = limit.kind == LimitKind::kPassMax;
  std::string text = pass ? "pass " : "stop ";
  text.append(FormatCsvNumber(limit.f1_hz));
  text.append(" to ");
  text.append(FormatCsvNumber(limit.f2_hz));
  text.append(pass ? " Hz, at most " : " Hz, at least ");
  text.append(FormatCsvNumber(limit.db));
  text.append(" dB");
  return text;
}

JudgedPoints JudgedPointsOf(std::span<const double> sweep, std::span<const LevelLimit> limits) {
  JudgedPoints judged;
  judged.frequencies.assign(sweep.begin(), sweep.end());
  judged.limits.assign(limits.begin(), limits.end());
  // An end that is a sweep point (or another limit's end) is solved once.
  const auto index_of = [&](double f) {
    const auto at = std::find(judged.frequencies.begin(), judged.frequencies.end(), f);
    if (at != judged.frequencies.end()) return static_cast<int>(at - judged.frequencies.begin());
    judged.frequencies.push_back(f);
    return static_cast<int>(judged.frequencies.size()) - 1;
  };
  for (const LevelLimit& limit : limits) {
    std::vector<int> points;
    for (std::size_t i = 0; i < sweep.size(); ++i) {
      if (sweep[i] >= limit.f1_hz && sweep[i] <= limit.f2_hz) points.push_back(static_cast<int>(i));
    }
    for (const double end : {limit.f1_hz, limit.f2_hz}) {
      const int index = index_of(end);
      if (std::find(points.begin(), points.end(), index) == points.end()) points.push_back(index);
    }
    judged.limit_points.push_back(std::move(points));
  }
  return judged;
}

namespace {

// Relative distance from a limit's magnitude within which the level itself
// is taken: the limit's magnitude and the logarithm are each within a few
// units in the last place of their exact values.
constexpr double kUnsure = 1e-9;

}  // namespace

MagnitudeJudge::MagnitudeJudge(const JudgedPoints& judged, double gain_hosei)
    : judged_(judged), gain_hosei_(gain_hosei) {
  for (const LevelLimit& limit : judged.limits) {
    Bounds b;
    // |A| at which the level is the limit's: 20 log10|A| - gain = db.
    const double at = std::pow(10.0, (limit.db + gain_hosei) / DECIBELS_PER_DECADE);
    if (std::isfinite(at) && at > 0.0 && std::isnormal(at * kUnsure)) {
      b.below = at * (1.0 - kUnsure);
      b.above = at * (1.0 + kUnsure);
    }  // else every level is taken
    bounds_.push_back(b);
  }
}

bool MagnitudeJudge::Meets(int limit, std::span<const double> magnitudes) const {
  const LevelLimit& l = judged_.limits[limit];
  const Bounds& b = bounds_[limit];
  const bool pass = l.kind == LimitKind::kPassMax;
  for (const int i : judged_.limit_points[limit]) {
    const double m = magnitudes[i];
    if (m < b.below) {  // the level is below the limit's
      if (pass) continue;
      return false;
    }
    if (m > b.above) {  // above it
      if (!pass) continue;
      return false;
    }
    // Near the limit, or NaN: the level decides (NaN fails either way).
    const double level = LevelOfMagnitude(m, gain_hosei_);
    if (!(pass ? level <= l.db : level >= l.db)) return false;
  }
  return true;
}

}  // namespace kiv
