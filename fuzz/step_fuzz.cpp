// Arbitrary doubles (NaN, infinities, subnormals, huge values) through the
// step and the mapping: no undefined behaviour, and no pixel ever set
// outside 0 < column < maxx, 0 < row < maxy.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "plotter/inversestep.h"
#include "plotter/plotpoint.h"

namespace {

// The one pixel set on a screen of (maxx + 1) x (maxy + 1), if any,
// must lie strictly inside it.
void checkinside(const view& v, std::vector<uint8_t>& pixels) {
  const platform::detail::screen& s = platform::detail::screenmemory;
  if (s.lit > 1) std::abort();
  for (size_t i = 0; i < pixels.size(); ++i) {
    if (!pixels[i]) continue;
    long l = static_cast<long>(i % s.width), m = static_cast<long>(i / s.width);
    if (l <= 0 || l >= v.maxx || m <= 0 || m >= v.maxy) std::abort();
    pixels[i] = 0;
  }
  platform::detail::screenmemory.lit = 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  double d[8] = {};
  uint8_t extra[4] = {};
  std::memcpy(d, data, std::min(size, sizeof d));
  if (size > sizeof d) std::memcpy(extra, data + sizeof d, std::min(size - sizeof d, sizeof extra));
  double x = d[0], y = d[1], cx = d[2], cy = d[3];
  const view v{d[4],
               d[5],
               d[6],
               d[7],
               static_cast<int16_t>(1 + extra[2] % 64),
               static_cast<int16_t>(1 + extra[3] % 64)};

  std::vector<uint8_t> pixels(static_cast<size_t>(v.maxx + 1) * (v.maxy + 1));
  std::vector<uint8_t> dirty(static_cast<size_t>(v.maxy + 1));
  platform::detail::screenmemory = {pixels.data(), dirty.data(), static_cast<uint32_t>(v.maxx + 1),
                                    static_cast<uint32_t>(v.maxy + 1), 0};
  platform::srand(static_cast<uint16_t>(extra[0] | extra[1] << 8));

  plotpoint(x, y, v);  // the raw doubles themselves
  checkinside(v, pixels);
  for (int i = 0; i < 64; ++i) {
    stepresult s = inversestep(x, y, cx, cy);
    if (s.degenerate) break;
    plotpoint(s.xn, s.yn, v);
    checkinside(v, pixels);
    x = s.xn;
    y = s.yn;
  }
  platform::detail::screenmemory = {};
  return 0;
}
