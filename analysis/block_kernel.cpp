#include "analysis/block_kernel.h"

#include <immintrin.h>

#include <cstring>

// The baseline and AVX-512 loops are written on GCC's generic vectors,
// inlined into functions compiled for each set, so the compiler picks
// registers of the set's width; the AVX2 update is written by hand (below).
// Element-wise IEEE operations round the same in every width, and
// -ffp-contract=off keeps the multiplies and subtractions apart.

namespace kiv {
namespace {

// (GCC ignores vector_size on a dependent type: one name per width.)
typedef double Vector2 __attribute__((vector_size(16)));
typedef double Vector4 __attribute__((vector_size(32)));
typedef double Vector8 __attribute__((vector_size(64)));

// (By reference: a wide vector by value would change the calling
// convention between instruction sets.)
template <typename V>
[[gnu::always_inline]] inline void Load(V& v, const double* p) {
  std::memcpy(&v, p, sizeof v);
}

template <typename V>
[[gnu::always_inline]] inline void Store(double* p, const V& v) {
  std::memcpy(p, &v, sizeof v);
}

// kRows target rows, one vector of columns at offset column of the chunk.
template <typename V, int kRows>
[[gnu::always_inline]] inline void UpdateRows(const double* strip, int pivots, const double* g_re,
                                              const double* g_im, double* w_re, double* w_im,
                                              std::ptrdiff_t stride, int column) {
  V acc_re[kRows];
  V acc_im[kRows];
  for (int t = 0; t < kRows; ++t) {
    Load(acc_re[t], w_re + t * stride + column);
    Load(acc_im[t], w_im + t * stride + column);
  }
  for (int k = 0; k < pivots; ++k) {
    V u_re;
    V u_im;
    Load(u_re, strip + 2 * kChunkColumns * k + column);
    Load(u_im, strip + 2 * kChunkColumns * k + kChunkColumns + column);
    const double* gr = g_re + k * kTileRows;
    const double* gi = g_im + k * kTileRows;
    for (int t = 0; t < kRows; ++t) {
      const V product_re = gr[t] * u_re - gi[t] * u_im;
      const V product_im = gr[t] * u_im + gi[t] * u_re;
      acc_re[t] = acc_re[t] - product_re;
      acc_im[t] = acc_im[t] - product_im;
    }
  }
  for (int t = 0; t < kRows; ++t) {
    Store(w_re + t * stride + column, acc_re[t]);
    Store(w_im + t * stride + column, acc_im[t]);
  }
}

// The chunk in vectors V, rows kGroup at a time (as many as
// the registers hold), the remainder rows one size smaller at a time.
template <typename V, int kGroup>
[[gnu::always_inline]] inline void UpdateChunk(const double* strip, int pivots, const double* g_re,
                                               const double* g_im, double* w_re, double* w_im,
                                               std::ptrdiff_t stride, int rows) {
  constexpr int kWidth = sizeof(V) / sizeof(double);
  static_assert(kChunkColumns % kWidth == 0);
  for (int column = 0; column < kChunkColumns; column += kWidth) {
    int t = 0;
    for (; t + kGroup <= rows; t += kGroup) {
      UpdateRows<V, kGroup>(strip, pivots, g_re + t, g_im + t, w_re + t * stride,
                            w_im + t * stride, stride, column);
    }
    const int left = rows - t;
    const double* gr = g_re + t;
    const double* gi = g_im + t;
    double* wr = w_re + t * stride;
    double* wi = w_im + t * stride;
    if (left >= 4 && kGroup > 4) {
      UpdateRows<V, 4>(strip, pivots, gr, gi, wr, wi, stride, column);
      gr += 4, gi += 4, wr += 4 * stride, wi += 4 * stride;
    }
    switch (left & 3) {
      case 3:
        UpdateRows<V, 3>(strip, pivots, gr, gi, wr, wi, stride, column);
        break;
      case 2:
        UpdateRows<V, 2>(strip, pivots, gr, gi, wr, wi, stride, column);
        break;
      case 1:
        UpdateRows<V, 1>(strip, pivots, gr, gi, wr, wi, stride, column);
        break;
      default:
        break;
    }
  }
}

void UpdateChunkBaseline(const double* strip, int pivots, const double* g_re, const double* g_im,
                         double* w_re, double* w_im, std::ptrdiff_t stride, int rows) {
  UpdateChunk<Vector2, 4>(strip, pivots, g_re, g_im, w_re, w_im, stride, rows);
}

// AVX2: kRows target rows by the chunk's eight columns (two vectors each
// of real and imaginary parts). Sixteen registers hold two rows: eight
// accumulators, the pivot's four vectors, a multiplier's two broadcasts and
// two products. A pivot's sixteen multiplies then take eight loads and
// broadcasts, against ten for four rows by one vector (the generic shape);
// with more rows the compiler spills. Zen 2 issues about four instructions
// a cycle, loads included, so the loads (and the loop's own, taken two
// pivots at a time) are what this saves.
template <int kRows>
[[gnu::target("avx2"), gnu::always_inline]] inline void UpdateRowsAvx2(
    const double* strip, int pivots, const double* g_re, const double* g_im, double* w_re,
    double* w_im, std::ptrdiff_t stride) {
  __m256d re0[kRows], re1[kRows], im0[kRows], im1[kRows];
  for (int t = 0; t < kRows; ++t) {
    re0[t] = _mm256_loadu_pd(w_re + t * stride);
    re1[t] = _mm256_loadu_pd(w_re + t * stride + 4);
    im0[t] = _mm256_loadu_pd(w_im + t * stride);
    im1[t] = _mm256_loadu_pd(w_im + t * stride + 4);
  }
#pragma GCC unroll 2
  for (int k = 0; k < pivots; ++k) {
    const double* u = strip + 2 * kChunkColumns * k;
    const __m256d u_re0 = _mm256_loadu_pd(u);
    const __m256d u_re1 = _mm256_loadu_pd(u + 4);
    const __m256d u_im0 = _mm256_loadu_pd(u + kChunkColumns);
    const __m256d u_im1 = _mm256_loadu_pd(u + kChunkColumns + 4);
    for (int t = 0; t < kRows; ++t) {
      const __m256d gr = _mm256_broadcast_sd(g_re + k * kTileRows + t);
      const __m256d gi = _mm256_broadcast_sd(g_im + k * kTileRows + t);
      // y - ((g.re u.re - g.im u.im) + j(g.re u.im + g.im u.re))
      re0[t] = _mm256_sub_pd(re0[t],
                             _mm256_sub_pd(_mm256_mul_pd(gr, u_re0), _mm256_mul_pd(gi, u_im0)));
      im0[t] = _mm256_sub_pd(im0[t],
                             _mm256_add_pd(_mm256_mul_pd(gr, u_im0), _mm256_mul_pd(gi, u_re0)));
      re1[t] = _mm256_sub_pd(re1[t],
                             _mm256_sub_pd(_mm256_mul_pd(gr, u_re1), _mm256_mul_pd(gi, u_im1)));
      im1[t] = _mm256_sub_pd(im1[t],
                             _mm256_add_pd(_mm256_mul_pd(gr, u_im1), _mm256_mul_pd(gi, u_re1)));
    }
  }
  for (int t = 0; t < kRows; ++t) {
    _mm256_storeu_pd(w_re + t * stride, re0[t]);
    _mm256_storeu_pd(w_re + t * stride + 4, re1[t]);
    _mm256_storeu_pd(w_im + t * stride, im0[t]);
    _mm256_storeu_pd(w_im + t * stride + 4, im1[t]);
  }
}

static_assert(kChunkColumns == 8, "the AVX2 update holds a chunk in two vectors");

[[gnu::target("avx2")]] void UpdateChunkAvx2(const double* strip, int pivots, const double* g_re,
                                             const double* g_im, double* w_re, double* w_im,
                                             std::ptrdiff_t stride, int rows) {
  int t = 0;
  for (; t + 2 <= rows; t += 2) {
    UpdateRowsAvx2<2>(strip, pivots, g_re + t, g_im + t, w_re + t * stride, w_im + t * stride,
                      stride);
  }
  if (t < rows) {
    UpdateRowsAvx2<1>(strip, pivots, g_re + t, g_im + t, w_re + t * stride, w_im + t * stride,
                      stride);
  }
}

[[gnu::target("avx512f")]] void UpdateChunkAvx512(const double* strip, int pivots,
                                                  const double* g_re, const double* g_im,
                                                  double* w_re, double* w_im,
                                                  std::ptrdiff_t stride, int rows) {
  UpdateChunk<Vector8, 8>(strip, pivots, g_re, g_im, w_re, w_im, stride, rows);
}

// Smith's quotients by one prepared divisor, vectors of V at a time, then
// one at a time: the operations of PreparedDivisor::Divide.
template <typename V>
[[gnu::always_inline]] inline void DivideRow(const PreparedDivisor& divisor, const double* z_re,
                                             const double* z_im, double* q_re, double* q_im,
                                             int count) {
  constexpr int kWidth = sizeof(V) / sizeof(double);
  if (divisor.AllNaN()) {
    for (int c = 0; c < count; ++c) {
      const Complex q = divisor.Divide({z_re[c], z_im[c]});
      q_re[c] = q.re;
      q_im[c] = q.im;
    }
    return;
  }
  const double r = divisor.r();
  const double d = divisor.d();
  const bool real_larger = divisor.real_larger();
  int c = 0;
  for (; c + kWidth <= count; c += kWidth) {
    V zr;
    V zi;
    Load(zr, z_re + c);
    Load(zi, z_im + c);
    const V re = real_larger ? (zr + zi * r) / d : (zr * r + zi) / d;
    const V im = real_larger ? (zi - zr * r) / d : (zi * r - zr) / d;
    Store(q_re + c, re);
    Store(q_im + c, im);
  }
  for (; c < count; ++c) {
    const Complex q = divisor.Divide({z_re[c], z_im[c]});
    q_re[c] = q.re;
    q_im[c] = q.im;
  }
}

void DivideRowBaseline(const PreparedDivisor& divisor, const double* z_re, const double* z_im,
                       double* q_re, double* q_im, int count) {
  DivideRow<Vector2>(divisor, z_re, z_im, q_re, q_im, count);
}

[[gnu::target("avx2")]] void DivideRowAvx2(const PreparedDivisor& divisor, const double* z_re,
                                           const double* z_im, double* q_re, double* q_im,
                                           int count) {
  DivideRow<Vector4>(divisor, z_re, z_im, q_re, q_im, count);
}

[[gnu::target("avx512f")]] void DivideRowAvx512(const PreparedDivisor& divisor,
                                                const double* z_re, const double* z_im,
                                                double* q_re, double* q_im, int count) {
  DivideRow<Vector8>(divisor, z_re, z_im, q_re, q_im, count);
}

}  // namespace

VectorIsa BestVectorIsa() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f")) return VectorIsa::kAvx512;
  if (__builtin_cpu_supports("avx2")) return VectorIsa::kAvx2;
  return VectorIsa::kBaseline;
}

std::vector<VectorIsa> SupportedVectorIsas() {
  std::vector<VectorIsa> isas = {VectorIsa::kBaseline};
  const VectorIsa best = BestVectorIsa();
  if (best >= VectorIsa::kAvx2) isas.push_back(VectorIsa::kAvx2);
  if (best >= VectorIsa::kAvx512) isas.push_back(VectorIsa::kAvx512);
  return isas;
}

const char* VectorIsaName(VectorIsa isa) {
  switch (isa) {
    case VectorIsa::kAvx512:
      return "avx512";
    case VectorIsa::kAvx2:
      return "avx2";
    default:
      return "baseline";
  }
}

ChunkUpdate SelectChunkUpdate(VectorIsa isa) {
  switch (isa) {
    case VectorIsa::kAvx512:
      return UpdateChunkAvx512;
    case VectorIsa::kAvx2:
      return UpdateChunkAvx2;
    default:
      return UpdateChunkBaseline;
  }
}

}  // namespace kiv

namespace kiv {

RowDivide SelectRowDivide(VectorIsa isa) {
  switch (isa) {
    case VectorIsa::kAvx512:
      return DivideRowAvx512;
    case VectorIsa::kAvx2:
      return DivideRowAvx2;
    default:
      return DivideRowBaseline;
  }
}

}  // namespace kiv
