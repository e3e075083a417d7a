// The fate of c: whether the Julia set of w -> w^2 - c is connected or
// dust, as the orbit of the critical point 0 tells it (0, -c, c^2 - c,
// ...): it is connected exactly when that orbit stays bounded. Pure
// functions, for the map's readout and its parameter plane.
#pragma once

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

// Steps of the critical orbit that the readout follows at most.
inline constexpr uint32_t fatesteps = 10000;

// What is known of c.
struct fate {
  enum kind : int {
    connected,  // the orbit is bounded: c lies in the main cardioid or the
                // disk of period 2, or the orbit came back exactly onto a
                // point it had been at before
    dust,       // the orbit escaped, at step steps
    bounded,    // it stayed bounded for steps steps, and that is all
  } what = bounded;
  // dust: the step at which |w| first passed the radius (-c is step 1);
  // bounded: the steps followed
  uint32_t steps = 0;
};

// The radius past which the critical orbit of c escapes for certain:
// max(2, |c|), squared. Strictly past it: c = 2 stays on |w| = 2.
inline double escaperadius2(double cx, double cy) {
  return std::max(4.0, cx * cx + cy * cy);
}

// Whether c lies in the closed main cardioid or the closed disk of period
// 2 of w -> w^2 - c (those of z^2 + c turned through the origin, so c = 1
// is the disk's centre), where the orbit is bounded and need not be
// followed.
inline bool inbulbs(double cx, double cy) {
  // the cardioid of z^2 + c at -c: q (q + x - 1/4) <= y^2 / 4, x = -cx
  double x = -cx, y = -cy;
  double q = (x - 0.25) * (x - 0.25) + y * y;
  if (q * (q + (x - 0.25)) <= 0.25 * y * y) return true;
  return (cx - 1) * (cx - 1) + cy * cy <= 0.0625;
}

// The step at which the critical orbit of c passes the escape radius, or 0
// when it has not within most steps: the escape time that shades the
// parameter plane.
inline uint32_t escapetime(double cx, double cy, uint32_t most) {
  double r2 = escaperadius2(cx, cy);
  double x = 0, y = 0;
  for (uint32_t n = 1; n <= most; ++n) {
    double xn = x * x - y * y - cx;
    y = 2 * x * y - cy;
    x = xn;
    if (x * x + y * y > r2) return n;
  }
  return 0;
}

// The fate of c, following the critical orbit for at most most steps.
// A point met again exactly means a cycle: the orbit stays on it for ever
// (Brent's search, which looks back over lengths that double).
inline fate fateof(double cx, double cy, uint32_t most = fatesteps) {
  if (inbulbs(cx, cy)) return {fate::connected, 0};
  double r2 = escaperadius2(cx, cy);
  double x = 0, y = 0, keptx = 0, kepty = 0;
  uint32_t span = 1, since = 0;
  for (uint32_t n = 1; n <= most; ++n) {
    double xn = x * x - y * y - cx;
    y = 2 * x * y - cy;
    x = xn;
    if (x * x + y * y > r2) return {fate::dust, n};
    if (x == keptx && y == kepty) return {fate::connected, n};
    if (++since == span) {
      keptx = x, kepty = y;
      span *= 2, since = 0;
    }
  }
  return {fate::bounded, most};
}

namespace fatedetail {

// The shortest text that reads back as the same double.
inline std::string shortest(double v) {
  char text[32];
  return {text, std::to_chars(text, text + sizeof text, v).ptr};
}

// n with commas between groups of three digits.
inline std::string grouped(uint32_t n) {
  std::string digits = std::to_string(n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace fatedetail

// c as the dialogue would read it back: "c = 0.123 - 0.745i".
inline std::string ctext(double cx, double cy) {
  using fatedetail::shortest;
  return "c = " + shortest(cx) + (std::signbit(cy) ? " - " : " + ") + shortest(std::fabs(cy)) + "i";
}

// The readout line: "c = 0.123 - 0.745i: connected", "c = 6 + 0i: dust,
// escaped at step 2", "c = ...: bounded for 10,000 steps".
inline std::string fatetext(double cx, double cy, const fate& f) {
  std::string line = ctext(cx, cy) + ": ";
  switch (f.what) {
    case fate::connected:
      return line + "connected";
    case fate::dust:
      return line + "dust, escaped at step " + fatedetail::grouped(f.steps);
    case fate::bounded:
      break;
  }
  return line + "bounded for " + fatedetail::grouped(f.steps) + " steps";
}
