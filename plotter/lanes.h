// Points carried back level by level, lanes of them side by side: the
// square root that does not cancel, and a level back for every lane at
// once, eight or four lanes at a time where the processor can, bit for
// bit as one at a time.
#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/platform.h"

namespace tree {

// --- the square root -------------------------------------------------------

struct point {
  double x, y;
};

// The principal square root of a + ib without cancellation: the part that
// adds |a| to the modulus comes first, and the other is b divided by
// twice it. The random walk's step takes the same form where a < 0 and
// its own where a >= 0, which adds |a| too; neither cancels.
inline point stablesqrt(double a, double b, double& r) {
  double big = std::max(std::fabs(a), std::fabs(b));
  r = big > 1e150 || big < 1e-150 ? std::hypot(a, b) : platform::sqrt(a * a + b * b);
  if (a >= 0) {
    double t = platform::sqrt((r + a) / 2);
    return {t, t == 0 ? 0.0 : b / (2 * t)};
  }
  double t = platform::sqrt((r - a) / 2);
  return {std::fabs(b) / (2 * t), std::copysign(t, b)};
}
inline point stablesqrt(double a, double b) {
  double r;
  return stablesqrt(a, b, r);
}

// The roots of z + c for n points at once, the moduli of z + c and of the
// roots (m, and s, an extra square root of m): the same
// operations as stablesqrt, bit for bit, four at a time where the
// machine has them (its square roots and divisions round correctly, as one
// at a time do), one at a time where a modulus needs hypot or a part is not
// a number. n is a multiple of 4.
inline void onebyone(const double* zx, const double* zy, double cx, double cy, double* rx,
                     double* ry, double* m, double* s, int from, int to) {
  for (int i = from; i < to; ++i) {
    point r = stablesqrt(zx[i] + cx, zy[i] + cy, m[i]);
    rx[i] = r.x, ry[i] = r.y, s[i] = std::sqrt(m[i]);
  }
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) inline void rootsbyfour(const double* zx, const double* zy,
                                                        double cx, double cy, double* rx,
                                                        double* ry, double* m, double* s, int n) {
  const __m256d sign = _mm256_set1_pd(-0.0), zero = _mm256_setzero_pd();
  for (int i = 0; i < n; i += 4) {
    __m256d a = _mm256_add_pd(_mm256_loadu_pd(zx + i), _mm256_set1_pd(cx));
    __m256d b = _mm256_add_pd(_mm256_loadu_pd(zy + i), _mm256_set1_pd(cy));
    __m256d aa = _mm256_andnot_pd(sign, a), ab = _mm256_andnot_pd(sign, b);
    __m256d big = _mm256_max_pd(aa, ab);
    __m256d fits = _mm256_and_pd(_mm256_cmp_pd(big, _mm256_set1_pd(1e150), _CMP_LE_OQ),
                                 _mm256_cmp_pd(big, _mm256_set1_pd(1e-150), _CMP_GE_OQ));
    if (_mm256_movemask_pd(_mm256_and_pd(fits, _mm256_cmp_pd(a, b, _CMP_ORD_Q))) != 15) {
      onebyone(zx, zy, cx, cy, rx, ry, m, s, i, i + 4);
      continue;
    }
    __m256d r = _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(a, a), _mm256_mul_pd(b, b)));
    __m256d t = _mm256_sqrt_pd(_mm256_mul_pd(_mm256_add_pd(r, aa), _mm256_set1_pd(0.5)));
    __m256d right = _mm256_cmp_pd(a, zero, _CMP_GE_OQ);
    __m256d over = _mm256_blendv_pd(ab, b, right);
    __m256d q = _mm256_andnot_pd(_mm256_cmp_pd(t, zero, _CMP_EQ_OQ),
                                 _mm256_div_pd(over, _mm256_mul_pd(_mm256_set1_pd(2), t)));
    __m256d signedt = _mm256_or_pd(t, _mm256_and_pd(sign, b));
    _mm256_storeu_pd(rx + i, _mm256_blendv_pd(q, t, right));
    _mm256_storeu_pd(ry + i, _mm256_blendv_pd(signedt, q, right));
    _mm256_storeu_pd(m + i, r);
    _mm256_storeu_pd(s + i, _mm256_sqrt_pd(r));
  }
}
#endif

// --- a rectangle of the plane --------------------------------------------

// A rectangle of the plane; a point that is not a number lies in none.
struct box {
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  bool holds(double x, double y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
  double side() const { return std::max(x1 - x0, y1 - y0); }
  double farthest() const {  // from 0
    return std::hypot(std::max(std::fabs(x0), std::fabs(x1)),
                      std::max(std::fabs(y0), std::fabs(y1)));
  }
  double nearest() const {  // from 0
    double x = x0 > 0 ? x0 : x1 < 0 ? -x1 : 0, y = y0 > 0 ? y0 : y1 < 0 ? -y1 : 0;
    return std::hypot(x, y);
  }
};

// --- the way back, lanes side by side ------------------------------------

// Points on their way back from the k-th image of the window into it go
// in lanes side by side: a point's way back is a chain of square roots,
// each waiting for the last. A lane holds where its point is and its
// level; while it carries a point that set out alone, also the way
// forward's derivative from where it is to the k-th image (grown: 1 over
// the way back's), what rounding may have moved it, times that, and the
// radius of a disc about it that must keep away from -c (bend).
constexpr int lanes = 32;                        // a multiple of 16
constexpr double room = 2;                       // room between the disc and -c on the way back
constexpr double unitsofroot = 4 * DBL_EPSILON;  // a root's error over its modulus
struct lanework {
  alignas(64) double zx[lanes] = {}, zy[lanes] = {};
  alignas(64) double grown[lanes] = {}, rounding[lanes] = {}, bend[lanes] = {};
  alignas(64) double rx[lanes] = {}, ry[lanes] = {};  // the roots just taken
  int32_t level[lanes] = {};
  int32_t mark = -1;  // a level at which lanes are told (marked)
};
static_assert(lanes % 16 == 0);
// a box's corners side by side, in this order, loaded at once
static_assert(sizeof(box) == 4 * sizeof(double) && offsetof(box, x1) == sizeof(double) &&
              offsetof(box, y0) == 2 * sizeof(double) && offsetof(box, y1) == 3 * sizeof(double));

// What a level back did, a bit a lane: the disc came too close to -c
// (lost), both roots lie in the box of the level before (both), neither
// does (none). Where one does, the lane has moved to it, a level down;
// where both do, to the root, and the caller keeps its negative. Lanes
// whose level is 0 after it have come back (landed), those at the mark
// are marked.
using lanebits = uint64_t;
static_assert(lanes <= 64);
struct turns {
  lanebits lost = 0, both = 0, none = 0, landed = 0, marked = 0;
};

// Every lane with a root in the box a level down, and those at 0 and at
// the mark told.
inline void down(lanework& w, turns& t) {
  for (int i = 0; i < lanes; ++i) {
    w.level[i] -= !(t.none >> i & 1);
    t.landed |= lanebits{w.level[i] == 0} << i;
    t.marked |= lanebits{w.level[i] == w.mark} << i;
  }
}

// Every lane a level back, lanes that have ended too (their points are
// not used; a level below 1 reads the window's own box). The disc's radius d
// about a point |z + c| from -c goes to d / (r + sqrt(|z + c| - d)) about
// the root r, exactly as the root takes it, while 2d < |z + c|; the
// root's error is a few units of rounding of its modulus, and the error
// it came with over |2r|, the root's derivative.
using stepfn = turns (*)(lanework& w, const box* boxes, double cx, double cy);

inline turns steponebyone(lanework& w, const box* boxes, double cx, double cy) {
  alignas(32) double m[lanes], s[lanes];
  onebyone(w.zx, w.zy, cx, cy, w.rx, w.ry, m, s, 0, lanes);
  turns t;
  for (int i = 0; i < lanes; ++i) {
    if (room * w.bend[i] < m[i])
      w.bend[i] /= s[i] + std::sqrt(m[i] - w.bend[i]);
    else
      t.lost |= lanebits{1} << i;
    w.rounding[i] += 2 * unitsofroot * m[i] * w.grown[i];
    w.grown[i] *= 2 * s[i];
    const box& b = boxes[std::max(w.level[i] - 1, 0)];
    bool plus = b.holds(w.rx[i], w.ry[i]), minus = b.holds(-w.rx[i], -w.ry[i]);
    w.zx[i] = plus ? w.rx[i] : -w.rx[i], w.zy[i] = plus ? w.ry[i] : -w.ry[i];
    t.both |= lanebits{plus && minus} << i;
    t.none |= lanebits{!plus && !minus} << i;
  }
  down(w, t);
  return t;
}

#if defined(__x86_64__)
// The same, four lanes at a time: the same operations in the same order,
// bit for bit.
__attribute__((target("avx2"))) inline turns stepbyfour(lanework& w, const box* boxes, double cx,
                                                        double cy) {
  alignas(32) double m[lanes], s[lanes];
  rootsbyfour(w.zx, w.zy, cx, cy, w.rx, w.ry, m, s, lanes);
  const __m256d sign = _mm256_set1_pd(-0.0);
  turns t;
  for (int i = 0; i < lanes; i += 4) {
    __m256d mi = _mm256_load_pd(m + i), si = _mm256_load_pd(s + i);
    __m256d bend = _mm256_load_pd(w.bend + i), grown = _mm256_load_pd(w.grown + i);
    __m256d fits = _mm256_cmp_pd(_mm256_mul_pd(_mm256_set1_pd(room), bend), mi, _CMP_LT_OQ);
    __m256d bent = _mm256_div_pd(bend, _mm256_add_pd(si, _mm256_sqrt_pd(_mm256_sub_pd(mi, bend))));
    _mm256_store_pd(w.bend + i, _mm256_blendv_pd(bend, bent, fits));
    __m256d error = _mm256_mul_pd(_mm256_mul_pd(_mm256_set1_pd(2 * unitsofroot), mi), grown);
    _mm256_store_pd(w.rounding + i, _mm256_add_pd(_mm256_load_pd(w.rounding + i), error));
    _mm256_store_pd(w.grown + i, _mm256_mul_pd(grown, _mm256_mul_pd(_mm256_set1_pd(2), si)));
    // each lane's box, loaded whole and turned into each corner for the
    // four lanes (a gather of them is slower)
    const box* b[4];
    for (int k = 0; k < 4; ++k) b[k] = &boxes[std::max(w.level[i + k] - 1, 0)];
    __m256d b0 = _mm256_loadu_pd(&b[0]->x0), b1 = _mm256_loadu_pd(&b[1]->x0);
    __m256d b2 = _mm256_loadu_pd(&b[2]->x0), b3 = _mm256_loadu_pd(&b[3]->x0);
    __m256d lo01 = _mm256_unpacklo_pd(b0, b1), hi01 = _mm256_unpackhi_pd(b0, b1);
    __m256d lo23 = _mm256_unpacklo_pd(b2, b3), hi23 = _mm256_unpackhi_pd(b2, b3);
    __m256d x0 = _mm256_permute2f128_pd(lo01, lo23, 0x20),
            y0 = _mm256_permute2f128_pd(lo01, lo23, 0x31);
    __m256d x1 = _mm256_permute2f128_pd(hi01, hi23, 0x20),
            y1 = _mm256_permute2f128_pd(hi01, hi23, 0x31);
    __m256d rx = _mm256_load_pd(w.rx + i), ry = _mm256_load_pd(w.ry + i);
    __m256d nx = _mm256_xor_pd(rx, sign), ny = _mm256_xor_pd(ry, sign);
    __m256d inx =
        _mm256_and_pd(_mm256_cmp_pd(rx, x0, _CMP_GE_OQ), _mm256_cmp_pd(rx, x1, _CMP_LE_OQ));
    __m256d iny =
        _mm256_and_pd(_mm256_cmp_pd(ry, y0, _CMP_GE_OQ), _mm256_cmp_pd(ry, y1, _CMP_LE_OQ));
    __m256d innx =
        _mm256_and_pd(_mm256_cmp_pd(nx, x0, _CMP_GE_OQ), _mm256_cmp_pd(nx, x1, _CMP_LE_OQ));
    __m256d inny =
        _mm256_and_pd(_mm256_cmp_pd(ny, y0, _CMP_GE_OQ), _mm256_cmp_pd(ny, y1, _CMP_LE_OQ));
    __m256d plus = _mm256_and_pd(inx, iny), minus = _mm256_and_pd(innx, inny);
    _mm256_store_pd(w.zx + i, _mm256_blendv_pd(nx, rx, plus));
    _mm256_store_pd(w.zy + i, _mm256_blendv_pd(ny, ry, plus));
    auto p = static_cast<lanebits>(_mm256_movemask_pd(plus));
    auto q = static_cast<lanebits>(_mm256_movemask_pd(minus));
    auto f = static_cast<lanebits>(_mm256_movemask_pd(fits));
    t.lost |= (~f & 15) << i, t.both |= (p & q) << i, t.none |= (~(p | q) & 15) << i;
  }
  down(w, t);
  return t;
}

// The same, eight lanes at a time, the roots too: the same operations in
// the same order again (a lane whose modulus needs hypot or is not a
// number takes its eight lanes' roots one at a time), bit for bit.
__attribute__((target("avx512f"))) inline turns stepbyeight(lanework& w, const box* boxes,
                                                            double cx, double cy) {
  const __m512i sign = _mm512_set1_epi64(INT64_MIN);
  const __mmask8 all = 0xFF;  // masked forms throughout, whose other lanes are said
  alignas(64) double m[lanes], s[lanes];
  // first the roots of every lane, as stablesqrt takes them: each waits on
  // two square roots and a division, and the lanes' chains overlap
  for (int i = 0; i < lanes; i += 8) {
    __m512d a = _mm512_add_pd(_mm512_load_pd(w.zx + i), _mm512_set1_pd(cx));
    __m512d b = _mm512_add_pd(_mm512_load_pd(w.zy + i), _mm512_set1_pd(cy));
    __m512d aa = _mm512_abs_pd(a), ab = _mm512_abs_pd(b);
    __m512d big = _mm512_maskz_max_pd(all, aa, ab);
    __mmask8 fit = _mm512_cmp_pd_mask(big, _mm512_set1_pd(1e150), _CMP_LE_OQ) &
                   _mm512_cmp_pd_mask(big, _mm512_set1_pd(1e-150), _CMP_GE_OQ) &
                   _mm512_cmp_pd_mask(a, b, _CMP_ORD_Q);
    if (fit != 0xFF) {
      onebyone(w.zx + i, w.zy + i, cx, cy, w.rx + i, w.ry + i, m + i, s + i, 0, 8);
      continue;
    }
    __m512d r = _mm512_maskz_sqrt_pd(all, _mm512_add_pd(_mm512_mul_pd(a, a), _mm512_mul_pd(b, b)));
    __m512d tt =
        _mm512_maskz_sqrt_pd(all, _mm512_mul_pd(_mm512_add_pd(r, aa), _mm512_set1_pd(0.5)));
    __mmask8 right = _mm512_cmp_pd_mask(a, _mm512_setzero_pd(), _CMP_GE_OQ);
    __m512d over = _mm512_mask_blend_pd(right, ab, b);
    __mmask8 zero = _mm512_cmp_pd_mask(tt, _mm512_setzero_pd(), _CMP_EQ_OQ);
    __m512d q = _mm512_maskz_div_pd(static_cast<__mmask8>(~zero), over,
                                    _mm512_mul_pd(_mm512_set1_pd(2), tt));
    __m512d signedt = _mm512_castsi512_pd(
        _mm512_or_si512(_mm512_castpd_si512(tt), _mm512_and_si512(sign, _mm512_castpd_si512(b))));
    _mm512_store_pd(w.rx + i, _mm512_mask_blend_pd(right, q, tt));
    _mm512_store_pd(w.ry + i, _mm512_mask_blend_pd(right, signedt, q));
    _mm512_store_pd(m + i, r), _mm512_store_pd(s + i, _mm512_maskz_sqrt_pd(all, r));
  }
  turns t;
  for (int i = 0; i < lanes; i += 8) {
    __m512d mi = _mm512_load_pd(m + i), si = _mm512_load_pd(s + i);
    __m512d rx = _mm512_load_pd(w.rx + i), ry = _mm512_load_pd(w.ry + i);
    __m512d bend = _mm512_load_pd(w.bend + i), grown = _mm512_load_pd(w.grown + i);
    __mmask8 fits = _mm512_cmp_pd_mask(_mm512_mul_pd(_mm512_set1_pd(room), bend), mi, _CMP_LT_OQ);
    __m512d bent =
        _mm512_div_pd(bend, _mm512_add_pd(si, _mm512_maskz_sqrt_pd(all, _mm512_sub_pd(mi, bend))));
    _mm512_store_pd(w.bend + i, _mm512_mask_blend_pd(fits, bend, bent));
    __m512d error = _mm512_mul_pd(_mm512_mul_pd(_mm512_set1_pd(2 * unitsofroot), mi), grown);
    _mm512_store_pd(w.rounding + i, _mm512_add_pd(_mm512_load_pd(w.rounding + i), error));
    _mm512_store_pd(w.grown + i, _mm512_mul_pd(grown, _mm512_mul_pd(_mm512_set1_pd(2), si)));
    alignas(64) double c[4][8];
    for (int k = 0; k < 8; ++k) {
      const box& bx = boxes[std::max(w.level[i + k] - 1, 0)];
      c[0][k] = bx.x0, c[1][k] = bx.x1, c[2][k] = bx.y0, c[3][k] = bx.y1;
    }
    __m512d x0 = _mm512_load_pd(c[0]), x1 = _mm512_load_pd(c[1]);
    __m512d y0 = _mm512_load_pd(c[2]), y1 = _mm512_load_pd(c[3]);
    __m512d nx = _mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(rx), sign));
    __m512d ny = _mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(ry), sign));
    __mmask8 plus = _mm512_cmp_pd_mask(rx, x0, _CMP_GE_OQ) &
                    _mm512_cmp_pd_mask(rx, x1, _CMP_LE_OQ) &
                    _mm512_cmp_pd_mask(ry, y0, _CMP_GE_OQ) & _mm512_cmp_pd_mask(ry, y1, _CMP_LE_OQ);
    __mmask8 minus =
        _mm512_cmp_pd_mask(nx, x0, _CMP_GE_OQ) & _mm512_cmp_pd_mask(nx, x1, _CMP_LE_OQ) &
        _mm512_cmp_pd_mask(ny, y0, _CMP_GE_OQ) & _mm512_cmp_pd_mask(ny, y1, _CMP_LE_OQ);
    _mm512_store_pd(w.zx + i, _mm512_mask_blend_pd(plus, nx, rx));
    _mm512_store_pd(w.zy + i, _mm512_mask_blend_pd(plus, ny, ry));
    auto p = static_cast<lanebits>(plus), q = static_cast<lanebits>(minus);
    auto f = static_cast<lanebits>(fits);
    t.lost |= (~f & 255) << i, t.both |= (p & q) << i, t.none |= (~(p | q) & 255) << i;
  }
  // down a level, sixteen lanes at a time, as down does
  const __m512i mark = _mm512_set1_epi32(w.mark);
  for (int i = 0; i < lanes; i += 16) {
    __m512i level = _mm512_loadu_si512(w.level + i);
    auto moving = static_cast<__mmask16>(~(t.none >> i));
    level = _mm512_mask_sub_epi32(level, moving, level, _mm512_set1_epi32(1));
    _mm512_storeu_si512(w.level + i, level);
    t.landed |= static_cast<lanebits>(_mm512_cmpeq_epi32_mask(level, _mm512_setzero_si512())) << i;
    t.marked |= static_cast<lanebits>(_mm512_cmpeq_epi32_mask(level, mark)) << i;
  }
  return t;
}
#endif

// Eight lanes at a time where the processor has AVX-512, four where it
// has AVX2, else one at a time.
inline stepfn wideststep() {
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx512f")) return stepbyeight;
  if (__builtin_cpu_supports("avx2")) return stepbyfour;
#endif
  return steponebyone;
}

}  // namespace tree
