// The plot loop: step, plot, repeat, until a key is waiting.
#pragma once

#include "platform/platform.h"
#include "plotter/inversestep.h"
#include "plotter/plotpoint.h"

// Iterates from the current point x + iy, plotting every new point, until
// kbhit reports a key (a key already waiting means no pass runs) or a step
// is degenerate. Returns the degenerate step when that ended the loop,
// with x, y still the point whose z + c had no modulus; otherwise a step
// with degenerate not set.
inline stepresult plotloop(double& x, double& y, double cx, double cy, const view& v) {
  // the point, c and the view in locals: a pixel store through a byte
  // pointer may alias anything behind a reference, and would put a store
  // and a load of the point on every pass's chain
  double px = x, py = y;
  const double qx = cx, qy = cy;
  const view w = v;
  stepresult last;
  while (!platform::kbhit()) {
    stepresult s = inversestep(px, py, qx, qy);
    if (s.degenerate) {
      last = s;
      break;
    }
    plotpoint(s.xn, s.yn, w);
    px = s.xn;
    py = s.yn;
  }
  x = px;
  y = py;
  return last;
}
