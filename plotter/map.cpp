// The map of Julia sets: the parameter plane by escape time on every core,
// the Julia set under the pointer by the tree walk, and a picked c explored
// on the whole screen.

#include "plotter/map.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "plotter/crew.h"
#include "plotter/dialogue.h"
#include "plotter/fate.h"
#include "plotter/plotloop.h"
#include "plotter/treewalk.h"

namespace {

// --- what the map looks like -----------------------------------------------

constexpr double planeside = 2.7;  // the plane's first window at least this wide and high
constexpr double planecentre = 0.875;  // the middle of re -0.25 .. 2
constexpr double fixedside = 4.2;      // the Julia half's window: |w| <= 2 and a margin
constexpr double wholemargin = 1.05;   // a picked set's window: its disk and this margin
constexpr int setcolour = 15;          // the set of bounded orbits: white
constexpr int axiscolour = 7;          // the axes and their ticks: grey
// the outside, by escape count: blues and greens out to yellows and reds
constexpr int bands[] = {1, 9, 3, 11, 2, 10, 14, 6, 12, 4, 13, 5};
constexpr double firstcx = 0.123, firstcy = -0.745;  // the first c: the rabbit's
constexpr uint32_t fewsteps = 256;   // the plane's steps in its first window
constexpr uint32_t moststeps = 20000;
constexpr auto idle = std::chrono::milliseconds(2);  // a waiting map looks this often

// A window of width side x side at least, centred on (x, y), in square
// pixels of a part of maxx x maxy.
bounds squarewindow(double x, double y, double side, int16_t maxx, int16_t maxy) {
  double pixel = std::max(side / maxx, side / maxy);
  double hx = pixel * maxx / 2, hy = pixel * maxy / 2;
  return {x - hx, x + hx, y - hy, y + hy};
}

}  // namespace

view viewof(const bounds& b, int16_t maxx, int16_t maxy) {
  return {b.xmin, b.ymin, b.xmax - b.xmin, b.ymax - b.ymin, maxx, maxy};
}

bounds planewindow(int16_t maxx, int16_t maxy) {
  return squarewindow(planecentre, 0, planeside, maxx, maxy);
}

bounds fixedwindow(int16_t maxx, int16_t maxy) {
  return squarewindow(0, 0, fixedside, maxx, maxy);
}

bounds wholeset(double cx, double cy, int16_t maxx, int16_t maxy) {
  double radius = 0.5 + std::sqrt(0.25 + std::hypot(cx, cy));
  return squarewindow(0, 0, 2 * wholemargin * radius, maxx, maxy);
}

void pointof(const bounds& b, int16_t maxx, int16_t maxy, int left, double x, double y,
             double& re, double& im) {
  re = b.xmin + (x - left) * (b.xmax - b.xmin) / maxx;
  im = b.ymin + (maxy - y) * (b.ymax - b.ymin) / maxy;
}

bool gestured(const bounds& b, const platform::gesture& g, int16_t maxx, int16_t maxy, int left,
              bounds& out) {
  using platform::gesture;
  double dx = b.xmax - b.xmin, dy = b.ymax - b.ymin;
  double x, y;
  pointof(b, maxx, maxy, left, g.x0, g.y0, x, y);
  switch (g.what) {
    case gesture::zoomto: {
      double scale = std::max(std::fabs(g.x1 - g.x0) / maxx, std::fabs(g.y1 - g.y0) / maxy);
      if (!(scale > 0)) return false;
      double mx, my;
      pointof(b, maxx, maxy, left, (g.x0 + g.x1) / 2, (g.y0 + g.y1) / 2, mx, my);
      // the signs of dx and dy stay: a mirrored window stays mirrored
      out = {mx - dx * scale / 2, mx + dx * scale / 2, my - dy * scale / 2, my + dy * scale / 2};
      return true;
    }
    case gesture::zoomin:
    case gesture::zoomout: {
      double f = g.what == gesture::zoomin ? 0.5 : 2;
      out = {x - (x - b.xmin) * f, x + (b.xmax - x) * f, y - (y - b.ymin) * f,
             y + (b.ymax - y) * f};
      return true;
    }
    case gesture::pan: {
      double sx = (g.x1 - g.x0) * dx / maxx, sy = (g.y1 - g.y0) * dy / maxy;
      out = {b.xmin - sx, b.xmax - sx, b.ymin + sy, b.ymax + sy};
      return true;
    }
    default:
      return false;
  }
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

std::string windowtext(double cx, double cy, const bounds& b) {
  dialogueresult d;
  d.cx = cx, d.cy = cy, d.xmin = b.xmin, d.xmax = b.xmax, d.ymin = b.ymin, d.ymax = b.ymax;
  return answertext(d);
}

namespace {

// --- the drawing's looks ---------------------------------------------------

// Whether a key or a gesture is waiting: a real look every call.
bool waiting() {
  return platform::kbhitafter(0) != 0;
}

// Waits until a key or a gesture is waiting.
void awaitevent() {
  while (!waiting()) std::this_thread::sleep_for(idle);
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
void drawaxes(const bounds& b, int16_t maxx, int16_t maxy) {
  view v = viewof(b, maxx, maxy);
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

// The parameter plane in columns 0 .. maxx, row by row on every thread of
// the crew; rows already drawn (done) are kept. Returns whether every row
// is drawn, with the axes over them; false when a key or a gesture came
// first.
bool drawplane(tree::crew& team, const bounds& b, int16_t maxx, int16_t maxy,
               std::vector<uint8_t>& done) {
  view v = viewof(b, maxx, maxy);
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

// --- the Julia sets --------------------------------------------------------

// Tells the devices the view in columns left .. left + maxx of the screen
// (the whole height),
// as its mapping over the whole screen (showview's), and text.
void tellview(const bounds& b, int16_t maxx, int left, const std::string& text) {
  double sx = (b.xmax - b.xmin) / maxx;
  double whole = platform::getmaxx();
  platform::showview(b.xmin - left * sx, b.ymin, sx * whole, b.ymax - b.ymin, text.c_str());
}

// Explores the Julia set of c on the whole screen, from a window around
// the whole set, drawn as the method says; every gesture of exploring
// moves it. Returns true when back from its first window asks for the map
// again, false when a key is waiting.
bool explore(double cx, double cy) {
  int16_t maxx = platform::getmaxx(), maxy = platform::getmaxy();
  std::vector<bounds> history;
  bounds b = wholeset(cx, cy, maxx, maxy);
  platform::savepart(0, 0);
  for (;;) {
    clearpart(0, maxx + 1);
    std::string text = windowtext(cx, cy, b);
    platform::describe(text.c_str());
    tellview(b, maxx, 0, text);
    view v = viewof(b, maxx, maxy);
    if (platform::getmethod() == platform::methodcomplete) {
      treewalk(cx, cy, v);
    } else {
      // the walk from the origin with the run's seed: the picture the six
      // numbers give when typed
      platform::srand(platform::detail::randseed);
      double x = 0, y = 0;
      plotloop(x, y, cx, cy, v);  // a degenerate step ends this view's drawing
    }
    awaitevent();
    platform::gesture g;
    if (!platform::getgesture(g)) return false;
    bounds next;
    if (g.what == platform::gesture::back) {
      if (history.empty()) return true;
      b = history.back();
      history.pop_back();
    } else if (gestured(b, g, maxx, maxy, 0, next)) {
      history.push_back(b);
      b = next;
    }
  }
}

}  // namespace

void drawmap() {
  int width = platform::getmaxx() + 1;
  int half = width / 2;
  auto maxx = static_cast<int16_t>(half - 1), maxy = platform::getmaxy();
  tree::crew team(platform::cores());
  std::vector<uint8_t> rows(static_cast<size_t>(maxy) + 1, 0);
  std::vector<bounds> history;
  bounds plane = planewindow(maxx, maxy);
  const bounds window = fixedwindow(maxx, maxy);
  // the c under the pointer: at first the pixel's nearest the rabbit's
  double cx, cy;
  {
    view v = viewof(plane, maxx, maxy);
    double l = std::round(maxx * (firstcx - v.xmin) / v.dx);
    double m = std::round(maxy - maxy * (firstcy - v.ymin) / v.dy);
    pointof(plane, maxx, maxy, 0, l, m, cx, cy);
  }
  bool planedone = false, juliadone = false;
  platform::followpointer(true);
  platform::savepart(static_cast<uint32_t>(half), static_cast<uint32_t>(half));
  for (;;) {
    if (!planedone) {
      tellview(plane, maxx, 0, fatetext(cx, cy, fateof(cx, cy)));
      planedone = drawplane(team, plane, maxx, maxy, rows);
    }
    if (planedone && !juliadone) {
      clearpart(half, half);
      std::string text = windowtext(cx, cy, window);
      platform::describe(text.c_str());
      tellview(plane, maxx, 0, fatetext(cx, cy, fateof(cx, cy)));
      treewalk(cx, cy, viewof(window, maxx, maxy), half);
      juliadone = !waiting();
    }
    awaitevent();
    platform::gesture g;
    if (!platform::getgesture(g)) break;  // a key
    bool onplane = g.x0 >= 0 && g.x0 < half && g.y0 >= 0 && g.y0 <= maxy;
    bounds next;
    switch (g.what) {
      case platform::gesture::moved:
        if (!onplane) break;
        pointof(plane, maxx, maxy, 0, g.x0, g.y0, cx, cy);
        juliadone = false;
        break;
      case platform::gesture::pick:
        if (!onplane) break;
        pointof(plane, maxx, maxy, 0, g.x0, g.y0, cx, cy);
        platform::followpointer(false);
        if (!explore(cx, cy)) return;
        // the map again, where it was
        platform::followpointer(true);
        platform::savepart(static_cast<uint32_t>(half), static_cast<uint32_t>(half));
        std::fill(rows.begin(), rows.end(), 0);
        planedone = juliadone = false;
        break;
      case platform::gesture::back:
        if (history.empty()) break;
        plane = history.back();
        history.pop_back();
        std::fill(rows.begin(), rows.end(), 0);
        planedone = false;
        break;
      default:
        if (!onplane || !gestured(plane, g, maxx, maxy, 0, next)) break;
        history.push_back(plane);
        plane = next;
        std::fill(rows.begin(), rows.end(), 0);
        planedone = false;
        break;
    }
  }
  platform::followpointer(false);
}
