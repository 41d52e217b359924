#include "analysis/block_kernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "analysis/complex_arith.h"

namespace kiv {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The same bits, a NaN matching any NaN (which NaN an operation with two
// NaN operands keeps depends on the operand order the compiler picked).
bool SameResult(double x, double y) {
  return std::memcmp(&x, &y, sizeof x) == 0 || (std::isnan(x) && std::isnan(y));
}

// Ordinary values with, one in `one_in`, a zero of either sign, a
// subnormal, an overflowing factor, an infinity or NaN, so that any
// reordering or fusing of the operations shows. (Rarer along many pivots,
// where one of them would make most entries NaN.)
double Operand(std::mt19937_64& random, int one_in) {
  static const double kSpecial[] = {0.0,    -0.0, 5e-324, -2.5e-310, 1e300,
                                    -3e300, kInf, -kInf,  kNaN,      1e-170};
  constexpr int kKinds = sizeof kSpecial / sizeof kSpecial[0];
  const int k = std::uniform_int_distribution<int>(0, kKinds * one_in - 1)(random);
  if (k < kKinds) return kSpecial[k];
  return std::uniform_real_distribution<double>(-2.0, 2.0)(random);
}

struct KernelCase {
  int rows;
  int pivots;
};

// Every row count of a tile (every remainder of the kernels' row groups),
// against one pivot, a few, a chunk, and a panel and one either side of it.
std::vector<KernelCase> KernelCases() {
  std::vector<KernelCase> cases;
  for (int rows = 1; rows <= kTileRows; ++rows) {
    for (int pivots : {1, 2, 3, kChunkColumns, kChunkColumns + 1}) cases.push_back({rows, pivots});
  }
  for (int rows : {1, 2, 3, 5, kTileRows - 1, kTileRows}) {
    for (int pivots : {kPanelPivots - 1, kPanelPivots, kPanelPivots + 1}) {
      cases.push_back({rows, pivots});
    }
  }
  return cases;
}

// Each set's update against the literal reduction's own operations
// (Sub and Mul of complex_arith.h), entry by entry, pivots in order; the
// columns beside the chunk and the rows after the last stay untouched.
TEST(BlockKernel, UpdatesAChunkAsTheLiteralReductionDoes) {
  std::mt19937_64 random(4242);
  constexpr int kPad = kChunkColumns;  // a chunk of other columns either side
  constexpr std::ptrdiff_t kStride = 3 * kChunkColumns;
  for (const KernelCase& c : KernelCases()) {
    std::vector<double> strip(2 * kChunkColumns * c.pivots);
    std::vector<double> g_re(static_cast<std::size_t>(c.pivots) * kTileRows);
    std::vector<double> g_im(g_re.size());
    std::vector<double> w_re(kStride * (c.rows + 1));
    std::vector<double> w_im(w_re.size());
    for (std::vector<double>* v : {&strip, &g_re, &g_im, &w_re, &w_im}) {
      for (double& x : *v) x = Operand(random, 4 * c.pivots);
    }
    std::vector<double> want_re = w_re;
    std::vector<double> want_im = w_im;
    for (int t = 0; t < c.rows; ++t) {
      for (int col = 0; col < kChunkColumns; ++col) {
        const std::size_t at = t * kStride + kPad + col;
        Complex y{want_re[at], want_im[at]};
        for (int k = 0; k < c.pivots; ++k) {
          const Complex g{g_re[k * kTileRows + t], g_im[k * kTileRows + t]};
          const Complex u{strip[2 * kChunkColumns * k + col],
                          strip[2 * kChunkColumns * k + kChunkColumns + col]};
          y = Sub(y, Mul(g, u));
        }
        want_re[at] = y.re;
        want_im[at] = y.im;
      }
    }
    for (VectorIsa isa : SupportedVectorIsas()) {
      SCOPED_TRACE(std::string(VectorIsaName(isa)) + ", " + std::to_string(c.rows) + " rows, " +
                   std::to_string(c.pivots) + " pivots");
      std::vector<double> got_re = w_re;
      std::vector<double> got_im = w_im;
      SelectChunkUpdate(isa)(strip.data(), c.pivots, g_re.data(), g_im.data(),
                             got_re.data() + kPad, got_im.data() + kPad, kStride, c.rows);
      int wrong = 0;
      for (std::size_t i = 0; i < got_re.size(); ++i) {
        if (!SameResult(got_re[i], want_re[i]) || !SameResult(got_im[i], want_im[i])) {
          if (++wrong <= 3) {
            ADD_FAILURE() << "row " << i / kStride << ", column " << i % kStride << ": ("
                          << got_re[i] << ", " << got_im[i] << ") against (" << want_re[i]
                          << ", " << want_im[i] << ")";
          }
        }
      }
      EXPECT_EQ(wrong, 0);
    }
  }
}

}  // namespace
}  // namespace kiv
