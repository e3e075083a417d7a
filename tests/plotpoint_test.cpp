/*
 * Draws single points through plotpoint into an in-memory screen and compares the exact list of
 * pixels lit. A screen640 hooks its buffers into the global screenmemory while it lives, so it
 * must exist before plotpoint is called, and two must not overlap in time.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <vector>

#include "plotter/plotpoint.h"

namespace {

// A 640 x 480 screen in memory; lit() gives the pixels set, as (column, row).
struct screen640 {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(640 * 480);
  std::vector<uint8_t> dirty = std::vector<uint8_t>(480);
  screen640() { platform::detail::screenmemory = {pixels.data(), dirty.data(), 640, 480, 0}; }
  ~screen640() { platform::detail::screenmemory = {}; }
  std::vector<std::pair<int, int>> lit() const {
    std::vector<std::pair<int, int>> out;
    // Row-major order: index 153279 = 239 * 640 + 319 comes out as {319, 239}.
    for (int i = 0; i < 640 * 480; ++i)
      if (pixels[i]) out.push_back({i % 640, i / 640});
    return out;
  }
};

using lits = std::vector<std::pair<int, int>>;
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(plotpoint, MapsTheWindowOverTheScreenAndSkipsTheBorder) {
  // The origin lies halfway across: 639 * 2 / 4 = 319.5 and 479 * 2 / 4 = 239.5, truncated to
  // {319, 239}.
  const view square{-2, -2, 4, 4, 639, 479};
  const struct {
    const char* what;
    double xn, yn;
    lits expected;
  } rows[] = {
      {"origin", 0, 0, {{319, 239}}},
      {"near the top-left corner", -1.99, 1.99, {{1, 1}}},
      {"left edge xmin", -2, 0, {}},
      {"right edge xmax", 2, 0, {}},
      {"top edge ymax", 0, 2, {}},
      {"bottom edge ymin", 0, -2, {}},
      {"just left of the window truncates to column 0", -2.001, 0, {}},
      {"just below the window truncates to row height", 0, -2.001, {}},
      {"far outside", 1e300, -1e300, {}},
      {"not a number", nan, 0, {}},
      {"infinite", 0, -inf, {}},
  };
  for (const auto& r : rows) {
    // A fresh screen per row, so that a pixel lit by one case cannot show up in the next.
    screen640 s;
    plotpoint(r.xn, r.yn, square);
    EXPECT_EQ(s.lit(), r.expected) << r.what;
  }
}

// A reversed bound has a negative extent: with x from 2 by -4, the point 1 is a quarter of the
// way, 639 * 0.25 = 159.75, column 159.
TEST(plotpoint, ReversedBoundsMirrorThePicture) {
  const struct {
    const char* what;
    view v;
    lits expected;
  } rows[] = {
      {"as typed", {-2, -2, 4, 4, 639, 479}, {{479, 119}}},
      {"x reversed", {2, -2, -4, 4, 639, 479}, {{159, 119}}},
      {"y reversed", {-2, 2, 4, -4, 639, 479}, {{479, 359}}},
  };
  for (const auto& r : rows) {
    screen640 s;
    plotpoint(1, 1, r.v);
    EXPECT_EQ(s.lit(), r.expected) << r.what;
  }
}

TEST(plotpoint, SettingALitPixelAgainChangesNothing) {
  screen640 s;
  const view square{-2, -2, 4, 4, 639, 479};
  plotpoint(0, 0, square);
  plotpoint(0, 0, square);
  EXPECT_EQ(s.lit(), (lits{{319, 239}}));
  // The counter counts pixels, not calls: two plots of one point leave it at 1.
  EXPECT_EQ(platform::detail::screenmemory.lit, 1u);
}

}  // namespace
