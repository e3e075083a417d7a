// The views the mouse's gestures ask for: the plane's point under the
// pointer stays where the gesture says, the picture keeps its proportions,
// a mirrored view stays mirrored, and back goes to the typed view.

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "plotter/explore.h"

namespace {

using platform::gesture;

// 640 x 480 pixels: largest coordinates 639 and 479
constexpr int16_t maxx = 639, maxy = 479;

planeview typed(double xmin, double xmax, double ymin, double ymax) {
  return {0.123, -0.745, xmin, xmax, ymin, ymax};
}

// where the plane's point re + i im lands on the screen of p
void onscreen(const planeview& p, double re, double im, double& l, double& m) {
  view v = mappingof(p, maxx, maxy);
  l = v.maxx * (re - v.xmin) / v.dx;
  m = v.maxy - v.maxy * (im - v.ymin) / v.dy;
}

struct gesturecase {
  const char* name;
  planeview from;
  gesture g;
  // the screen's point that must show, after, the plane's point that was
  // at (sl, sm) before, and where that is then
  double sl, sm, tl, tm;
  double scale;  // the new extents over the old, both ways
};

// a case shows as its name, not as its bytes
void PrintTo(const gesturecase& c, std::ostream* os) {
  *os << c.name;
}

class gestures : public testing::TestWithParam<gesturecase> {};

TEST_P(gestures, KeepThePointWhereTheGestureSaysAndTheShape) {
  const gesturecase& c = GetParam();
  explorer e;
  e.now = c.from;
  view v = mappingof(c.from, maxx, maxy);
  ASSERT_TRUE(e.take(c.g, v));
  double re = reat(v, c.sl), im = imat(v, c.sm), l, m;
  onscreen(e.now, re, im, l, m);
  EXPECT_NEAR(l, c.tl, 1e-6);
  EXPECT_NEAR(m, c.tm, 1e-6);
  view w = mappingof(e.now, maxx, maxy);
  EXPECT_NEAR(w.dx / v.dx, c.scale, 1e-12);  // signed: a mirrored view stays mirrored
  EXPECT_NEAR(w.dy / v.dy, c.scale, 1e-12);
  EXPECT_EQ(e.now.cx, c.from.cx);
  EXPECT_EQ(e.now.cy, c.from.cy);
  ASSERT_EQ(e.before.size(), 1u);
  ASSERT_TRUE(e.take({gesture::back}, w));  // and back is the view before
  EXPECT_EQ(e.now.xmin, c.from.xmin);
  EXPECT_EQ(e.now.ymax, c.from.ymax);
  EXPECT_FALSE(e.take({gesture::back}, v));  // nothing before the typed view
}

const planeview plain = typed(-2, 2, -1.5, 1.5);
const planeview mirrored = typed(2, -2, 1.5, -1.5);  // both ways reversed
const planeview stretched = typed(-2, 2, -2, 2);     // pixels not square

INSTANTIATE_TEST_SUITE_P(
    views, gestures,
    testing::Values(
        // a rectangle twice as wide as the screen's shape: widened in
        // height about its centre, which comes to the screen's centre
        gesturecase{"zoomto",
                    plain,
                    {gesture::zoomto, 100, 100, 260, 160},
                    180,
                    130,
                    319.5,
                    239.5,
                    160.0 / 639},
        gesturecase{"zoomtoreversed",
                    plain,
                    {gesture::zoomto, 260, 160, 100, 100},
                    180,
                    130,
                    319.5,
                    239.5,
                    160.0 / 639},
        gesturecase{
            "zoomtotall", plain, {gesture::zoomto, 0, 0, 10, 479}, 5, 239.5, 319.5, 239.5, 1},
        gesturecase{"zoomtomirrored",
                    mirrored,
                    {gesture::zoomto, 100, 100, 260, 160},
                    180,
                    130,
                    319.5,
                    239.5,
                    160.0 / 639},
        gesturecase{"zoomtostretched",
                    stretched,
                    {gesture::zoomto, 100, 100, 260, 160},
                    180,
                    130,
                    319.5,
                    239.5,
                    160.0 / 639},
        gesturecase{"zoomin", plain, {gesture::zoomin, 100.5, 50.5}, 100.5, 50.5, 100.5, 50.5, 0.5},
        gesturecase{
            "zoomout", plain, {gesture::zoomout, 600.5, 400.5}, 600.5, 400.5, 600.5, 400.5, 2},
        gesturecase{"zoominmirrored",
                    mirrored,
                    {gesture::zoomin, 100.5, 50.5},
                    100.5,
                    50.5,
                    100.5,
                    50.5,
                    0.5},
        gesturecase{"pan", plain, {gesture::pan, 100, 100, 130, 80}, 100, 100, 130, 80, 1},
        gesturecase{
            "panmirrored", mirrored, {gesture::pan, 100, 100, 130, 80}, 100, 100, 130, 80, 1}),
    [](const testing::TestParamInfo<gesturecase>& i) { return std::string(i.param.name); });

TEST(explorer, AsksForNoViewWhereAGestureHasNone) {
  explorer e;
  e.now = plain;
  view v = mappingof(plain, maxx, maxy);
  struct {
    gesture g;
  } none[] = {
      {{gesture::zoomto, 100, 100, 100.5, 300}},  // less than a pixel wide
      {{gesture::zoomto, 100, 100, 300, 100.9}},  // less than a pixel high
      {{gesture::back}},                          // at the typed view
      {{gesture::moved, 10, 10}},
      {{gesture::pick, 10, 10}},
  };
  for (const auto& c : none) EXPECT_FALSE(e.take(c.g, v)) << c.g.what;
  EXPECT_EQ(e.now.xmin, plain.xmin);
  EXPECT_TRUE(e.before.empty());
}

TEST(explorer, ZoomsNoDeeperThanDoublesResolve) {
  // the wheel at one point: a view is refused once its pixels would be
  // under 64 units in the last place of its bounds, long before its
  // extents round to 0
  explorer e;
  e.now = typed(-1.25, -1.24, 0.3, 0.31);
  int zooms = 0;
  while (e.take({gesture::zoomin, 320, 240}, mappingof(e.now, maxx, maxy))) ++zooms;
  view v = mappingof(e.now, maxx, maxy);
  EXPECT_GT(zooms, 20);
  EXPECT_GE(std::fabs(v.dx) / maxx, 64 * 2.220446049250313e-16 * 1.24);
  EXPECT_LT(std::fabs(v.dx) / maxx, 2 * 64 * 2.220446049250313e-16 * 1.26);
  EXPECT_TRUE(e.take({gesture::zoomout, 320, 240}, v));  // and out again
}

TEST(explorer, BackGoesThroughEveryViewToTheTypedOneAndARunOfPansIsOneStep) {
  explorer e;
  e.now = plain;
  auto v = [&] { return mappingof(e.now, maxx, maxy); };
  ASSERT_TRUE(e.take({gesture::zoomin, 200, 200}, v()));
  planeview zoomed = e.now;
  ASSERT_TRUE(e.take({gesture::pan, 10, 10, 20, 20}, v()));
  ASSERT_TRUE(e.take({gesture::pan, 20, 20, 40, 30}, v()));
  ASSERT_TRUE(e.take({gesture::zoomout, 300, 200}, v()));
  ASSERT_EQ(e.before.size(), 3u);
  ASSERT_TRUE(e.take({gesture::back}, v()));
  ASSERT_TRUE(e.take({gesture::back}, v()));
  EXPECT_EQ(e.now.xmin, zoomed.xmin);
  EXPECT_EQ(e.now.ymin, zoomed.ymin);
  ASSERT_TRUE(e.take({gesture::back}, v()));
  EXPECT_EQ(e.now.xmin, plain.xmin);
  EXPECT_EQ(e.now.xmax, plain.xmax);
  EXPECT_FALSE(e.take({gesture::back}, v()));
}

TEST(explorer, ReshapedKeepsTheCentreThePixelsShapeAndShowsTheOldViewWhole) {
  struct {
    int16_t maxx, maxy;
  } cases[] = {{319, 479}, {1279, 479}, {1279, 959}, {319, 239}, {99, 999}};
  for (const planeview& from : {plain, mirrored, stretched}) {
    view v = mappingof(from, maxx, maxy);
    for (const auto& c : cases) {
      explorer e;
      e.now = from;
      e.reshape(v, c.maxx, c.maxy);
      view w = mappingof(e.now, c.maxx, c.maxy);
      EXPECT_NEAR((w.dx / c.maxx) / (w.dy / c.maxy), (v.dx / maxx) / (v.dy / maxy), 1e-12);
      double sx = w.dx / v.dx, sy = w.dy / v.dy;  // positive: mirrored stays mirrored
      EXPECT_GE(sx, 1 - 1e-12) << c.maxx << "x" << c.maxy;
      EXPECT_GE(sy, 1 - 1e-12) << c.maxx << "x" << c.maxy;
      EXPECT_NEAR(std::fmin(sx, sy), 1, 1e-12);  // widened one way only
      EXPECT_NEAR((e.now.xmin + e.now.xmax) / 2, (from.xmin + from.xmax) / 2, 1e-12);
      EXPECT_NEAR((e.now.ymin + e.now.ymax) / 2, (from.ymin + from.ymax) / 2, 1e-12);
    }
  }
}

TEST(explorer, TheViewTypesBackAsItsOwnNumbers) {
  explorer e;
  e.now = plain;
  ASSERT_TRUE(e.take({gesture::zoomin, 123.5, 77.5}, mappingof(plain, maxx, maxy)));
  std::string text = answertext(answersof(e.now));
  double cx, cy, xmin, xmax, ymin, ymax;
  char sign;
  ASSERT_EQ(std::sscanf(text.c_str(), "c = %lf %c %lfi; x %lf .. %lf; y %lf .. %lf", &cx, &sign,
                        &cy, &xmin, &xmax, &ymin, &ymax),
            7);
  EXPECT_EQ(xmin, e.now.xmin);
  EXPECT_EQ(xmax, e.now.xmax);
  EXPECT_EQ(ymin, e.now.ymin);
  EXPECT_EQ(ymax, e.now.ymax);
}

}  // namespace
