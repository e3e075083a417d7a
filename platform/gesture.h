// The mouse's gestures (gesture.cpp): for the devices with a pointer (the
// window, the terminal), which tell what the pointer did in the screen's
// pixels; this room makes gestures of it (a click or a drag, which
// button), publishes them to the drawing through the device channel, and
// keeps what a device draws over the picture while a button is held.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace platform::detail {

// What the pointer did, at (x, y) in the screen's pixels (fractions
// included; off the screen too, as far as the device can tell).
struct pointer {
  enum kind { press, release, motion, wheel } what = motion;
  // press, release: 1 left, 2 middle, 3 right, 8 back; wheel: +1 up, -1 down
  int button = 0;
  double x = 0, y = 0;
};

// Takes what the pointer did, from the device's thread, and publishes the
// gestures it makes. A press that moves less than clickslop pixels (the
// screen's, or the device's own measure given in slop) before its release
// is a click.
void pointerdid(const pointer& p, double slop);

// The rectangle being dragged with the left button, in the screen's
// pixels, to draw over the picture (never into the screen): false when
// none is.
bool dragbox(double& x0, double& y0, double& x1, double& y1);

// The point of the plane under the pointer's last place, as the view that
// showview told gives it; false when the pointer is not over the screen or
// no view is told.
bool pointerpoint(double& re, double& im);

// The view's text that showview told (empty before the first).
std::string viewtext();

// Forgets the run's pointer, drag and view.
void gesturereset();

// Publishes a gesture (event::gesture) into the device channel.
void publishgesture(const gesture& g);

}  // namespace platform::detail
