/*
 * Turns seconds into short text, rounded more coarsely as durations grow, and works out percent
 * done and time left from a steady-clock start and done/total counts. Describe joins the two
 * through SecondsLeft and DurationText.
 */
#include "plot/progress_text.h"

#include <cmath>
#include <algorithm>
#include <cstdio>

namespace kiv {
namespace {

constexpr double SECONDS_PER_MINUTE = 60.0;
constexpr double SECONDS_PER_HOUR = 3600.0;
constexpr double PERCENT = 100.0;

// Round to a multiple of step.
long long RoundTo(double value, double step) {
  // llround rounds halves away from zero, so RoundTo(42.5, 5.0) gives llround(8.5) = 9, then 45.
  return static_cast<long long>(std::llround(value / step) * step);
}

}  // namespace

std::string DurationText(double seconds) {
  // The negated test also catches NaN, so NaN and negative input both show "0 s".
  if (!(seconds >= 0.0)) seconds = 0.0;
  char text[48];
  if (seconds < 10.0) {
    // Rounding up means 0.2 s shows "1 s" rather than "0 s".
    std::snprintf(text, sizeof text, "%lld s", static_cast<long long>(std::ceil(seconds)));
  } else if (seconds < SECONDS_PER_MINUTE - 2.5) {
    // Below 57.5 s, rounding to 5 gives at most 55 (57.4 / 5 = 11.48 → 11), so this branch never
    // shows "60 s".
    std::snprintf(text, sizeof text, "%lld s", RoundTo(seconds, 5.0));
  } else if (seconds < SECONDS_PER_HOUR - 30.0) {
    // Whole tens of seconds under 10 minutes, whole minutes above.
    const long long total = RoundTo(seconds, seconds < 600.0 ? 10.0 : SECONDS_PER_MINUTE);
    // 80 s gives total 80, so "1 min 20 s"; the 3570 s bound keeps the minute rounding below 60
    // (3569 → 59 × 60 = 3540 → "59 min").
    const long long minutes = total / 60;
    const long long rest = total % 60;
    if (rest == 0) {
      std::snprintf(text, sizeof text, "%lld min", minutes);
    } else {
      std::snprintf(text, sizeof text, "%lld min %lld s", minutes, rest);
    }
  } else {
    if (seconds > 1e9) seconds = 1e9;  // beyond any wait, and within a long long
    const long long total = RoundTo(seconds, SECONDS_PER_MINUTE);
    const long long hours = total / 3600;
    const long long minutes = total % 3600 / 60;
    if (minutes == 0) {
      std::snprintf(text, sizeof text, "%lld h", hours);
    } else {
      std::snprintf(text, sizeof text, "%lld h %lld min", hours, minutes);
    }
  }
  return text;
}

std::string DescribeEstimate(double predicted_seconds) {
  return "about " + DurationText(predicted_seconds) + ", estimated";
}

double ProgressClock::ElapsedSeconds() const {
  return std::chrono::duration<double>(Clock::now() - start_).count();
}

double ProgressClock::SecondsLeft(long long done, long long total) const {
  if (done <= 0 || total <= 0) return -1.0;
  if (done >= total) return 0.0;
  // Assumes the same pace as so far: 20 s elapsed for 25 of 100 gives 20 × 75 / 25 = 60 s left.
  return ElapsedSeconds() * static_cast<double>(total - done) / static_cast<double>(done);
}

std::string ProgressClock::Describe(long long done, long long total) const {
  // Truncated, not rounded, and capped at 100 by min, so done > total still reads "100% done".
  const long long percent =
      total > 0 && done > 0
          ? static_cast<long long>(PERCENT * static_cast<double>(std::min(done, total)) /
                                   static_cast<double>(total))
          : 0;
  std::string text = std::to_string(percent) + "% done";
  const double left = SecondsLeft(done, total);
  if (left >= 0.0) text += ", about " + DurationText(left) + " left";
  return text;
}

}  // namespace kiv
