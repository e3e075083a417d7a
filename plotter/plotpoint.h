// The view mapping: a point of the plot window to a pixel of the screen.
#pragma once

#include "platform/platform.h"

// The plot window and the screen extent, fixed for a run. width and height
// are the largest pixel coordinates, not pixel counts.
struct view {
  double xmin, ymin, dx, dy;
  int16_t width, height;
};

// Sets the pixel of xn + i yn in colour 1 when it lies strictly inside the
// screen: xmin maps to column 0 and xmin + dx to column width, ymin to row
// height and ymin + dy to row 0, and those border columns and rows are
// never drawn. Defined for every double: a value that is not finite, or
// whose column or row would be out of range, is not drawn and is never
// converted to an integer.
inline void plotpoint(double xn, double yn, const view& v) {
  double l = (v.width * (xn - v.xmin)) / v.dx;
  double m = v.height - (v.height * (yn - v.ymin)) / v.dy;
  // truncation toward zero gives 0 < l < width exactly when 1 <= l < width;
  // NaN fails both comparisons
  if (l >= 1 && l < v.width && m >= 1 && m < v.height)
    platform::putpixel(static_cast<int>(l), static_cast<int>(m), 1);
}
