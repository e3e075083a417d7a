// The terminal's mouse: its reports made into what the pointer did on the
// screen, through where the canvas puts the picture, and the gestures
// they make.

#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>

#include "platform/config.h"
#include "platform/device.h"
#include "platform/gesture.h"
#include "platform/keyboard.h"
#include "platform/platform.h"
#include "platform/settings.h"
#include "platform/terminal/canvas.h"
#include "platform/terminal/mouse.h"

namespace {

using platform::detail::drawmode;
using platform::detail::fitcanvas;
using platform::detail::mouseplace;
using platform::detail::pointer;
using platform::detail::readpointer;

// 100 x 30 cells: braille's 200 x 116 dots above the status row hold a
// 4:3 screen of 152 x 114 from dot (24, 1), a pixel a dot; ASCII's 100 x 58
// hold 76 x 57 from dot 12, for 640 x 480 pixels; kitty's cells of 10 x 20
// pixels hold 772 x 579 from pixel 114.
mouseplace braille() {
  return {fitcanvas(drawmode::symbols, true, {100, 30, 0, 0}, 152, 114), 152, 114, false};
}
mouseplace ascii() {
  return {fitcanvas(drawmode::symbols, false, {100, 30, 0, 0}, 640, 480), 640, 480, false};
}
mouseplace kitty(bool pixels) {
  return {fitcanvas(drawmode::kitty, true, {100, 30, 1000, 600}, 772, 579), 772, 579, pixels};
}
std::string old(int b, int x, int y) {
  return {'M', static_cast<char>(32 + b), static_cast<char>(32 + x), static_cast<char>(32 + y)};
}

TEST(terminalmouse, ReportsLandOnTheScreenPixelsUnderThem) {
  constexpr int none = -1;
  const double cellslop = 1.01 * std::hypot(2, 4), kittyslop = 1.01 * std::hypot(10, 20);
  const struct {
    const char* what;
    mouseplace at;
    std::string report;
    int kind;  // pointer::kind, or none where it is no pointer's

    int button = 0;
    double x = 0, y = 0, slop = 0;
  } rows[] = {
      {"a left press, the area's first cell", braille(), "<0;13;1M", pointer::press, 1, 0.5, 0.5,
       cellslop},
      {"its release", braille(), "<0;13;1m", pointer::release, 1, 0.5, 0.5, cellslop},
      {"middle, with shift", braille(), "<5;13;1M", pointer::press, 2, 0.5, 0.5, cellslop},
      {"right", braille(), "<2;50;15M", pointer::press, 3, 74.5, 56.5, cellslop},
      {"a move, a button held", braille(), "<32;50;15M", pointer::motion, 0, 74.5, 56.5, cellslop},
      {"off the area, left of it", braille(), "<32;1;1M", pointer::motion, 0, -23.5, 0.5, cellslop},
      {"the wheel up", braille(), "<64;50;15M", pointer::wheel, 1, 74.5, 56.5, cellslop},
      {"the wheel down", braille(), "<65;50;15M", pointer::wheel, -1, 74.5, 56.5, cellslop},
      {"the back button", braille(), "<128;50;15M", pointer::press, 8, 74.5, 56.5, cellslop},
      {"the forward button: no gesture", braille(), "<129;50;15M", none},
      {"a wheel sideways: no zoom", braille(), "<66;50;15M", none},
      {"a wheel's release", braille(), "<64;50;15m", none},
      {"ASCII's cells, 8.42 pixels a dot", ascii(), "<0;13;1M", pointer::press, 1,
       0.5 * 640 / 76 - 0.5, 480.0 / 57 - 0.5, 1.01 * std::hypot(640.0 / 76, 2 * 480.0 / 57)},
      {"kitty's pixels", kitty(true), "<0;115;1M", pointer::press, 1, 0, 0,
       platform::config::clickslop},
      {"kitty's cells", kitty(false), "<0;12;1M", pointer::press, 1, 0.5, 9.5, kittyslop},
      {"the old form", braille(), old(0, 13, 1), pointer::press, 1, 0.5, 0.5, cellslop},
      {"the old form's release, of what was held", braille(), old(3, 13, 1), pointer::release, 3,
       0.5, 0.5, cellslop},
      {"no row", braille(), "<0;13M", none},
      {"broken off", braille(), "<0;13;1", none},
      {"a key's look-alike", braille(), "<0;13;1;5M", none},
  };
  for (const auto& r : rows) {
    pointer p;
    double slop = -1;
    int held = 3;  // the right button was pressed before
    ASSERT_EQ(readpointer(r.report, r.at, held, p, slop), r.kind != none) << r.what;
    if (r.kind == none) continue;
    EXPECT_EQ(p.what, r.kind) << r.what;
    if (r.kind != pointer::motion) {
      EXPECT_EQ(p.button, r.button) << r.what;
    }
    EXPECT_NEAR(p.x, r.x, 1e-9) << r.what;
    EXPECT_NEAR(p.y, r.y, 1e-9) << r.what;
    EXPECT_NEAR(slop, r.slop, 1e-9) << r.what;
  }
}

// Reports, one after another as the terminal sends them, make the
// gestures the drawing takes: a click that wanders into the next cell,
// even across its corner, is a click; three cells are a drag.
TEST(terminalmouse, ReportsMakeGestures) {
  using platform::gesture;
  const struct {
    const char* what;
    std::vector<std::string> reports;
    gesture::kind made;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  } rows[] = {
      {"a drag with the left button",
       {"<0;13;1M", "<32;20;5M", "<32;30;10M", "<0;30;10m"},
       gesture::zoomto,
       0.5,
       0.5,
       34.5,
       36.5},
      {"a right click", {"<2;30;10M", "<2;30;10m"}, gesture::back},
      {"a right click, wandered a cell", {"<2;30;10M", "<34;31;11M", "<2;31;11m"}, gesture::back},
      {"a right drag of three cells pans",
       {"<2;30;10M", "<34;33;10M", "<2;33;10m"},
       gesture::pan,
       34.5,
       36.5,
       40.5,
       36.5},
      {"the wheel", {"<65;30;10M"}, gesture::zoomout, 34.5, 36.5},
      {"the back button", {"<128;30;10M", "<128;30;10m"}, gesture::back},
  };
  platform::detail::readsettings();
  for (const auto& r : rows) {
    platform::detail::keysetup();
    platform::detail::keyreset();
    platform::detail::gesturereset();
    int held = 0;
    for (const std::string& report : r.reports) {
      pointer p;
      double slop;
      ASSERT_TRUE(readpointer(report, braille(), held, p, slop)) << r.what << ": " << report;
      platform::detail::pointerdid(p, slop);
    }
    gesture g;
    ASSERT_TRUE(platform::getgesture(g)) << r.what;
    EXPECT_EQ(g.what, r.made) << r.what;
    if (r.made != gesture::back) {
      EXPECT_DOUBLE_EQ(g.x0, r.x0) << r.what;
      EXPECT_DOUBLE_EQ(g.y0, r.y0) << r.what;
    }
    if (r.made == gesture::zoomto || r.made == gesture::pan) {
      EXPECT_DOUBLE_EQ(g.x1, r.x1) << r.what;
      EXPECT_DOUBLE_EQ(g.y1, r.y1) << r.what;
    }
    EXPECT_FALSE(platform::getgesture(g)) << r.what << ": one gesture";
  }
  platform::detail::keyreset();
  platform::detail::gesturereset();
}

// A key behind gestures ends the drawing at once: the views they ask for
// are dropped, not drawn one after the other before it.
TEST(terminalmouse, AKeyBehindGesturesIsTakenFirst) {
  using platform::gesture;
  platform::detail::readsettings();
  platform::detail::keysetup();
  platform::detail::keyreset();
  for (int i = 0; i < 50; ++i) platform::detail::publishgesture({gesture::zoomin, 10, 10});
  platform::detail::pushkey('q');
  platform::detail::publishgesture({gesture::zoomout, 10, 10});
  gesture g;
  EXPECT_FALSE(platform::getgesture(g));
  EXPECT_EQ(platform::getch(), 'q');
  ASSERT_TRUE(platform::getgesture(g));  // what came after the key stays
  EXPECT_EQ(g.what, gesture::zoomout);
  platform::detail::keyreset();
}

}  // namespace
