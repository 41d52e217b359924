// How far a long computation has come and how long it still needs, in the
// words both front ends show (the window's progress dialog, the command
// line's progress line):
//
//   ProgressClock clock;                        // starts now
//   clock.Describe(done, total);                // "42% done, about 1 min 20 s left"
//   DescribeEstimate(predicted_seconds);        // "about 3 min, estimated"
//
// The time left assumes the rest goes at the pace so far.
#pragma once

#include <chrono>
#include <string>

namespace kiv {

// A duration as a person reads it: "8 s", "1 min 20 s", "2 h 5 min";
// rounded to fewer figures as it grows.
std::string DurationText(double seconds);

// The predicted length of a computation before it has reported progress.
std::string DescribeEstimate(double predicted_seconds);

class ProgressClock {
 public:
  using Clock = std::chrono::steady_clock;

  ProgressClock() : start_(Clock::now()) {}

  double ElapsedSeconds() const;
  // Seconds still needed at the pace so far; negative when nothing is done.
  double SecondsLeft(long long done, long long total) const;
  // "42% done, about 1 min 20 s left"; just "0% done" before any progress.
  std::string Describe(long long done, long long total) const;

 private:
  Clock::time_point start_;
};

}  // namespace kiv
