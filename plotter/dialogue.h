// The console dialogue: the banner, then c and the plot window.
#pragma once

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform.h"

// What the dialogue takes: c and the plot window, as typed.
struct dialogueresult {
  double cx = 0, cy = 0, xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  bool ok = false;      // six finite numbers, a window with a finite extent
  int outputerror = 0;  // errno of the first text that did not reach standard output
};

namespace dialoguedetail {

inline void say(const char* text, dialogueresult& d) {
  if (platform::printf("%s", text) < 0 && !d.outputerror) d.outputerror = errno;
}

// Writes prompt (code page 437) and reads one finite number into v.
// Reports what was read and returns false when there is no such number.
inline bool ask(const char* prompt, double* v, dialogueresult& d) {
  say(prompt, d);
  int n = platform::scanf("%lf", v);
  if (n == EOF) {
    if (int error = platform::inputerror())
      platform::errorf("standard input: %s", std::strerror(error));
    else
      platform::errorf("%sthe input ended before a number", prompt);
    return false;
  }
  if (n != 1) {
    platform::errorf("%s\"%s\" is not a number", prompt, platform::scanned());
    return false;
  }
  if (!std::isfinite(*v)) {
    platform::errorf("%s\"%s\" is not a finite number", prompt, platform::scanned());
    return false;
  }
  return true;
}

// A window whose two bounds are equal has no extent to stretch over the
// screen: the mapping would divide by zero. One whose extent overflows to
// infinity maps every point to the same edge, and nothing is drawn.
inline bool hasextent(const char* prompt, double upper, double lower) {
  double extent = upper - lower;
  if (extent != 0 && std::isfinite(extent)) return true;
  if (extent == 0)
    platform::errorf("%s\"%s\" equals the lower bound %g: the window has no extent", prompt,
                     platform::scanned(), lower);
  else
    platform::errorf(
        "%s\"%s\" is too far from the lower bound %g: the window's extent is not "
        "finite",
        prompt, platform::scanned(), lower);
  return false;
}

// The shortest text that reads back as the same double: 0.123, not
// 0.12299999999999999.
inline std::string shortest(double v) {
  char text[32];
  return {text, std::to_chars(text, text + sizeof text, v).ptr};
}

}  // namespace dialoguedetail

// Clears the console, writes the banner and asks for the six numbers. On
// bad input one line on standard error says which prompt and what was
// read, and ok stays false; nothing more is asked after it.
inline dialogueresult dialogue() {
  using namespace dialoguedetail;
  dialogueresult d;
  platform::clrscr();
  say("Inverse Mandelbrot-Iteration\n", d);
  say("zur Bestimmung der Julia-Mengen\n\n", d);
  say("komplexe Ebene:\n", d);
  say("z -> sqrt(z + c)\n\n", d);
  d.ok = ask("Realteil von c: ", &d.cx, d) && ask("Imagin\x84rteil von c: ", &d.cy, d) &&
         ask("x-Untergrenze: ", &d.xmin, d) && ask("x-Obergrenze: ", &d.xmax, d) &&
         hasextent("x-Obergrenze: ", d.xmax, d.xmin) && ask("y-Untergrenze: ", &d.ymin, d) &&
         ask("y-Obergrenze: ", &d.ymax, d) && hasextent("y-Obergrenze: ", d.ymax, d.ymin);
  return d;
}

// The answers as text that types back into the dialogue as the same
// numbers, the window in the order typed: "c = 0.123 - 0.745i; x -2 .. 2;
// y -2 .. 2".
inline std::string answertext(const dialogueresult& d) {
  using dialoguedetail::shortest;
  return "c = " + shortest(d.cx) + (std::signbit(d.cy) ? " - " : " + ") +
         shortest(std::fabs(d.cy)) + "i; x " + shortest(d.xmin) + " .. " + shortest(d.xmax) +
         "; y " + shortest(d.ymin) + " .. " + shortest(d.ymax);
}
