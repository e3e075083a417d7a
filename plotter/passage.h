// Many levels back past a repelling fixed point in one step.
//
// Near a fixed point p of w -> w^2 - c the way back is the branch g of the
// root of z + c that fixes p, and g is conjugate to a multiplication: with
// lambda = 2p (the multiplier of w -> w^2 - c at p) there is psi, analytic
// near p, with psi(p) = 0, psi'(p) = 1 and psi(g(z)) = psi(z) / lambda
// (Koenigs). So m levels back are psi^-1(lambda^-m psi(z)), a few dozen
// products for any m. Where |lambda| is close to 1 the images of a small
// window about p hardly grow, thousands of them, and a point carried back
// level by level takes a root for each.
//
// The disc D about p of radius R = 0.9 min(2|p| - 1, |p| / 2): g maps it
// into itself, and it keeps away from -c, so that g is one-to-one on it
// (|g(p + u) - p| <= |u| / (|p| (1 + sqrt(1 - |u| / |p|^2))), which is
// below R for |u| <= R when R <= 2|p| - 1); the other root of a point of
// D lies more than 2|p| - R > R from p, outside it. psi is the limit of
// lambda^n (g^n - p), one-to-one on D, so its coefficients b_k are at most
// k / R^(k-1) (de Branges) and psi(D) holds the disc of radius R / 4 about
// 0 (Koebe), on which psi^-1 is less than R: its coefficients are at most
// 4^k / R^(k-1) (Cauchy). Both are summed to `terms`; what is left bounds
// what that leaves out.
//
// This takes other operations than the level-by-level roots, so that its
// points differ from theirs by a few units of rounding; it says how much
// its own rounding and what it leaves out may have moved a point.
#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "plotter/lanes.h"

namespace tree {

namespace complexes {
inline point add(point a, point b) {
  return {a.x + b.x, a.y + b.y};
}
inline point sub(point a, point b) {
  return {a.x - b.x, a.y - b.y};
}
inline point mul(point a, point b) {
  return {a.x * b.x - a.y * b.y, a.x * b.y + a.y * b.x};
}
inline point scale(point a, double s) {
  return {a.x * s, a.y * s};
}
inline point inverse(point a) {
  double d = a.x * a.x + a.y * a.y;
  return {a.x / d, -a.y / d};
}
inline double mod(point a) {
  return std::hypot(a.x, a.y);
}
}  // namespace complexes

struct passage {
  static constexpr int terms = 32;
  point p{};         // the fixed point, as a double
  point off{};       // the fixed point less p, as near as a double gives it
  double reach = 0;  // R
  int top = 0;       // points at this level
  int bottom = 0;    // go down to this one
  point mu{};        // 1 / lambda
  point shrink{};    // lambda^-(top - bottom)
  point psi[terms + 1] = {}, inv[terms + 1] = {};  // the coefficients of psi and psi^-1

  // A point m levels down, its derivative's modulus there (of the way
  // back: small), and what rounding and the sums' tails may have moved it.
  struct landing {
    point z;
    double derivative, error;
    double distance;  // of the point from the fixed point, before
  };
};

// The fixed point p of w -> w^2 - c near the double p0, as p0 + off: one
// step of Newton's method from a residual summed without loss.
inline point fixedpointoff(point p0, double cx, double cy) {
  // p0^2 - p0 - c in parts that are exact, summed with each sum's
  // rounding kept
  auto sum = [](std::initializer_list<double> parts) {
    double hi = 0, lo = 0;
    for (double b : parts) {
      double s = hi + b, bb = s - hi;
      lo += (hi - (s - bb)) + (b - bb);
      hi = s;
    }
    return hi + lo;
  };
  double xx = p0.x * p0.x, yy = p0.y * p0.y, xy = p0.x * p0.y;
  double xxe = std::fma(p0.x, p0.x, -xx), yye = std::fma(p0.y, p0.y, -yy),
         xye = std::fma(p0.x, p0.y, -xy);
  point r{sum({xx, -yy, -p0.x, -cx, xxe, -yye}), sum({2 * xy, -p0.y, -cy, 2 * xye})};
  point d{2 * p0.x - 1, 2 * p0.y};
  point e = complexes::mul(r, complexes::inverse(d));
  return {-e.x, -e.y};
}

// The passage past p, its sums; false where p is not repelling.
inline bool makepassage(point p, double cx, double cy, passage& out) {
  using namespace complexes;
  constexpr int n = passage::terms;
  double size = mod(p);
  if (!(size > 0.5)) return false;
  out.p = p;
  out.off = fixedpointoff(p, cx, cy);
  out.reach = 0.9 * std::min(2 * size - 1, size / 2);
  // g(p + u) - p = p (sqrt(1 + u / p^2) - 1) = sum of binomial(1/2, k) p^(1-2k) u^k
  point g[n + 1] = {};
  point q = inverse(mul(p, p)), pk = p;
  double binom = 1;
  for (int k = 1; k <= n; ++k) {
    binom *= (0.5 - (k - 1)) / k;
    pk = mul(pk, q);
    g[k] = scale(pk, binom);  // pk = p^(1-2k)
  }
  // powers[k] = (series)^k, cut at n
  auto powers = [&](const point* s, point(*pw)[n + 1]) {
    for (int i = 0; i <= n; ++i) pw[1][i] = s[i];
    for (int k = 2; k <= n; ++k)
      for (int i = 0; i <= n; ++i) {
        point t{0, 0};
        for (int j = 1; j < i; ++j) t = add(t, mul(pw[k - 1][j], s[i - j]));
        pw[k][i] = t;
      }
  };
  std::vector<point[n + 1]> table(n + 1);
  auto* pw = table.data();
  powers(g, pw);
  // psi(g(u)) = mu psi(u), mu = g[1] = 1 / lambda: the coefficient of u^i
  // gives b_i (mu - mu^i) = sum over k < i of b_k [g^k]_i
  point b[n + 1] = {};
  b[1] = {1, 0};
  point mu = g[1];
  for (int i = 2; i <= n; ++i) {
    point t{0, 0};
    for (int k = 1; k < i; ++k) t = add(t, mul(b[k], pw[k][i]));
    b[i] = mul(t, inverse(sub(mu, pw[i][i])));
  }
  // psi^-1(psi(u)) = u: h_i = - sum over k < i of h_k [psi^k]_i
  powers(b, pw);
  point h[n + 1] = {};
  h[1] = {1, 0};
  for (int i = 2; i <= n; ++i) {
    point t{0, 0};
    for (int k = 1; k < i; ++k) t = add(t, mul(h[k], pw[k][i]));
    h[i] = {-t.x, -t.y};
  }
  std::copy(b, b + n + 1, out.psi);
  std::copy(h, h + n + 1, out.inv);
  out.mu = mu;
  return std::isfinite(mod(mu));
}

// From level top down to bottom; false where lambda^-(top - bottom) is
// too small for a double.
inline bool span(passage& a, int top, int bottom) {
  using namespace complexes;
  if (!(top > bottom && bottom >= 0)) return false;
  point s{1, 0}, base = a.mu;  // mu^m by squaring
  for (int m = top - bottom; m > 0; m >>= 1, base = mul(base, base))
    if (m & 1) s = mul(s, base);
  a.top = top, a.bottom = bottom, a.shrink = s;
  return std::isfinite(mod(s)) && mod(s) > 1e-200;
}

// A series without its constant term at x, and its derivative there.
inline void sumseries(const point* coefficients, point x, point& value, point& derivative) {
  using namespace complexes;
  value = derivative = {0, 0};
  point xk{1, 0};  // x^(k-1)
  for (int k = 1; k <= passage::terms; ++k) {
    derivative = add(derivative, scale(mul(coefficients[k], xk), k));
    xk = mul(xk, x);
    value = add(value, mul(coefficients[k], xk));
  }
}

// What the sums leave out, for a point at q R from p whose image in psi's
// coordinate lies at rho R / 4: psi's tail at most R (n + 1) q^(n+1) /
// (1 - q)^2, moved by psi^-1 at most 6 times over (its derivative within
// R / 16 of 0 is at most R / (R/4 - R/16) = 16/3, by Cauchy), and psi^-1's
// R rho^(n+1) / (1 - rho).
inline double tails(const passage& a, double q, double rho) {
  constexpr int n = passage::terms;
  double r = a.reach;
  double tail = r * (n + 1) * std::pow(q, n + 1) / ((1 - q) * (1 - q));
  double tailinv = r * std::pow(rho, n + 1) / (1 - rho);
  return 6 * complexes::mod(a.shrink) * tail + tailinv;
}

// Carries z, a point of level top within R / 4 of p, down to level
// bottom; false where it lands farther than R / 20 from p (or z is not
// a number), where no point of a box that close to p comes from it.
inline bool carry(const passage& a, point z, passage::landing& out) {
  using namespace complexes;
  double r = a.reach;
  point u = sub(sub(z, a.p), a.off);
  double du = mod(u), qu = du / r;
  if (!(qu <= 0.25)) return false;
  point v, dv;  // psi(u) and psi'(u)
  sumseries(a.psi, u, v, dv);
  point w = mul(a.shrink, v);
  double dw = mod(w), rho = 4 * dw / r;
  if (!(rho <= 0.25)) return false;
  point y, dy;  // psi^-1(w) and its derivative
  sumseries(a.inv, w, y, dy);
  point ye = add(y, a.off);
  out.z = add(a.p, ye);
  double d = mod(mul(a.shrink, mul(dv, dy)));
  out.derivative = d, out.distance = du;
  // the tails; rounding of the sums, the coefficients and the power of mu,
  // generously, a part in 10^9 of the step's own scale; and the last two
  // sums
  out.error = tails(a, qu, rho) + 1e-9 * d * du + 2 * DBL_EPSILON * (mod(a.p) + mod(ye) + mod(y));
  return std::isfinite(out.z.x) && std::isfinite(out.z.y) && std::isfinite(d);
}

// The disc of radius d about a point that carry took, as the way back
// takes it: a disc about the landing that holds the disc's image, by the
// growth theorem on the disc about the point within the reach, where the
// passage is one-to-one: |F(z') - F(z)| <= |F'(z)| |z' - z| / (1 - t)^2, t
// the disc's radius over that disc's; a little more, for the sums' own
// error. Negative where the disc reaches half way to the reach's edge or
// more.
inline double carrieddisc(const passage& a, const passage::landing& l, double d) {
  double t = d / (a.reach - l.distance);
  if (!(t >= 0 && t < 0.5)) return -1;
  return l.derivative * d / ((1 - t) * (1 - t)) * (1 + 1e-9);
}

// The most that carry says rounding and the sums' tails may have moved a
// point it takes: at a quarter of the reach, where psi's derivative is at
// most (1 + 1/4) / (1 - 1/4)^3 (Koebe) and psi^-1's at most 16 / 3.
inline double mosterror(const passage& a) {
  using namespace complexes;
  double r = a.reach, q = 0.25, s = mod(a.shrink);
  double d = s * (1 + q) / ((1 - q) * (1 - q) * (1 - q)) * 16 / 3;
  return tails(a, q, q) + 1e-9 * d * r * q + 2 * DBL_EPSILON * (mod(a.p) + 2 * r + mod(a.off));
}

}  // namespace tree
