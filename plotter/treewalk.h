// The complete method: the whole tree of preimages of the repelling fixed
// point, walked on every core the process may use.
#pragma once

#include "plotter/plotpoint.h"

// Draws the Julia set of w -> w^2 - c in the window v, every pixel that
// holds a point of it, until the picture is complete or a key is waiting.
// When nothing more will be drawn the devices are told how it ended; the
// key is then still to be read with getch. Returns true when nothing more
// will be drawn, false when what is waiting stopped the walk. left: the
// screen's column where the window's column 0 is drawn (a map draws it in
// its right half).
bool treewalk(double cx, double cy, const view& v, int left = 0);
