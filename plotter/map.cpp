// The map of Julia sets: the parameter plane by escape time on every core,
// the Julia set under the pointer by the tree walk, and a picked c explored
// on the whole screen.

#include "plotter/map.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "plotter/crew.h"
#include "plotter/dialogue.h"
#include "plotter/fate.h"
#include "plotter/plotloop.h"
#include "plotter/treewalk.h"

namespace {

// --- what the map looks like -----------------------------------------------

constexpr double planeside = 2.7;      // the plane's first window at least this wide and high
constexpr double planecentre = 0.875;  // the middle of re -0.25 .. 2
constexpr double fixedside = 4.2;      // the Julia half's window: |w| <= 2 and a margin
constexpr double wholemargin = 1.05;   // a picked set's window: its disk and this margin
constexpr int setcolour = 15;          // the set of bounded orbits: white
constexpr int axiscolour = 7;          // the axes and their ticks: grey
// the outside, by escape count: blues and greens out to yellows and reds
constexpr int bands[] = {1, 9, 3, 11, 2, 10, 14, 6, 12, 4, 13, 5};
constexpr double firstcx = 0.123, firstcy = -0.745;  // the first c: the rabbit's
constexpr uint32_t fewsteps = 256;                   // the plane's steps in its first window
constexpr uint32_t moststeps = 20000;

// A window of width side x side at least, centred on (x, y), in square
// pixels of a part of maxx x maxy.
planeview squarewindow(double cx, double cy, double x, double y, double side, int16_t maxx,
                       int16_t maxy) {
  double pixel = std::max(side / maxx, side / maxy);
  double hx = pixel * maxx / 2, hy = pixel * maxy / 2;
  return {cx, cy, x - hx, x + hx, y - hy, y + hy};
}

}  // namespace

planeview planewindow(int16_t maxx, int16_t maxy) {
  return squarewindow(0, 0, planecentre, 0, planeside, maxx, maxy);
}

planeview fixedwindow(double cx, double cy, int16_t maxx, int16_t maxy) {
  return squarewindow(cx, cy, 0, 0, fixedside, maxx, maxy);
}

planeview wholeset(double cx, double cy, int16_t maxx, int16_t maxy) {
  double radius = 0.5 + std::sqrt(0.25 + std::hypot(cx, cy));
  return squarewindow(cx, cy, 0, 0, 2 * wholemargin * radius, maxx, maxy);
}

int planecolour(uint32_t n) {
  if (n == 0) return setcolour;
  if (n <= 2) return 0;
  return bands[(n - 3) % std::size(bands)];
}

uint32_t planesteps(double dx) {
  double zoom = std::fabs(planeside / dx);
  double steps = fewsteps * (1 + (zoom > 1 ? std::log2(zoom) : 0));
  return static_cast<uint32_t>(std::min<double>(steps, moststeps));
}

namespace {

// --- the drawing's looks ---------------------------------------------------

// Whether a key or a gesture is waiting: a real look every call.
bool waiting() {
  return platform::kbhitafter(0) != 0;
}

// Sets the columns left .. left + width - 1 of the screen to colour 0.
void clearpart(int left, int width) {
  int height = platform::getmaxy() + 1;
  for (int y = 0; y < height; ++y)
    for (int x = left; x < left + width; ++x) platform::putpixel(x, y, 0);
}

// --- the parameter plane ---------------------------------------------------

// The step between ticks on an axis of extent d: 1, 2 or 5 times a power
// of ten, so that some 5 to 10 lie across it.
double tickstep(double d) {
  double step = std::pow(10.0, std::floor(std::log10(std::fabs(d))));
  if (std::fabs(d) / step < 2.5) return step / 5;
  if (std::fabs(d) / step < 5) return step / 2;
  return step;
}

// The plane's axes, where they cross its window, with ticks every
// tickstep, longer at every fifth.
void drawaxes(const planeview& b, int16_t maxx, int16_t maxy) {
  view v = mappingof(b, maxx, maxy);
  double col = maxx * (0 - v.xmin) / v.dx, row = maxy - maxy * (0 - v.ymin) / v.dy;
  bool across = row >= 0 && row <= maxy, down = col >= 0 && col <= maxx;
  int r = across ? static_cast<int>(std::lround(row)) : 0;
  int c = down ? static_cast<int>(std::lround(col)) : 0;
  if (across) {
    for (int x = 0; x <= maxx; ++x) platform::putpixel(x, r, axiscolour);
    double step = tickstep(v.dx);
    double lo = std::min(b.xmin, b.xmax), hi = std::max(b.xmin, b.xmax);
    for (double k = std::ceil(lo / step); k * step <= hi; ++k) {
      int x = static_cast<int>(std::lround(maxx * (k * step - v.xmin) / v.dx));
      int half = std::fmod(std::fabs(k), 5.0) == 0 ? 6 : 3;
      for (int y = r - half; y <= r + half; ++y)
        if (y >= 0 && y <= maxy && x >= 0 && x <= maxx) platform::putpixel(x, y, axiscolour);
    }
  }
  if (down) {
    for (int y = 0; y <= maxy; ++y) platform::putpixel(c, y, axiscolour);
    double step = tickstep(v.dy);
    double lo = std::min(b.ymin, b.ymax), hi = std::max(b.ymin, b.ymax);
    for (double k = std::ceil(lo / step); k * step <= hi; ++k) {
      int y = static_cast<int>(std::lround(maxy - maxy * (k * step - v.ymin) / v.dy));
      int half = std::fmod(std::fabs(k), 5.0) == 0 ? 6 : 3;
      for (int x = c - half; x <= c + half; ++x)
        if (y >= 0 && y <= maxy && x >= 0 && x <= maxx) platform::putpixel(x, y, axiscolour);
    }
  }
}

}  // namespace

bool drawplane(tree::crew& team, const planeview& b, int16_t maxx, int16_t maxy,
               std::vector<uint8_t>& done) {
  view v = mappingof(b, maxx, maxy);
  uint32_t steps = planesteps(v.dx);
  auto row = [&](size_t m, unsigned) {
    if (done[m]) return;
    double cy = v.ymin + (maxy - static_cast<double>(m)) * v.dy / maxy;
    for (int l = 0; l <= maxx; ++l) {
      double cx = v.xmin + l * v.dx / maxx;
      uint32_t n = inbulbs(cx, cy) ? 0 : escapetime(cx, cy, steps);
      platform::sharedputpixel(l, static_cast<int>(m), planecolour(n));
    }
    done[m] = 1;  // each row is one item: one thread writes its mark
  };
  if (!team.run(static_cast<size_t>(maxy) + 1, row, [] { return !waiting(); })) return false;
  drawaxes(b, maxx, maxy);
  return true;
}

bool drawhalf(double cx, double cy, int16_t maxx, int16_t maxy, int left) {
  platform::newdrawing();
  platform::drawnby(platform::methodcomplete);
  clearpart(left, maxx + 1);
  planeview window = fixedwindow(cx, cy, maxx, maxy);
  return treewalk(cx, cy, mappingof(window, maxx, maxy), left);
}

namespace {

// --- the Julia sets --------------------------------------------------------

// Tells the devices the view b in columns left .. left + maxx of the
// screen (the whole height), as its mapping over the whole screen, and
// text.
void tellview(const planeview& b, int16_t maxx, int left, const std::string& text) {
  double sx = (b.xmax - b.xmin) / maxx;
  double whole = platform::getmaxx();
  platform::showview(b.xmin - left * sx, b.ymin, sx * whole, b.ymax - b.ymin, text.c_str());
}

// The text that types the view p back.
std::string typed(const planeview& p) {
  return answertext(answersof(p));
}

// Explores the Julia set of c on the whole screen, from a window around
// the whole set, drawn as the method says; every gesture of exploring
// moves it. Returns true when back from its first window asks for the map
// again, false when a key is waiting.
bool explore(double cx, double cy, bool keep) {
  int16_t maxx = platform::getmaxx(), maxy = platform::getmaxy();
  explorer e;
  e.now = wholeset(cx, cy, maxx, maxy);
  platform::savepart(0, 0);
  bool complete = platform::getmethod() == platform::methodcomplete;
  double x = 0, y = 0;  // the walk's point, from the origin for each view
  bool ended = false;   // the view is drawn as far as it goes
  for (bool anew = true;;) {
    view v = mappingof(e.now, maxx, maxy);
    if (anew) {
      ended = false;
      platform::newscreen(static_cast<uint32_t>(maxx) + 1, static_cast<uint32_t>(maxy) + 1);
      std::string text = typed(e.now);
      platform::describe(text.c_str());
      if (keep) platform::keepinpictures(cx, cy);
      tellview(e.now, maxx, 0, text);
    }
    if (ended) {
      // a gesture that asked for nothing: the drawing stands as it was
    } else if (complete) {
      ended = treewalk(cx, cy, v);
    } else {
      platform::drawnby(platform::methodwalk);
      // the walk from the origin with the run's seed: the picture the six
      // numbers give when typed
      if (anew) {
        platform::srand(platform::detail::randseed);
        x = y = 0;
      }
      ended = plotloop(x, y, cx, cy, v).degenerate;  // a degenerate step ends this view
    }
    if (ended) platform::waitevent();
    platform::gesture g;
    if (!platform::getgesture(g)) return false;
    if (g.what == platform::gesture::back && e.before.empty()) return true;
    anew = e.take(g, v);
  }
}

}  // namespace

void drawmap(bool keep) {
  int width = platform::getmaxx() + 1;
  int half = width / 2;
  auto maxx = static_cast<int16_t>(half - 1), maxy = platform::getmaxy();
  tree::crew team(platform::cores());
  std::vector<uint8_t> rows(static_cast<size_t>(maxy) + 1, 0);
  explorer plane;
  plane.now = planewindow(maxx, maxy);
  // the c under the pointer: at first the pixel's nearest the rabbit's
  double cx, cy;
  {
    view v = mappingof(plane.now, maxx, maxy);
    cx = reat(v, std::round(maxx * (firstcx - v.xmin) / v.dx));
    cy = imat(v, std::round(maxy - maxy * (firstcy - v.ymin) / v.dy));
  }
  bool planedone = false, juliadone = false;
  platform::followpointer(true);
  platform::savepart(static_cast<uint32_t>(half), static_cast<uint32_t>(half));
  for (;;) {
    std::string readout = fatetext(cx, cy, fateof(cx, cy));
    if (!planedone) {
      tellview(plane.now, maxx, 0, readout);
      planedone = drawplane(team, plane.now, maxx, maxy, rows);
    }
    if (planedone && !juliadone) {
      std::string text = typed(fixedwindow(cx, cy, maxx, maxy));
      platform::describe(text.c_str());
      if (keep) platform::keepinpictures(cx, cy);
      tellview(plane.now, maxx, 0, readout);
      juliadone = drawhalf(cx, cy, maxx, maxy, half);
    }
    if (planedone && juliadone) platform::waitevent();
    platform::gesture g;
    if (!platform::getgesture(g)) break;  // a key
    bool onplane = g.x0 >= 0 && g.x0 < half && g.y0 >= 0 && g.y0 <= maxy;
    view v = mappingof(plane.now, maxx, maxy);
    switch (g.what) {
      case platform::gesture::moved:
        if (!onplane) break;
        cx = reat(v, g.x0);
        cy = imat(v, g.y0);
        juliadone = false;
        break;
      case platform::gesture::pick:
        if (!onplane) break;
        cx = reat(v, g.x0);
        cy = imat(v, g.y0);
        platform::followpointer(false);
        if (!explore(cx, cy, keep)) return;
        // the map again, where it was
        platform::newscreen(static_cast<uint32_t>(width), static_cast<uint32_t>(maxy) + 1);
        platform::followpointer(true);
        platform::savepart(static_cast<uint32_t>(half), static_cast<uint32_t>(half));
        std::fill(rows.begin(), rows.end(), 0);
        planedone = juliadone = false;
        break;
      default:
        if (g.what != platform::gesture::back && !onplane) break;
        if (!plane.take(g, v)) break;
        std::fill(rows.begin(), rows.end(), 0);
        planedone = false;
        break;
    }
  }
  platform::followpointer(false);
}
