#include "tolerance/order_statistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace kiv {
namespace {

// Every rank of interest against a full sort, on values shaped to meet each
// path: few values (selected directly), a smooth spread, far outliers that
// crowd the rest into few buckets, many equal values, signs, zeros and
// infinities, and all equal.
TEST(SelectRanks, FindsWhatAFullSortFinds) {
  std::mt19937_64 random(12345);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  struct Case {
    std::string name;
    std::vector<double> values;
  };
  std::vector<Case> cases;
  const auto make = [&](const std::string& name, int n, auto value) {
    Case c{name, {}};
    for (int i = 0; i < n; ++i) c.values.push_back(value(i));
    cases.push_back(std::move(c));
  };
  make("few", 40, [&](int) { return unit(random); });
  make("smooth", 1000, [&](int) { return 1.0 + 0.05 * unit(random); });
  make("outliers", 1000, [&](int i) { return i % 97 == 0 ? 1e300 * unit(random) : unit(random); });
  make("tiny and huge", 1001, [&](int i) { return std::ldexp(unit(random), (i % 7) * 300 - 1000); });
  make("repeated", 2000, [&](int i) { return static_cast<double>(i % 5); });
  make("signed", 999, [&](int i) { return (i % 2 ? -1.0 : 1.0) * unit(random) * 1e3; });
  make("zeros and infinities", 500, [&](int i) {
    switch (i % 5) {
      case 0: return 0.0;
      case 1: return -0.0;
      case 2: return HUGE_VAL;
      case 3: return -HUGE_VAL;
      default: return unit(random) - 0.5;
    }
  });
  make("all equal", 1000, [&](int) { return 3.25; });
  make("one apart", 1000, [&](int i) { return std::nextafter(1.0, 2.0 * (i % 2)); });

  for (Case& c : cases) {
    std::vector<double> sorted = c.values;
    std::sort(sorted.begin(), sorted.end());
    const long long n = static_cast<long long>(sorted.size());
    const std::vector<long long> ranks = {0, 1, n / 20, n / 2 - 1, n / 2, n - n / 20, n - 2, n - 1};
    std::vector<double> found(ranks.size());
    SelectRanks(c.values, ranks, found);
    for (std::size_t i = 0; i < ranks.size(); ++i) {
      const double want = sorted[ranks[i]];
      // A sort leaves -0 and +0 in either order.
      if (want == 0.0) {
        EXPECT_EQ(found[i], 0.0) << c.name << " rank " << ranks[i];
      } else {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(found[i]), std::bit_cast<std::uint64_t>(want))
            << c.name << " rank " << ranks[i] << ": " << found[i] << " against " << want;
      }
    }
  }
}

}  // namespace
}  // namespace kiv
