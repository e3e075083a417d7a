// What each pixel of a connected Julia set's picture must be, proved by an
// escape-time scan with the derivative: the Green's function G of the
// set's complement and its gradient bound the distance d from a point to
// the set (Koebe's quarter theorem, for a connected set):
//   sinh G / (2 e^G |grad G|) <= d <= 2 sinh G / |grad G|.
// A pixel whose centre is farther from the set than its half diagonal is
// empty; one with a point nearer the set than that point's distance to the
// pixel's edges holds a point of the set. The rest is not decided.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

namespace reference {

enum : int8_t { empty = -1, unknown = 0, holds = 1 };

// The bounds on the distance from z to the set of w -> w^2 - c; false when
// z did not escape within the iterations (it may lie in the filled set).
inline bool distance(double x, double y, double cx, double cy, double& lower, double& upper) {
  double dx = 1, dy = 0;  // the derivative of the n-th iterate
  for (int n = 0; n < 1000; ++n) {
    double r2 = x * x + y * y;
    if (r2 > 1e20) {
      double r = std::sqrt(r2), d = std::hypot(dx, dy);
      double g = std::log(r) / std::ldexp(1.0, n);  // G, and |grad G| = d / (r 2^n)
      double grad = d / (r * std::ldexp(1.0, n));
      if (!(grad > 0) || !std::isfinite(grad)) return false;
      // a margin for G and its gradient taken at a finite iterate
      lower = std::sinh(g) / (2 * std::exp(g) * grad) / 1.05;
      upper = 2 * std::sinh(g) / grad * 1.05;
      return true;
    }
    double ndx = 2 * (x * dx - y * dy), ndy = 2 * (x * dy + y * dx);
    dx = ndx;
    dy = ndy;
    double nx = x * x - y * y - cx;
    y = 2 * x * y - cy;
    x = nx;
  }
  return false;
}

// The pixels of a width x height picture of the window (the program's
// mapping: column l covers width * (x - xmin) / dx from l to l + 1, row m
// likewise from the top), each empty, holds or unknown. samples a side
// are tried for holds.
inline std::vector<int8_t> classify(double cx, double cy, double xmin, double xmax, double ymin,
                                    double ymax, int width, int height, int samples = 4) {
  std::vector<int8_t> out(static_cast<size_t>(width) * height, unknown);
  double pw = (xmax - xmin) / (width - 1), ph = (ymax - ymin) / (height - 1);
  double half = 0.5 * std::hypot(pw, ph);
  auto row = [&](int m) {
    for (int l = 0; l < width; ++l) {
      double lo, up;
      double x0 = xmin + (l + 0.5) * pw, y0 = ymin + (height - 1 - (m + 0.5)) * ph;
      if (!distance(x0, y0, cx, cy, lo, up)) continue;
      int8_t& v = out[static_cast<size_t>(m) * width + l];
      if (lo > half) {
        v = empty;
        continue;
      }
      for (int i = 0; i < samples * samples && v == unknown; ++i) {
        int column = i % samples, row = i / samples;
        double u = (column + 0.5) / samples, w = (row + 0.5) / samples;
        double x = xmin + (l + u) * pw, y = ymin + (height - 1 - (m + w)) * ph;
        double edge = std::min({u, 1 - u}) * std::fabs(pw);
        edge = std::min({edge, w * std::fabs(ph), (1 - w) * std::fabs(ph)});
        if (distance(x, y, cx, cy, lo, up) && up < edge) v = holds;
      }
    }
  };
  unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::thread> team;
  for (unsigned t = 0; t < threads; ++t)
    team.emplace_back([&, t] {
      for (int m = static_cast<int>(t); m < height; m += static_cast<int>(threads)) row(m);
    });
  for (std::thread& t : team) t.join();
  return out;
}

}  // namespace reference
