// The plot loop: step, plot, repeat, until a key is waiting.
#pragma once

#include "platform/platform.h"
#include "plotter/inversestep.h"
#include "plotter/plotpoint.h"

// Iterates from the current point x + iy, plotting every new point, until
// kbhit reports a key (a key already waiting means no pass runs) or a step
// is degenerate. Returns the last step: degenerate set when that ended the
// loop, with x, y still the point whose z + c had no modulus.
inline stepresult plotloop(double& x, double& y, double cx, double cy, const view& v) {
  stepresult s;
  while (!platform::kbhit()) {
    s = inversestep(x, y, cx, cy);
    if (s.degenerate) return s;
    plotpoint(s.xn, s.yn, v);
    x = s.xn;
    y = s.yn;
  }
  return s;
}
