// The map of Julia sets (juliaplot --map): the parameter plane of
// w -> w^2 - c on the left half of the screen, the Julia set of the c under
// the pointer on the right, drawn whole whenever the pointer moves; a click
// picks c and explores its Julia set on the whole screen.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "plotter/plotpoint.h"

// A window of the plane as the dialogue reads it: the bounds as typed.
struct bounds {
  double xmin, xmax, ymin, ymax;
};

// The window the plane's extents are computed from, as after the dialogue,
// for a screen part whose largest coordinates are maxx, maxy.
view viewof(const bounds& b, int16_t maxx, int16_t maxy);

// The parameter plane's first window: the whole set of c whose critical
// orbit stays bounded (re -0.25 .. 2, im -1.13 .. 1.13) with a margin,
// centred, in square pixels.
bounds planewindow(int16_t maxx, int16_t maxy);

// The Julia half's window, the same for every c: |w| <= 2, which holds
// every connected Julia set, with a margin, centred, in square pixels.
bounds fixedwindow(int16_t maxx, int16_t maxy);

// A window around the whole Julia set of c, which lies in the disk of
// radius 1/2 + sqrt(1/4 + |c|), centred, in square pixels.
bounds wholeset(double cx, double cy, int16_t maxx, int16_t maxy);

// The point of the window b under the screen position (x, y), in a part of
// the screen whose column 0 is the screen's column left: as plotpoint maps
// it, backwards.
void pointof(const bounds& b, int16_t maxx, int16_t maxy, int left, double x, double y,
             double& re, double& im);

// The window that a gesture (zoomto, zoomin, zoomout, pan) makes of b, in
// the part of the screen as pointof counts it: a dragged rectangle widened
// to the part's shape, a zoom by 2 about the point under the pointer, a
// pan that keeps the point under the pointer. False when g makes none (a
// rectangle of no size, another kind of gesture).
bool gestured(const bounds& b, const platform::gesture& g, int16_t maxx, int16_t maxy, int left,
              bounds& out);

// The colour of a point of the parameter plane whose critical orbit
// escaped at step n, or stayed bounded (n 0): the set lit, the outside
// shaded by the escape count, the far outside background.
int planecolour(uint32_t n);

// The steps the plane follows each orbit for, in a window of width dx:
// more as it is zoomed in, so that its boundary shows at that scale.
uint32_t planesteps(double dx);

// The text that types a drawing back: c and the window as the dialogue
// reads them.
std::string windowtext(double cx, double cy, const bounds& b);

// Draws the map until a key is waiting (the key is then still to be read
// with getch): the parameter plane, moved by the gestures on its half; the
// Julia set of the c under the pointer, in the fixed window; a click picks
// c and explores its Julia set on the whole screen, drawn as the method
// says, until back returns to the map where it was.
void drawmap();
