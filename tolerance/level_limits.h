// Limits on the level a board must meet, as a designer types them:
//
//   LevelLimit pass{LimitKind::kPassMax, 1e4, 9e5, 1};   // at most 1 dB
//   LevelLimit stop{LimitKind::kStopMin, 2e6, 5e6, 40};  // at least 40 dB
//   JudgedPoints judged = JudgedPointsOf(sweep, {pass, stop});
//   // solve judged.frequencies (the sweep's first, then the limits' ends)
//   MagnitudeJudge judge(judged, model.gain_hosei);
//   bool ok = judge.Meets(0, magnitudes);   // |A| at each judged frequency
//
// A limit holds at every frequency of [F1, F2]: it is judged on the sweep's
// points inside that range and at F1 and F2 themselves, so a limit between
// two points, or beyond the sweep, is never judged on nothing. A level that
// is NaN meets no limit. The level is `kiv freq`'s level_db: the loss,
// 20 log10|V1/Vout| - gain_hosei, so a pass band asks for at most a value
// and a stop band for at least one.
#pragma once

#include <cmath>
#include <span>
#include <string>
#include <vector>

namespace kiv {

enum class LimitKind {
  kPassMax,  // the level is at most db over the range
  kStopMin,  // the level is at least db over the range
};

struct LevelLimit {
  LimitKind kind = LimitKind::kPassMax;
  double f1_hz = 0.0;
  double f2_hz = 0.0;  // f1_hz <= f2_hz
  double db = 0.0;
};

// "pass 10000 to 900000 Hz, at most 1 dB": how reports name a limit.
std::string DescribeLimit(const LevelLimit& limit);

// The frequencies to solve for a sweep and its limits, and which of them
// each limit judges.
struct JudgedPoints {
  std::vector<double> frequencies;             // the sweep's, then ends not among them
  std::vector<std::vector<int>> limit_points;  // [limit] -> indexes into frequencies
  std::vector<LevelLimit> limits;
};

JudgedPoints JudgedPointsOf(std::span<const double> sweep, std::span<const LevelLimit> limits);

// Whether the levels meet a limit, judged on the magnitudes |A| they come
// from (one per judged.frequencies), without the logarithm where a
// magnitude is clearly on one side of the limit's own: a level
// (LevelOfMagnitude) is taken only within a relative 1e-9 of it, far beyond
// the rounding of either side, so every answer is the levels' own.
class MagnitudeJudge {
 public:
  MagnitudeJudge(const JudgedPoints& judged, double gain_hosei);
  bool Meets(int limit, std::span<const double> magnitudes) const;

 private:
  struct Bounds {
    double below = -1.0;  // a magnitude under this has a level under the limit's
    double above = HUGE_VAL;  // one over this has a level over it
  };
  const JudgedPoints& judged_;
  double gain_hosei_;
  std::vector<Bounds> bounds_;
};

}  // namespace kiv
