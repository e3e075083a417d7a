// The map of Julia sets (juliaplot --map): the parameter plane of
// w -> w^2 - c on the left half of the screen, the Julia set of the c under
// the pointer on the right, drawn whole whenever the pointer moves; a click
// picks c and explores its Julia set on the whole screen.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/platform.h"
#include "plotter/crew.h"
#include "plotter/explore.h"

// The parameter plane's first window: the whole set of c whose critical
// orbit stays bounded (re -0.25 .. 2, im -1.13 .. 1.13) with a margin,
// centred, in square pixels of a part of the screen whose largest
// coordinates are maxx, maxy.
planeview planewindow(int16_t maxx, int16_t maxy);

// The Julia half's window for c, the same for every c: |w| <= 2, which
// holds every connected Julia set, with a margin, centred, in square
// pixels.
planeview fixedwindow(double cx, double cy, int16_t maxx, int16_t maxy);

// A window around the whole Julia set of c, which lies in the disk of
// radius 1/2 + sqrt(1/4 + |c|), centred, in square pixels.
planeview wholeset(double cx, double cy, int16_t maxx, int16_t maxy);

// The colour of a point of the parameter plane whose critical orbit
// escaped at step n, or stayed bounded (n 0): the set lit, the outside
// shaded by the escape count, the far outside background.
int planecolour(uint32_t n);

// The steps the plane follows each orbit for, in a window of width dx:
// more as it is zoomed in, so that its boundary shows at that scale.
uint32_t planesteps(double dx);

// Draws the parameter plane of the window b in the screen's columns 0 ..
// maxx, row by row on every thread of team; rows already drawn (done) are
// kept. Returns whether every row is drawn, with the axes over them; false
// when a key or a gesture came first.
bool drawplane(tree::crew& team, const planeview& b, int16_t maxx, int16_t maxy,
               std::vector<uint8_t>& done);

// Draws the Julia set of c in the fixed window in the columns left ..
// left + maxx, anew: true when it is complete, false when a key or a
// gesture stopped it.
bool drawhalf(double cx, double cy, int16_t maxx, int16_t maxy, int left);

// Draws the map until a key is waiting (the key is then still to be read
// with getch): the parameter plane, moved by the gestures on its half; the
// Julia set of the c under the pointer, in the fixed window; a click picks
// c and explores its Julia set on the whole screen, drawn as the method
// says, until back returns to the map where it was. keep: each Julia set
// drawn asks to be kept in the pictures folder (keepinpictures).
void drawmap(bool keep);
