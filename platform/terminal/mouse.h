// The terminal's mouse (mouse.cpp): its reports, as the keyboard reads
// them, made into what the pointer did on the screen, through where the
// canvas places the picture. For the terminal device.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gesture.h"
#include "platform/terminal/canvas.h"

namespace platform::detail {

// Where the terminal's mouse reports land: the canvas, the screen whose
// picture fills the canvas's area, and what the reports count.
struct mouseplace {
  canvasgeometry geometry;
  uint32_t screenwidth = 0, screenheight = 0;
  bool pixels = false;  // the terminal's pixels (SGR-pixels), not cells
};

// A report as terminalkey gives it (mousereport): "<b;x;y" and M or m,
// or the old form's "M" and three bytes; x and y count from 1. Gives what
// the pointer did at the centre of the reported cell or pixel, in the
// screen's pixels, and in slop the move that makes a press a drag there:
// config::clickslop, or more than a cell where cells are reported, so that a
// click that wanders into the next cell stays a click. held: the button
// last pressed, which the old form's release does not name. False for
// what no gesture takes (a horizontal wheel, a button beyond the back
// one, a report that is not one).
bool readpointer(const std::string& report, const mouseplace& at, int& held, pointer& p,
                 double& slop);

}  // namespace platform::detail
