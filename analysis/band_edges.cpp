// FindBandEdges (frequency_response.h): the least attenuation and the
// frequencies where the level is a given amount above it.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "analysis/attenuation_level.h"
#include "analysis/fast_solver.h"
#include "analysis/frequency_response.h"

namespace kiv {
namespace {

// Local minima of the sweep within this much of its lowest level are each
// refined: of a passband's equal ripples, any may hold the true minimum.
constexpr double kCandidateWindowDb = 1.0;
constexpr std::size_t kMaxCandidates = 16;
// Searches stop when the bracket is this narrow relative to its frequency,
// or when no double lies inside it any more.
constexpr double kRelativeWidth = 1e-13;
constexpr int kMaxIterations = 200;
// What the searches typically cost: after a sweep of a few hundred points
// or more, the golden sections take about 55 steps and the bisections 35,
// and a step solves a group of frequencies or two, whatever few it asks
// (the 300-leaf star: 90 steps in 2.3 s, about 16 of its sweep's
// frequencies each).
constexpr long long kTypicalSteps = 90;
constexpr long long kFrequenciesPerStep = 16;
// 1 / golden ratio: the inner points of a golden-section bracket.
const double kInverseGolden = (std::sqrt(5.0) - 1.0) / 2.0;

struct Sample {
  double f;
  double level;
};

// Levels at many frequencies in one call to the solver, so that its threads
// share the searches running side by side. The circuit is analysed once for
// all the steps of the searches.
class LevelSolver {
 public:
  LevelSolver(const CircuitModel& model, const CancelToken* cancel)
      : sweep_(model, cancel), gain_hosei_(model.gain_hosei) {}

  std::vector<double> operator()(const std::vector<double>& frequencies) const {
    std::vector<Complex> attenuations(frequencies.size());
    sweep_.Run(frequencies, attenuations, {}, 0);
    std::vector<double> levels(frequencies.size());
    for (std::size_t i = 0; i < levels.size(); ++i) {
      levels[i] = AttenuationLevel(attenuations[i], gain_hosei_);
    }
    return levels;
  }

 private:
  PreparedSweep sweep_;
  double gain_hosei_;
};

// The steps of the searches, told to progress with the steps still expected.
class StepCount {
 public:
  explicit StepCount(const ProgressFn& progress) : progress_(progress) {}
  void Expect(long long remaining) { total_ = done_ + remaining; }
  void Step() {
    ++done_;
    if (progress_) progress_(done_, std::max(done_, total_));
  }
  void Finish() {
    if (progress_) progress_(done_, done_);
  }

 private:
  const ProgressFn& progress_;
  long long done_ = 0;
  long long total_ = 0;
};

bool Narrow(double a, double b) {
  const double middle = a + (b - a) / 2;
  return std::fabs(b - a) <= kRelativeWidth * std::max(std::fabs(a), std::fabs(b)) ||
         middle <= std::min(a, b) || middle >= std::max(a, b);
}

// Steps until a bracket of a..b, shrunk by `shrink` each step, is Narrow.
long long StepsToNarrow(double a, double b, double shrink) {
  const double width = std::fabs(b - a);
  const double narrow = kRelativeWidth * std::max(std::fabs(a), std::fabs(b));
  if (!(width > narrow)) return 0;
  if (!(narrow > 0.0)) return kMaxIterations;
  const double steps = std::ceil(std::log(narrow / width) / std::log(shrink));
  return static_cast<long long>(std::clamp(steps, 0.0, static_cast<double>(kMaxIterations)));
}

// NaN levels count as no minimum at all.
double ForMinimum(double level) { return std::isnan(level) ? INFINITY : level; }

// Golden-section searches for the least level in each bracket, side by side;
// returns the lowest sample seen, best (a sweep point) included.
Sample RefineMinimum(const LevelSolver& solve,
                     const std::vector<std::pair<double, double>>& brackets, Sample best,
                     StepCount& steps) {
  struct Search {
    double a, b;        // the bracket
    Sample inner_low;   // at b - (b - a) / golden
    Sample inner_high;  // at a + (b - a) / golden
    bool low_is_new;    // which inner point the next solve is for
  };
  auto keep = [&best](Sample s) {
    if (ForMinimum(s.level) < ForMinimum(best.level)) best = s;
  };
  std::vector<Search> searches;
  std::vector<double> asked;
  for (const auto& [a, b] : brackets) {
    const double low = b - (b - a) * kInverseGolden;
    const double high = a + (b - a) * kInverseGolden;
    searches.push_back({a, b, {low, NAN}, {high, NAN}, false});
    asked.push_back(low);
    asked.push_back(high);
  }
  const std::vector<double> first = solve(asked);
  for (std::size_t k = 0; k < searches.size(); ++k) {
    searches[k].inner_low.level = first[2 * k];
    searches[k].inner_high.level = first[2 * k + 1];
    keep(searches[k].inner_low);
    keep(searches[k].inner_high);
  }
  for (int iteration = 0; iteration < kMaxIterations && !searches.empty(); ++iteration) {
    std::vector<Search> open;
    asked.clear();
    for (Search s : searches) {
      // Keep the side of the lower inner point; one new point per step.
      if (ForMinimum(s.inner_low.level) <= ForMinimum(s.inner_high.level)) {
        s.b = s.inner_high.f;
        s.inner_high = s.inner_low;
        s.inner_low = {s.b - (s.b - s.a) * kInverseGolden, NAN};
        s.low_is_new = true;
      } else {
        s.a = s.inner_low.f;
        s.inner_low = s.inner_high;
        s.inner_high = {s.a + (s.b - s.a) * kInverseGolden, NAN};
        s.low_is_new = false;
      }
      if (Narrow(s.a, s.b)) continue;
      open.push_back(s);
      asked.push_back(s.low_is_new ? s.inner_low.f : s.inner_high.f);
    }
    const std::vector<double> levels = solve(asked);
    for (std::size_t k = 0; k < open.size(); ++k) {
      Sample& fresh = open[k].low_is_new ? open[k].inner_low : open[k].inner_high;
      fresh.level = levels[k];
      keep(fresh);
    }
    searches = std::move(open);
    steps.Step();
  }
  return best;
}

// Bisection of level - target on each bracket, side by side. A bracket's
// ends have levels on opposite sides of the target.
std::vector<double> Bisect(const LevelSolver& solve, std::vector<Sample> lows,
                           std::vector<Sample> highs, double target, StepCount& steps) {
  std::vector<double> crossings(lows.size(), NAN);
  std::vector<std::size_t> open(lows.size());
  std::iota(open.begin(), open.end(), 0);
  for (int iteration = 0; iteration < kMaxIterations && !open.empty(); ++iteration) {
    std::vector<std::size_t> still_open;
    std::vector<double> asked;
    for (std::size_t k : open) {
      if (Narrow(lows[k].f, highs[k].f)) {
        crossings[k] = lows[k].f + (highs[k].f - lows[k].f) / 2;
      } else {
        still_open.push_back(k);
        asked.push_back(lows[k].f + (highs[k].f - lows[k].f) / 2);
      }
    }
    const std::vector<double> levels = solve(asked);
    open.clear();
    for (std::size_t n = 0; n < still_open.size(); ++n) {
      const std::size_t k = still_open[n];
      const Sample middle{asked[n], levels[n]};
      if (std::isnan(middle.level)) {
        crossings[k] = middle.f;  // no level to go on with: the middle is the best guess
      } else if ((middle.level < target) == (lows[k].level < target)) {
        lows[k] = middle;
        open.push_back(k);
      } else {
        highs[k] = middle;
        open.push_back(k);
      }
    }
    steps.Step();
  }
  for (std::size_t k : open) crossings[k] = lows[k].f + (highs[k].f - lows[k].f) / 2;
  return crossings;
}

}  // namespace

double PredictBandEdgeSeconds(const PreparedSweep& sweep) {
  return static_cast<double>(kTypicalSteps) * sweep.PredictedSeconds(kFrequenciesPerStep);
}

BandEdges FindBandEdges(const CircuitModel& model, std::span<const ResponsePoint> sweep,
                        double above_minimum_db, const CancelToken* cancel,
                        const ProgressFn& progress) {
  ThrowIfCancelled(cancel);
  // The sweep in increasing frequency, without points whose frequency is not
  // finite (nothing lies between them and a neighbour).
  std::vector<Sample> points;
  for (const ResponsePoint& p : sweep) {
    if (std::isfinite(p.frequency_hz)) points.push_back({p.frequency_hz, p.level_db});
  }
  std::stable_sort(points.begin(), points.end(),
                   [](const Sample& x, const Sample& y) { return x.f < y.f; });

  BandEdges band;
  const auto lowest = std::min_element(points.begin(), points.end(), [](Sample x, Sample y) {
    return ForMinimum(x.level) < ForMinimum(y.level);
  });
  if (lowest == points.end() || !std::isfinite(lowest->level)) return band;
  band.found = true;

  // Candidates: local minima of the sweep near its lowest level, lowest first.
  std::vector<std::size_t> candidates;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const double level = points[i].level;
    if (!std::isfinite(level) || level > lowest->level + kCandidateWindowDb) continue;
    const bool left_higher = i == 0 || !(ForMinimum(points[i - 1].level) < level);
    const bool right_higher = i + 1 == points.size() || !(ForMinimum(points[i + 1].level) < level);
    if (left_higher && right_higher) candidates.push_back(i);
  }
  std::stable_sort(candidates.begin(), candidates.end(), [&](std::size_t x, std::size_t y) {
    return points[x].level < points[y].level;
  });
  if (candidates.size() > kMaxCandidates) candidates.resize(kMaxCandidates);
  std::vector<std::pair<double, double>> brackets;
  for (std::size_t i : candidates) {
    const double a = points[i == 0 ? i : i - 1].f;
    const double b = points[i + 1 == points.size() ? i : i + 1].f;
    if (a < b) brackets.emplace_back(a, b);
  }
  // As many steps again for the crossings, about as far apart as the minima.
  long long widest = 0;
  for (const auto& [a, b] : brackets) {
    widest = std::max(widest, StepsToNarrow(a, b, kInverseGolden));
  }
  StepCount steps(progress);
  steps.Expect(2 * widest);
  const LevelSolver solve(model, cancel);
  const Sample minimum = RefineMinimum(solve, brackets, *lowest, steps);
  band.minimum_hz = minimum.f;
  band.minimum_db = minimum.level;

  // The refined minimum joins the sweep, so a dip between two sweep points
  // that lie above the target still shows its two crossings.
  const auto place = std::lower_bound(points.begin(), points.end(), minimum.f,
                                      [](const Sample& s, double f) { return s.f < f; });
  if (place == points.end() || place->f != minimum.f) points.insert(place, minimum);

  const double target = minimum.level + above_minimum_db;
  std::vector<Sample> lows, highs;
  std::vector<double> exact;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (points[i].level == target) exact.push_back(points[i].f);
    if (i + 1 == points.size()) break;
    const Sample x = points[i], y = points[i + 1];
    if (std::isnan(x.level) || std::isnan(y.level) || x.f == y.f) continue;
    if ((x.level < target && y.level > target) || (x.level > target && y.level < target)) {
      lows.push_back(x);
      highs.push_back(y);
    }
  }
  widest = 0;
  for (std::size_t k = 0; k < lows.size(); ++k) {
    widest = std::max(widest, StepsToNarrow(lows[k].f, highs[k].f, 0.5));
  }
  steps.Expect(widest);
  band.edges_hz = Bisect(solve, lows, highs, target, steps);
  band.edges_hz.insert(band.edges_hz.end(), exact.begin(), exact.end());
  std::sort(band.edges_hz.begin(), band.edges_hz.end());
  band.edges_hz.erase(std::unique(band.edges_hz.begin(), band.edges_hz.end()),
                      band.edges_hz.end());
  ThrowIfCancelled(cancel);  // a request that came with the last step
  steps.Finish();
  return band;
}

}  // namespace kiv
