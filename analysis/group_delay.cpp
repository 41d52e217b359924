#include "analysis/group_delay.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "analysis/complex_arith.h"
#include "analysis/nodal_solver.h"

namespace kiv {
namespace {

constexpr int kFirstStepShift = 10;  // the first step is 2^(ilogb(f) - 10), about |f| / 1500
constexpr int kMaxRounds = GROUP_DELAY_MAX_SOLVES / 2;  // each round solves f - d and f + d
constexpr long double kTargetError = 1e-12L;  // relative error estimate that ends a point

constexpr long double kPi = std::numbers::pi_v<long double>;
constexpr long double kTwoPiExact = 2 * kPi;  // wraps phase differences; not the solver's 2*pi

// The phase of A in radians, or NaN where it means nothing.
long double PhaseOf(Complex a) {
  if (!IsFinite(a) || (a.re == 0.0 && a.im == 0.0)) return NAN;
  return std::atan2(static_cast<long double>(a.im), static_cast<long double>(a.re));
}

// One frequency's Richardson table, one row per round.
class DelayTable {
 public:
  explicit DelayTable(double f) : f_(f), first_step_(FirstStep(f)) {}

  bool open() const { return open_; }
  int round() const { return static_cast<int>(previous_row_.size()); }
  double Step() const { return std::ldexp(first_step_, -round()); }
  double below() const { return f_ - Step(); }
  double above() const { return f_ + Step(); }

  // Adds the central difference of this round's two solves.
  void Add(Complex at_below, Complex at_above) {
    const long double step = Step();
    const long double difference =
        std::remainder(PhaseOf(at_above) - PhaseOf(at_below), kTwoPiExact);
    if (std::isnan(difference)) {
      best_ = NAN;
      open_ = false;
      return;
    }
    // T[r][0] = D(d), T[r][j] = T[r][j-1] + (T[r][j-1] - T[r-1][j-1]) / (4^j - 1).
    std::vector<long double> row{difference / (2 * step)};
    long double power = 1;
    for (std::size_t j = 1; j <= previous_row_.size(); ++j) {
      power *= 4;
      row.push_back(row[j - 1] + (row[j - 1] - previous_row_[j - 1]) / (power - 1));
      const long double error =
          std::max(std::fabs(row[j] - row[j - 1]), std::fabs(row[j] - previous_row_[j - 1]));
      if (error <= best_error_) {
        best_error_ = error;
        best_ = row[j];
      }
    }
    const bool growing = !previous_row_.empty() &&
                         std::fabs(row.back() - previous_row_.back()) >= 2 * best_error_;
    previous_row_ = std::move(row);
    if (previous_row_.size() == 1) best_ = previous_row_[0];
    const bool settled = best_error_ <= kTargetError * std::fabs(best_);
    if (growing || settled || round() == kMaxRounds || !std::isfinite(below()) ||
        !std::isfinite(above())) {
      open_ = false;
    }
  }

  // d(arg A)/d(omega) in seconds: d(arg A)/df / TWO_PI.
  double Delay() const { return static_cast<double>(best_ / static_cast<long double>(TWO_PI)); }

 private:
  static double FirstStep(double f) { return std::ldexp(1.0, std::ilogb(f) - kFirstStepShift); }

  double f_;
  double first_step_;
  std::vector<long double> previous_row_;  // the last row of the table
  long double best_ = NAN;                 // the estimate with the least error so far
  long double best_error_ = std::numeric_limits<long double>::infinity();
  bool open_ = true;
};

}  // namespace

std::vector<double> ComputeGroupDelays(const AttenuationBatch& batch,
                                       std::span<const double> frequencies,
                                       std::span<const Complex> attenuations,
                                       const ProgressFn& progress) {
  const std::size_t count = std::min(frequencies.size(), attenuations.size());
  const long long total = static_cast<long long>(count) * GROUP_DELAY_MAX_SOLVES;
  long long done = 0;
  std::vector<DelayTable> tables;
  std::vector<std::size_t> open;  // indexes of the tables still being refined
  tables.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const double f = frequencies[i];
    tables.emplace_back(f);
    const bool usable = f != 0.0 && std::isfinite(f) && !std::isnan(PhaseOf(attenuations[i])) &&
                        std::isfinite(tables.back().below()) && std::isfinite(tables.back().above());
    if (usable) {
      open.push_back(i);
    } else {
      done += GROUP_DELAY_MAX_SOLVES;
    }
  }
  std::vector<int> rounds_done(count, 0);
  std::vector<double> stencil;
  std::vector<Complex> solved;
  while (!open.empty()) {
    if (progress) progress(done, total);
    stencil.clear();
    for (std::size_t i : open) {
      stencil.push_back(tables[i].below());
      stencil.push_back(tables[i].above());
    }
    solved.assign(stencil.size(), Complex{});
    batch(stencil, solved);
    std::vector<std::size_t> still_open;
    for (std::size_t k = 0; k < open.size(); ++k) {
      DelayTable& table = tables[open[k]];
      table.Add(solved[2 * k], solved[2 * k + 1]);
      // A point counts two solves a round, and its whole share once it is done.
      if (table.open()) {
        still_open.push_back(open[k]);
        done += 2;
      } else {
        done += GROUP_DELAY_MAX_SOLVES - 2 * (rounds_done[open[k]]);
      }
      ++rounds_done[open[k]];
    }
    open = std::move(still_open);
  }
  if (progress) progress(total, total);

  std::vector<double> delays(count, NAN);
  for (std::size_t i = 0; i < count; ++i) {
    if (rounds_done[i] > 0) delays[i] = tables[i].Delay();
  }
  return delays;
}

}  // namespace kiv
