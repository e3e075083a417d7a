// The fate of c: the critical orbit's known fate for famous values, each
// escape step checked against a count made another way, and the readout.

#include <gtest/gtest.h>
#include <complex>
#include <cstdint>

#include "plotter/fate.h"

namespace {

// The critical orbit stepped in long double complex arithmetic, with the
// escape radius written out apart from the function under test: the step
// at which |w| passes max(2, |c|), or 0 when it has not within most.
uint32_t escapesat(double cx, double cy, uint32_t most) {
  const std::complex<long double> c(cx, cy);
  const long double radius = std::max<long double>(2, std::abs(c));
  std::complex<long double> w = 0;
  for (uint32_t n = 1; n <= most; ++n) {
    w = w * w - c;
    if (std::abs(w) > radius) return n;
  }
  return 0;
}

TEST(fate, TellsTheCriticalOrbitsKnownFate) {
  struct row {
    double cx, cy;
    fate::kind what;
  } rows[] = {
      {0, 0, fate::connected},          {1, 0, fate::connected}, {0, -1, fate::connected},
      {0.123, -0.745, fate::connected}, {2, 0, fate::connected}, {-0.25, 0, fate::connected},
      {0.75, 0.1, fate::dust},          {1, 0.3, fate::dust},    {6, 0, fate::dust},
      {-0.5, 0.5, fate::dust},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(ctext(r.cx, r.cy));
    fate f = fateof(r.cx, r.cy);
    EXPECT_EQ(f.what, r.what);
    uint32_t counted = escapesat(r.cx, r.cy, fatesteps);
    if (r.what == fate::dust) {
      EXPECT_EQ(f.steps, counted);
    } else {
      EXPECT_EQ(counted, 0u);  // bounded for as long as the readout follows it
    }
    EXPECT_EQ(escapetime(r.cx, r.cy, fatesteps), counted);
  }
  // the two whose orbits linger, as the readout says: some 35 steps
  EXPECT_EQ(fateof(0.75, 0.1).steps, 33u);
  EXPECT_EQ(fateof(1, 0.3).steps, 35u);
}

TEST(fate, SaysBoundedWhereThatIsAllThatIsKnown) {
  // on the boundary, at the root of the disk of period 3 turned through
  // the origin: no cycle met exactly, nothing escaped
  double cx = 1.75, cy = 0;
  fate f = fateof(cx, cy, 500);
  EXPECT_EQ(escapesat(cx, cy, 500), 0u);
  EXPECT_EQ(f.what, fate::bounded);
  EXPECT_EQ(f.steps, 500u);
}

TEST(fate, ReadoutNamesCAndItsFate) {
  struct row {
    double cx, cy;
    fate f;
    const char* line;
  } rows[] = {
      {0.123, -0.745, {fate::connected, 0}, "c = 0.123 - 0.745i: connected"},
      {6, 0, {fate::dust, 2}, "c = 6 + 0i: dust, escaped at step 2"},
      {1.75, 0, {fate::bounded, 10000}, "c = 1.75 + 0i: bounded for 10,000 steps"},
  };
  for (const row& r : rows) EXPECT_EQ(fatetext(r.cx, r.cy, r.f), r.line);
}

}  // namespace
