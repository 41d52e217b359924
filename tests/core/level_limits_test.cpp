#include "tolerance/level_limits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace kiv {
namespace {

// What a limit means on a level: at most / at least its dB, NaN failing.
bool MeetsOnLevel(const LevelLimit& limit, double level) {
  return limit.kind == LimitKind::kPassMax ? level <= limit.db : level >= limit.db;
}

double Level(double magnitude, double gain) { return 20.0 * std::log10(magnitude) - gain; }

// The judgement on magnitudes against the definition on levels, for
// magnitudes a few ulps either side of each limit's own (where only the
// level can decide), far from it, and at 0, infinity and NaN; with gains
// that are finite and not.
TEST(MagnitudeJudge, AgreesWithTheLevelAtEveryMagnitude) {
  const double frequency[] = {1e6};
  for (const double gain : {0.0, 6.02, -3.5, HUGE_VAL, std::nan("")}) {
    for (const double db : {1.0, 40.0, -0.25, 3000.0, -3000.0, 7000.0}) {
      for (const LimitKind kind : {LimitKind::kPassMax, LimitKind::kStopMin}) {
        const LevelLimit limit{kind, 1e6, 1e6, db};
        const JudgedPoints judged = JudgedPointsOf(frequency, {&limit, 1});
        const MagnitudeJudge judge(judged, gain);
        std::vector<double> magnitudes = {0.0, HUGE_VAL, NAN, 1e-300, 1e300, 1.0};
        // Six ulps either side of the magnitude whose level is the limit's.
        const double centre = std::pow(10.0, (db + (std::isfinite(gain) ? gain : 0.0)) / 20.0);
        for (const double direction : {0.0, HUGE_VAL}) {
          double m = centre;
          for (int step = 0; step < 6 && std::isfinite(m) && m > 0; ++step) {
            magnitudes.push_back(m);
            m = std::nextafter(m, direction);
          }
        }
        for (const double m : magnitudes) {
          const double one[] = {m};
          EXPECT_EQ(judge.Meets(0, one), MeetsOnLevel(limit, Level(m, gain)))
              << DescribeLimit(limit) << ", gain " << gain << ", |A| " << m << ", level "
              << Level(m, gain);
        }
      }
    }
  }
}

}  // namespace
}  // namespace kiv
