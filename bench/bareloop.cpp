// The bare loop: the step and the mapping into a 640 x 480 screen in
// memory, PASSES times, with no device and no key polling. The yardstick
// that bench/speed holds the shipped program against, built with the
// same flags. Usage: bareloop PASSES

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/platform.h"
#include "plotter/inversestep.h"
#include "plotter/plotpoint.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bareloop PASSES\n");
    return 2;
  }
  long passes = std::strtol(argv[1], nullptr, 10);
  std::vector<uint8_t> pixels(640 * 480), dirty(480);
  platform::detail::screenmemory = {pixels.data(), dirty.data(), 640, 480, 0};
  const view v{-2, -2, 4, 4, 639, 479};
  platform::srand(0);
  double x = 0, y = 0;
  for (long i = 0; i < passes; ++i) {
    stepresult s = inversestep(x, y, 0.123, -0.745);
    if (s.degenerate) break;
    plotpoint(s.xn, s.yn, v);
    x = s.xn;
    y = s.yn;
  }
  std::printf("%llu pixels\n", static_cast<unsigned long long>(platform::detail::screenmemory.lit));
  return 0;
}
