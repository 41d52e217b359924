// The lanes of LaneElimination as AVX2 vectors: each value of eight lanes
// in two registers of four, with the comparisons, selections and Smith's
// division that the wide elimination and its quick pass share.
//
//   const Vector re = Load(lanes.re);     // eight doubles, two registers
//   const WideDivisor divisor(re, im, used);
//   divisor.Divide(z.re, z.im, q.re, q.im);
//
// Only for the solver's own .cpp files, which are compiled for the baseline
// set and call these from functions compiled for AVX2.
#pragma once

#include <immintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "analysis/lane_elimination.h"
#include "analysis/nodal_solver.h"
#include "analysis/sparse_structure.h"

namespace kiv {
namespace lane_vectors {

constexpr int kLanes = LaneElimination::kLanes;

// The wide path: the lanes of a value in two AVX2 registers of four, the
// comparisons and selections included, with no branch unless a lane fails.
// A ladder's elimination is one chain of dependent divisions per frequency,
// so the two halves, being independent, fill each other's waits. GCC lowers
// the comparisons of these vectors lane by lane without AVX, so the baseline
// path keeps its per-lane form. One double per lane; the operators work
// element by element (IEEE), a comparison gives all ones where it holds.
// The helpers are compiled for AVX2 themselves (Clang refuses to pass such
// vectors to or from a function without AVX), always inlined into the AVX2
// functions, and never cross a library boundary, so how such vectors are
// passed without AVX (GCC's -Wpsabi note) does not matter.
#pragma GCC diagnostic ignored "-Wpsabi"
constexpr int kHalf = 4;  // lanes per AVX2 register
static_assert(kLanes == 2 * kHalf);
using Half = double __attribute__((vector_size(8 * kHalf)));
using HalfMask = long long __attribute__((vector_size(8 * kHalf)));

#define KIV_WIDE [[gnu::always_inline, gnu::target("avx2"), maybe_unused]] inline

struct Mask {
  HalfMask lo{}, hi{};
  KIV_WIDE long long operator[](int l) const { return l < kHalf ? lo[l] : hi[l - kHalf]; }
  KIV_WIDE void Set(int l, long long v) {
    if (l < kHalf) {
      lo[l] = v;
    } else {
      hi[l - kHalf] = v;
    }
  }
};

struct Vector {
  Half lo{}, hi{};
  KIV_WIDE double operator[](int l) const { return l < kHalf ? lo[l] : hi[l - kHalf]; }
};

KIV_WIDE Mask operator&(Mask a, Mask b) { return {a.lo & b.lo, a.hi & b.hi}; }
KIV_WIDE Mask operator|(Mask a, Mask b) { return {a.lo | b.lo, a.hi | b.hi}; }
KIV_WIDE Mask operator~(Mask a) { return {~a.lo, ~a.hi}; }
KIV_WIDE Mask& operator&=(Mask& a, Mask b) { return a = a & b; }

#define KIV_VECTOR_OPERATOR(op)                                                         \
  KIV_WIDE Vector operator op(Vector a, Vector b) { return {a.lo op b.lo, a.hi op b.hi}; } \
  KIV_WIDE Vector operator op(Vector a, double b) { return {a.lo op b, a.hi op b}; }
KIV_VECTOR_OPERATOR(+)
KIV_VECTOR_OPERATOR(-)
KIV_VECTOR_OPERATOR(*)
KIV_VECTOR_OPERATOR(/)
#undef KIV_VECTOR_OPERATOR

#define KIV_COMPARISON(op)                                                            \
  KIV_WIDE Mask operator op(Vector a, Vector b) { return {a.lo op b.lo, a.hi op b.hi}; } \
  KIV_WIDE Mask operator op(Vector a, double b) { return {a.lo op b, a.hi op b}; }
KIV_COMPARISON(<)
KIV_COMPARISON(>=)
KIV_COMPARISON(==)
KIV_COMPARISON(!=)
#undef KIV_COMPARISON

constexpr double kInfinity = HUGE_VAL;

KIV_WIDE Vector Load(const double* lanes) {
  Vector v;
  std::memcpy(&v.lo, lanes, sizeof v.lo);
  std::memcpy(&v.hi, lanes + kHalf, sizeof v.hi);
  return v;
}

KIV_WIDE void Store(double* lanes, Vector v) {
  std::memcpy(lanes, &v.lo, sizeof v.lo);
  std::memcpy(lanes + kHalf, &v.hi, sizeof v.hi);
}

KIV_WIDE Half AsHalf(HalfMask bits) {
  Half v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

KIV_WIDE HalfMask Bits(Half v) {
  HalfMask bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

// -v lane by lane: the sign flipped, zeros included.
KIV_WIDE Vector Negated(Vector v) { return {-v.lo, -v.hi}; }

KIV_WIDE Vector Abs(Vector v) {
  const HalfMask magnitude = ~(HalfMask{} + (1LL << 63));
  return {AsHalf(Bits(v.lo) & magnitude), AsHalf(Bits(v.hi) & magnitude)};
}

// m ? a : b lane by lane, by bits (a mask lane is all ones or all zeros, so
// its sign bit decides).
KIV_WIDE Vector Select(Mask m, Vector a, Vector b) {
  return {_mm256_blendv_pd(b.lo, a.lo, reinterpret_cast<__m256d>(m.lo)),
          _mm256_blendv_pd(b.hi, a.hi, reinterpret_cast<__m256d>(m.hi))};
}

KIV_WIDE bool Any(Mask m) {
  const __m256i either = reinterpret_cast<__m256i>(m.lo | m.hi);
  return !_mm256_testz_si256(either, either);
}

// Both parts finite, lane by lane (a NaN compares false).
KIV_WIDE Mask Finite(Vector re, Vector im) {
  return (Abs(re) < kInfinity) & (Abs(im) < kInfinity);
}

// The flags of a pivot row (one bool per lane, 0 or 1) as a mask, and back.
KIV_WIDE Mask UsedMask(const bool* used) {
  std::uint32_t lo_bytes;
  std::uint32_t hi_bytes;
  std::memcpy(&lo_bytes, used, sizeof lo_bytes);
  std::memcpy(&hi_bytes, used + kHalf, sizeof hi_bytes);
  const __m256i zero = _mm256_setzero_si256();
  return {reinterpret_cast<HalfMask>(
              _mm256_sub_epi64(zero, _mm256_cvtepu8_epi64(_mm_cvtsi32_si128(lo_bytes)))),
          reinterpret_cast<HalfMask>(
              _mm256_sub_epi64(zero, _mm256_cvtepu8_epi64(_mm_cvtsi32_si128(hi_bytes))))};
}

// Four lanes' mask bits (bit l for lane l) as four bools, one byte each.
KIV_WIDE std::uint32_t FlagBytes(HalfMask m) {
  const unsigned bits = static_cast<unsigned>(_mm256_movemask_pd(reinterpret_cast<__m256d>(m)));
  return (bits * 0x00204081u) & 0x01010101u;  // bit l to bit 0 of byte l
}

KIV_WIDE void StoreFlags(bool* used, Mask m) {
  const std::uint32_t lo_bytes = FlagBytes(m.lo);
  const std::uint32_t hi_bytes = FlagBytes(m.hi);
  std::memcpy(used, &lo_bytes, sizeof lo_bytes);
  std::memcpy(used + kHalf, &hi_bytes, sizeof hi_bytes);
}


// Smith's quotients of values by one divisor per lane, written without
// branches so that the lanes divide side by side. The two forms of the
// method differ only in which operands meet, so both are formed and the
// operands selected:
//   |Im w| < |Re w|: r = Im w / Re w, d = Re w + r Im w,
//                    ((z.re + z.im r) / d, (z.im - z.re r) / d)
//   otherwise:       r = Re w / Im w, d = Im w + r Re w,
//                    ((z.re r + z.im) / d, (z.im r - z.re) / d)
// Each lane performs exactly the operations of PreparedDivisor.
struct WideDivisor {
  // For a group whose lanes all divide and whose every quotient is then
  // checked for being finite (the quick pass): the same r and d where no
  // lane is prepared NaN, and nothing prepared. A NaN divisor, a zero one,
  // or a d of NaN or zero leaves r or d NaN or d zero, so each quotient of
  // that lane is not finite, and the check sends the group to the
  // careful path.
  struct Unchecked {};
  [[gnu::always_inline, gnu::target("avx2")]] WideDivisor(Vector w_re, Vector w_im, Unchecked) {
    const Vector abs_re = Abs(w_re);
    const Vector abs_im = Abs(w_im);
    first = abs_im < abs_re;
    forms = _mm256_movemask_pd(reinterpret_cast<__m256d>(first.lo)) |
            _mm256_movemask_pd(reinterpret_cast<__m256d>(first.hi)) << kHalf;
    const Vector num = Select(first, w_im, w_re);
    const Vector den = Select(first, w_re, w_im);
    r = num / den;
    d = den + r * num;
    used = ~Mask{};
    any_all_nan = false;
  }

  // The careful path's divisor: lanes not in used divide to zero, and
  // prepared NaN lanes (PreparedDivisor::AllNaN) to NaN.
  [[gnu::always_inline, gnu::target("avx2")]] WideDivisor(Vector w_re, Vector w_im, Mask used)
      : WideDivisor(w_re, w_im, Unchecked{}) {
    this->used = used;
    const Vector r_all = r;
    const Vector d_all = d;
    // A NaN divisor, a zero one (Im w = 0 in the second form), or a d of
    // NaN or zero: every quotient is NaN.
    const Mask nan_w = (w_re != w_re) | (w_im != w_im);
    prepared_nan = nan_w | (~first & (w_im == 0.0)) | (d_all != d_all) | (d_all == 0.0);
    all_nan = prepared_nan | ~used;  // a lane that does not divide gets zero
    any_all_nan = Any(all_nan);
    r = Select(all_nan, Vector{}, r_all);
    d = Select(all_nan, Vector{} + 1.0, d_all);  // no division by zero
  }

  // The quotients; lanes that do not divide get zero, NaN divisors NaN.
  [[gnu::always_inline, gnu::target("avx2")]] void Divide(const double* z_re, const double* z_im,
                                                          double* q_re, double* q_im) const {
    Vector re;
    Vector im;
    Quotients(Load(z_re), Load(z_im), re, im);
    Store(q_re, re);
    Store(q_im, im);
  }

  // The same on values in registers. Adjacent frequencies mostly take the
  // same form of the method, which then needs no selection.
  [[gnu::always_inline, gnu::target("avx2")]] void Quotients(Vector zr, Vector zi, Vector& q_re,
                                                             Vector& q_im) const {
    constexpr int kEveryLane = (1 << kLanes) - 1;
    Vector re;
    Vector im;
    if (forms == kEveryLane) {
      re = zr + zi * r;
      im = zi - zr * r;
    } else if (forms == 0) {
      re = zr * r + zi;
      im = zi * r - zr;
    } else {
      const Vector re_r = zr * r;
      const Vector im_r = zi * r;
      re = Select(first, zr + im_r, re_r + zi);
      im = Select(first, zi - re_r, im_r - zr);
    }
    q_re = re / d;
    q_im = im / d;
    if (!any_all_nan) return;
    const Vector fill = Select(used, Vector{} + std::numeric_limits<double>::quiet_NaN(), Vector{});
    q_re = Select(all_nan, fill, q_re);
    q_im = Select(all_nan, fill, q_im);
  }

  Mask used;
  Mask first;         // |Im w| < |Re w|
  int forms;          // bit l set where lane l has |Im w| < |Re w|
  Mask prepared_nan;  // PreparedDivisor::AllNaN
  Mask all_nan;
  bool any_all_nan;  // usually not: then no quotient needs its fill
  Vector r;
  Vector d;
};

// y -= g u in every lane, as Sub(y, Mul(g, u)). L: a value of eight lanes,
// its parts apart (re[8], im[8]).
template <typename L>
KIV_WIDE void SubtractProduct(L& y, const L& u, Vector g_re, Vector g_im) {
  const Vector u_re = Load(u.re);
  const Vector u_im = Load(u.im);
  const Vector re = g_re * u_re - g_im * u_im;
  const Vector im = g_re * u_im + g_im * u_re;
  Store(y.re, Load(y.re) - re);
  Store(y.im, Load(y.im) - im);
}

// Row i's stamped entries in row[column]: each cleared, then its terms'
// admittances y[part] added in table order.
template <typename L>
KIV_WIDE void StampRow(const SparseStructure& s, const L* y, L* row, int i) {
  // The arrays through pointers of its own: the vector stores may alias
  // anything, and would otherwise have each array's address fetched again.
  const int* const stamp_column = s.stamp_column.data();
  const IndexRange* const stamp_terms = s.stamp_terms.data();
  const StampTerm* const terms = s.terms.data();
  for (int entry = s.stamp_row[i].begin, end = s.stamp_row[i].end; entry < end; ++entry) {
    const int c = stamp_column[entry];
    if (c == GROUND_NODE) continue;
    Vector re{};
    Vector im{};
    for (int t = stamp_terms[entry].begin, last = stamp_terms[entry].end; t < last; ++t) {
      const StampTerm term = terms[t];
      const L& admittance = y[term.part];
      if (term.add) {
        re = re + Load(admittance.re);
        im = im + Load(admittance.im);
      } else {
        re = re - Load(admittance.re);
        im = im - Load(admittance.im);
      }
    }
    Store(row[c].re, re);
    Store(row[c].im, im);
  }
}

}  // namespace lane_vectors
}  // namespace kiv
