// The view mapping: a point of the plot window to a pixel of the screen.
#pragma once

#include "platform/platform.h"

// The plot window and the screen extent, fixed for a run: maxx and maxy
// are the largest pixel coordinates (getmaxx, getmaxy), one less than the
// screen's width and height in pixels.
struct view {
  double xmin, ymin, dx, dy;
  int16_t maxx, maxy;
};

// Sets the pixel of xn + i yn in colour 1 when it lies strictly inside the
// screen: xmin maps to column 0 and xmin + dx to column maxx, ymin to row
// maxy and ymin + dy to row 0, and those border columns and rows are
// never drawn. Defined for every double: a value that is not finite, or
// whose column or row would be out of range, is not drawn and is never
// converted to an integer.
inline void plotpoint(double xn, double yn, const view& v) {
  double l = (v.maxx * (xn - v.xmin)) / v.dx;
  double m = v.maxy - (v.maxy * (yn - v.ymin)) / v.dy;
  // the column, truncated toward zero, lies in 1 .. maxx - 1 exactly when
  // 1 <= l < maxx, and the row likewise; NaN fails every comparison
  if (l >= 1 && l < v.maxx && m >= 1 && m < v.maxy)
    platform::putpixel(static_cast<int>(l), static_cast<int>(m), 1);
}
