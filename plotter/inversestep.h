// One step of the random inverse iteration: z -> k * sqrt(z + c).
#pragma once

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
  double w = platform::sqrt(a / s.r + 1);
  s.xn = k * s.r2 * w;
  // r * w is zero when a / r rounds to -1: z + c is a negative real number
  // to within rounding, and the imaginary part comes from the real axis
  if (s.r * w == 0)
    s.yn = k * platform::sqrt(-x - cx);
  else
    s.yn = k * s.r2 * b / (s.r * w);
  return s;
}
