// The dense block's update kernel (analysis/block_kernel.h) alone, in every
// instruction set this processor runs: nanoseconds of the thread's processor
// time per complex update, at the shapes the block gives it.
//
//   kiv_block_kernel_bench
//
// Prints tab-separated rows: instruction set, target rows, pivots, ns per
// update (the best of 5 runs of at least 2e7 updates each). The operands are
// those of a 300-row block: 38 chunks, a 64-row tile, a panel's multipliers
// shared by the chunks. A panel of 128 pivots on 64 rows is where the 997-leaf
// star spends 93 % of its updates; one pivot on a few rows is the factoring of
// a tile's own rows.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "analysis/block_kernel.h"

namespace {

double ThreadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec + 1e-9 * t.tv_nsec;
}

}  // namespace

int main() {
  using namespace kiv;
  constexpr int kChunks = 38;
  constexpr int kPivots = 300;
  constexpr std::ptrdiff_t kStride = kChunks * kChunkColumns;
  std::mt19937_64 random(1);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  std::vector<double> strip(2 * kChunkColumns * kPivots * kChunks);
  std::vector<double> g_re(kPivots * kTileRows);
  std::vector<double> g_im(g_re.size());
  std::vector<double> w_re(kTileRows * kStride);
  std::vector<double> w_im(w_re.size());
  for (std::vector<double>* v : {&strip, &g_re, &g_im, &w_re, &w_im}) {
    for (double& x : *v) x = value(random);
  }
  const struct {
    int rows;
    int pivots;
  } shapes[] = {{64, 128}, {64, 32}, {64, 8}, {64, 1}, {7, 1}, {3, 1}};
  for (VectorIsa isa : SupportedVectorIsas()) {
    const ChunkUpdate update = SelectChunkUpdate(isa);
    for (const auto& shape : shapes) {
      double best = 1e30;
      for (int run = 0; run < 5; ++run) {
        long updates = 0;
        const double start = ThreadSeconds();
        while (updates < 20000000) {
          for (int c = 0; c < kChunks; ++c) {
            update(strip.data() + 2 * kChunkColumns * kPivots * c, shape.pivots, g_re.data(),
                   g_im.data(), w_re.data() + kChunkColumns * c, w_im.data() + kChunkColumns * c,
                   kStride, shape.rows);
            updates += static_cast<long>(kChunkColumns) * shape.rows * shape.pivots;
          }
        }
        best = std::min(best, (ThreadSeconds() - start) * 1e9 / updates);
      }
      std::printf("%s\t%d rows\t%d pivots\t%.3f ns/update\n", VectorIsaName(isa), shape.rows,
                  shape.pivots, best);
    }
  }
  return 0;
}
