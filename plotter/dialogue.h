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

// A few words on a text that is not a number, where it looks like the
// rest of the number before it: the decimal comma of "0,123" ends the
// number 0 for the prompt before, and ",123" is what the next one reads.
// before: the prompt read before, or null; number: what it took, as typed;
// joined: the text follows that number with no white space between.
inline std::string hint(const char* text, const char* before, const std::string& number,
                        bool joined) {
  const char* point = "the decimal separator is a point";
  bool comma = text[0] == ',';
  if (before && joined) {
    std::string name(before, std::strlen(before) - 2);  // without its ": "
    std::string shown = number.size() > 40 ? number.substr(0, 40) + "..." : number;
    return " (" + name + " was read as " + shown +
           (comma ? "; " + std::string(point) : " just before it") + ")";
  }
  return comma ? " (" + std::string(point) + ")" : "";
}

// Writes prompt (code page 437) and reads one finite number into v.
// Reports what was read, on a line of its own, and returns false when
// there is no such number. before: the prompt asked before this one, or
// null for the first.
inline bool ask(const char* prompt, double* v, dialogueresult& d, const char* before = nullptr) {
  say(prompt, d);
  std::string number = platform::scanned();  // what the prompt before took
  int n = platform::scanf("%lf", v);
  if (n != 1 || !std::isfinite(*v)) platform::endline();
  if (n == EOF) {
    if (int error = platform::inputerror())
      platform::errorf("standard input: %s", std::strerror(error));
    else
      platform::errorf("%sthe input ended before a number", prompt);
    return false;
  }
  if (n != 1) {
    const char* text = platform::scanned();
    platform::errorf("%s\"%s\" is not a number%s", prompt, text,
                     hint(text, before, number, platform::scannedjoined()).c_str());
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
  platform::endline();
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
  const char* prompts[] = {"Realteil von c: ", "Imagin\x84rteil von c: ", "x-Untergrenze: ",
                           "x-Obergrenze: ",   "y-Untergrenze: ",         "y-Obergrenze: "};
  d.ok = ask(prompts[0], &d.cx, d) && ask(prompts[1], &d.cy, d, prompts[0]) &&
         ask(prompts[2], &d.xmin, d, prompts[1]) && ask(prompts[3], &d.xmax, d, prompts[2]) &&
         hasextent(prompts[3], d.xmax, d.xmin) && ask(prompts[4], &d.ymin, d, prompts[3]) &&
         ask(prompts[5], &d.ymax, d, prompts[4]) && hasextent(prompts[5], d.ymax, d.ymin);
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
