// Exploring with the mouse: the views a gesture asks for, and the way
// back through them. A view is c and the window's four bounds as the
// dialogue reads them, so that typing its numbers draws it again; its
// extents are computed from them as after the dialogue.
#pragma once

#include <cfloat>
#include <cmath>
#include <vector>

#include "platform/platform.h"
#include "plotter/dialogue.h"
#include "plotter/plotpoint.h"

struct planeview {
  double cx = 0, cy = 0, xmin = 0, xmax = 0, ymin = 0, ymax = 0;
};

inline planeview viewof(const dialogueresult& d) {
  return {d.cx, d.cy, d.xmin, d.xmax, d.ymin, d.ymax};
}

// The view as the dialogue's answers, for the text that types it back.
inline dialogueresult answersof(const planeview& p) {
  dialogueresult d;
  d.cx = p.cx;
  d.cy = p.cy;
  d.xmin = p.xmin;
  d.xmax = p.xmax;
  d.ymin = p.ymin;
  d.ymax = p.ymax;
  d.ok = true;
  return d;
}

// The mapping's view of p on a screen whose largest coordinates are maxx
// and maxy: the extents as the dialogue's are computed.
inline view mappingof(const planeview& p, int16_t maxx, int16_t maxy) {
  double dx = p.xmax - p.xmin;
  double dy = p.ymax - p.ymin;
  return {p.xmin, p.ymin, dx, dy, maxx, maxy};
}

// Whether p can be drawn: finite bounds with a finite extent that is not 0.
inline bool drawable(const planeview& p) {
  double dx = p.xmax - p.xmin, dy = p.ymax - p.ymin;
  return std::isfinite(dx) && std::isfinite(dy) && dx != 0 && dy != 0;
}

// Whether p's pixels on a screen of maxx x maxy largest coordinates are
// each at least 64 units in the last place of its bounds wide and high: a
// zoom past that would draw the same points at other places as the
// bounds round, and a tree walk there takes seconds to find nothing new.
inline bool resolvable(const planeview& p, int16_t maxx, int16_t maxy) {
  auto fine = [](double lo, double hi, int16_t most) {
    double unit = DBL_EPSILON * std::fmax(std::fmax(std::fabs(lo), std::fabs(hi)), DBL_MIN);
    return std::fabs(hi - lo) / most >= 64 * unit;
  };
  return fine(p.xmin, p.xmax, maxx) && fine(p.ymin, p.ymax, maxy);
}

// A view whose centre is (re, im) and whose extents are dx and dy (signed:
// a mirrored view has a negative one).
inline planeview centred(const planeview& p, double re, double im, double dx, double dy) {
  planeview n = p;
  n.xmin = re - dx / 2;
  n.xmax = re + dx / 2;
  n.ymin = im - dy / 2;
  n.ymax = im + dy / 2;
  return n;
}

// The plane's point at (l, m) on the screen, as the mapping puts it there.
inline double reat(const view& v, double l) {
  return v.xmin + l * v.dx / v.maxx;
}
inline double imat(const view& v, double m) {
  return v.ymin + (v.maxy - m) * v.dy / v.maxy;
}

// The rectangle (l0, m0)-(l1, m1) on the screen, widened about its centre
// to the screen's shape, so that the picture keeps its proportions; false
// for a rectangle less than a pixel on a side.
inline bool zoomedto(const planeview& p, const view& v, double l0, double m0, double l1, double m1,
                     planeview& n) {
  double w = std::fabs(l1 - l0), h = std::fabs(m1 - m0);
  if (w < 1 || h < 1) return false;
  double s = std::fmax(w / v.maxx, h / v.maxy);
  n = centred(p, reat(v, (l0 + l1) / 2), imat(v, (m0 + m1) / 2), v.dx * s, v.dy * s);
  return true;
}

// Zoomed by factor (2: out, 0.5: in) about (l, m) on the screen, which
// stays where it is.
inline planeview zoomedabout(const planeview& p, const view& v, double l, double m, double factor) {
  double re = reat(v, l), im = imat(v, m);
  double dx = v.dx * factor, dy = v.dy * factor;
  planeview n = p;
  n.xmin = re - l * dx / v.maxx;
  n.xmax = n.xmin + dx;
  n.ymin = im - (v.maxy - m) * dy / v.maxy;
  n.ymax = n.ymin + dy;
  return n;
}

// Moved so that what was at (l0, m0) on the screen is at (l1, m1).
inline planeview panned(const planeview& p, const view& v, double l0, double m0, double l1,
                        double m1) {
  double re = (l1 - l0) * v.dx / v.maxx, im = (m1 - m0) * v.dy / v.maxy;
  planeview n = p;
  n.xmin -= re;
  n.xmax -= re;
  n.ymin += im;
  n.ymax += im;
  return n;
}

// For a screen of maxx x maxy largest coordinates, from one of v's: the
// same centre, and the pixels the same shape, the old view shown whole,
// widened in one direction.
inline planeview reshaped(const planeview& p, const view& v, int16_t maxx, int16_t maxy) {
  double s = std::fmax(static_cast<double>(v.maxx) / maxx, static_cast<double>(v.maxy) / maxy);
  double dx = v.dx / v.maxx * maxx * s, dy = v.dy / v.maxy * maxy * s;
  return centred(p, v.xmin + v.dx / 2, v.ymin + v.dy / 2, dx, dy);
}

// The views drawn before this one, back to the typed one.
struct explorer {
  planeview now;
  std::vector<planeview> before;

  // The view g asks for on the screen of now's mapping v: true with it in
  // now (the one before kept for back), false when it asks for none.
  bool take(const platform::gesture& g, const view& v) {
    using platform::gesture;
    planeview n = now;
    switch (g.what) {
      case gesture::zoomto:
        if (!zoomedto(now, v, g.x0, g.y0, g.x1, g.y1, n)) return false;
        break;
      case gesture::zoomin:
      case gesture::zoomout:
        n = zoomedabout(now, v, g.x0, g.y0, g.what == gesture::zoomin ? 0.5 : 2);
        break;
      case gesture::pan:
        n = panned(now, v, g.x0, g.y0, g.x1, g.y1);
        break;
      case gesture::back:
        if (before.empty()) return false;
        now = before.back();
        before.pop_back();
        panning = false;
        return true;
      default:
        return false;
    }
    if (!drawable(n) || (g.what != gesture::pan && !resolvable(n, v.maxx, v.maxy))) return false;
    if (!(panning && g.what == gesture::pan)) before.push_back(now);
    panning = g.what == gesture::pan;
    now = n;
    return true;
  }

  // Every view, the ones before too, for a screen of maxx x maxy from v's.
  void reshape(const view& v, int16_t maxx, int16_t maxy) {
    auto fit = [&](planeview& p) {
      planeview n = reshaped(p, mappingof(p, v.maxx, v.maxy), maxx, maxy);
      if (drawable(n)) p = n;
    };
    fit(now);
    for (planeview& p : before) fit(p);
  }

 private:
  bool panning = false;  // the last view came of a pan: a run of pans is one step back
};
