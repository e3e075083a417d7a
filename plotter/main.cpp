// juliaplot: draws the Julia set of w -> w^2 - c by random inverse
// iteration, point by point, until a key is pressed.

#include <cmath>
#include <cstdio>

#include "plotter/plotloop.h"
#include "platform/platform.h"

namespace {

// Ways a run ends, as its exit status.
enum ending : int {
  normalend = 0,
  badinput = 1,
  nographics = 2,
  degenerateend = 3,
  notsaved = 4,
};

// Writes prompt (code page 437) and reads one finite number into v.
// Reports what was read and returns false when there is no such number.
bool ask(const char* prompt, double* v) {
  platform::printf("%s", prompt);
  int n = platform::scanf("%lf", v);
  if (n == EOF) {
    platform::errorf("%sthe input ended before a number", prompt);
    return false;
  }
  if (n != 1) {
    platform::errorf("%s\"%s\" is not a number", prompt, platform::scanned());
    return false;
  }
  if (!std::isfinite(*v)) {
    platform::errorf("%s\"%s\" is not a finite number", prompt,
                     platform::scanned());
    return false;
  }
  return true;
}

// A window whose two bounds are equal has no extent to stretch over the
// screen: the mapping would divide by zero.
bool hasextent(const char* prompt, double extent, double lower) {
  if (extent != 0) return true;
  platform::errorf("%s\"%s\" equals the lower bound %g: the window has no extent",
                   prompt, platform::scanned(), lower);
  return false;
}

// Closes graphics and reports a picture that could not be saved.
bool closeandsave() {
  platform::closegraph();
  int result = platform::graphresult();
  if (result == platform::grOk) return true;
  platform::errorf("%s", platform::grapherrormsg(result));
  return false;
}

}  // namespace

int main() {
  double cx, cy, xmin, xmax, ymin, ymax;

  platform::clrscr();
  platform::printf("Inverse Mandelbrot-Iteration\n");
  platform::printf("zur Bestimmung der Julia-Mengen\n\n");
  platform::printf("komplexe Ebene:\n");
  platform::printf("z -> sqrt(z + c)\n\n");

  if (!ask("Realteil von c: ", &cx)) return badinput;
  if (!ask("Imagin\x84rteil von c: ", &cy)) return badinput;
  if (!ask("x-Untergrenze: ", &xmin)) return badinput;
  if (!ask("x-Obergrenze: ", &xmax)) return badinput;
  double dx = xmax - xmin;
  if (!hasextent("x-Obergrenze: ", dx, xmin)) return badinput;
  if (!ask("y-Untergrenze: ", &ymin)) return badinput;
  if (!ask("y-Obergrenze: ", &ymax)) return badinput;
  double dy = ymax - ymin;
  if (!hasextent("y-Obergrenze: ", dy, ymin)) return badinput;

  // at most 37 random sequences: the seed is the clock's seconds modulo 37
  int32_t now = platform::time(nullptr);
  platform::srand(static_cast<uint16_t>(now % 37));

  int16_t driver = 0, mode = 0;
  platform::initgraph(&driver, &mode, "");
  int result = platform::graphresult();
  if (result != platform::grOk) {
    platform::errorf("graphics: %s", platform::grapherrormsg(result));
    return nographics;
  }

  double x = 0, y = 0;  // the origin itself is never plotted
  view v{xmin, ymin, dx, dy, platform::getmaxx(), platform::getmaxy()};

  stepresult s = plotloop(x, y, cx, cy, v);
  if (s.degenerate) {
    bool saved = closeandsave();
    platform::printf("x: %2.4lf; y: %2.4lf\n", x, y);
    platform::printf("r: %2.4lf; r2: %2.4lf\n", s.r, s.r2);
    return saved ? degenerateend : notsaved;
  }

  platform::getch();  // the key that ended the loop
  return closeandsave() ? normalend : notsaved;
}
