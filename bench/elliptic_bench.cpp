// The elliptic synthesis at the highest orders, in process: the median time
// of each design beside the budget of a whole `kiv design` run (20 ms,
// process start and file writing included), as a ratio.
//
//   build-bench/kiv_elliptic_bench [runs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "design/elliptic_approximation.h"

namespace {

using kiv::design::Approximation;
using kiv::design::EllipticForm;
using kiv::design::FirstElement;
using kiv::design::Response;

constexpr double DESIGN_BUDGET_MS = 20.0;

struct Case {
  const char* name;
  Approximation approximation;
  double load_ratio;
  FirstElement first;
};

double MedianMs(const Case& c, int runs) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const auto result = kiv::design::SynthesiseElliptic(c.approximation, c.load_ratio, c.first);
    const auto end = std::chrono::steady_clock::now();
    if (!result.ok()) {
      std::fprintf(stderr, "%s: %s\n", c.name, result.error.c_str());
      std::exit(1);
    }
    ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

Approximation Elliptic(int order, double ripple, double stopband, EllipticForm form) {
  Approximation a{Response::kElliptic, order, ripple, stopband};
  a.form = form;
  return a;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
  const EllipticForm standard = EllipticForm::kStandard;
  const Case cases[] = {
      {"order 19, 0.1 dB, 80 dB, equal, shunt first", Elliptic(19, 0.1, 80, standard), 1.0,
       FirstElement::kShunt},
      {"order 19, 0.001 dB, 80 dB, RL/Rs 0.3, shunt first", Elliptic(19, 0.001, 80, standard), 0.3,
       FirstElement::kShunt},
      {"order 19, 0.1 dB, 60 dB, RL/Rs 2.5, series first", Elliptic(19, 0.1, 60, standard), 2.5,
       FirstElement::kSeries},
      {"order 20, 0.1 dB, 80 dB, zero at infinity, RL/Rs 0.5",
       Elliptic(20, 0.1, 80, EllipticForm::kHighestZeroAtInfinity), 0.5, FirstElement::kShunt},
      {"order 20, 0.1 dB, 80 dB, reflection zero at DC, equal",
       Elliptic(20, 0.1, 80, EllipticForm::kLowestReflectionZeroAtDc), 1.0, FirstElement::kShunt},
  };
  std::printf("%-58s %10s %10s %8s\n", "elliptic synthesis", "median ms", "budget ms", "ratio");
  for (const Case& c : cases) {
    const double ms = MedianMs(c, runs);
    std::printf("%-58s %10.3f %10.1f %8.3f\n", c.name, ms, DESIGN_BUDGET_MS, ms / DESIGN_BUDGET_MS);
  }
}
