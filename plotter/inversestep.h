// One step of the random inverse iteration: z -> k * sqrt(z + c).
#pragma once

#include <cmath>

#include "platform/platform.h"

struct stepresult {
  double xn = 0, yn = 0;    // the new point, unless degenerate
  bool degenerate = false;  // |z + c| underflowed to zero
  double r = 0, r2 = 0;     // |z + c| and sqrt(r / 2), general branch only
};

// Returns k * sqrt(z + c) for z = x + iy and c = cx + icy, with the
// principal root and a sign k drawn from the random source. Draws exactly
// one random integer on every call, before anything else. Every named value
// is rounded to double where it is computed, in this order.
inline stepresult inversestep(double x, double y, double cx, double cy) {
  stepresult s;
  double p = platform::rand() / 32767.0;
  int k = p >= 0.5 ? 1 : -1;

  // z + c zero or a negative real number: the root lies on the imaginary axis
  if (y + cy == 0 && x + cx <= 0) {
    s.xn = 0;
    s.yn = k * platform::sqrt(-x - cx);
    return s;
  }

  double a = x + cx, b = y + cy;
  s.r = platform::sqrt(a * a + b * b);
  s.r2 = platform::sqrt(s.r / 2.0);  // before the test: a degenerate result carries it
  if (s.r == 0) {
    s.degenerate = true;
    return s;
  }
  if (a < 0) {
    // Left of the imaginary axis a / r + 1 cancels, worst near the negative
    // real axis, and a point divided by it lands pixels off the set, where
    // the walk then draws a trail back. r - a adds two positive numbers, so
    // the imaginary part sqrt((r - a) / 2) comes first, with b's sign, and
    // the real part is |b| over twice it.
    double t = platform::sqrt((s.r - a) / 2.0);
    s.xn = k * (std::fabs(b) / (2.0 * t));
    s.yn = k * std::copysign(t, b);
    return s;
  }
  // here a / r + 1 lies between 1 and 2: nothing cancels, and r * w is
  // never zero
  double w = platform::sqrt(a / s.r + 1);
  s.xn = k * s.r2 * w;
  s.yn = k * s.r2 * b / (s.r * w);
  return s;
}
