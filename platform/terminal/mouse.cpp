// The terminal's mouse: its reports made into what the pointer did.

#include "platform/terminal/mouse.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/config.h"

namespace platform::detail {
namespace {

// A report's button word and place, as the terminal sent them.
struct report {
  int b = 0;
  long x = 0, y = 0;
  bool released = false;  // SGR's m
  bool old = false;       // ESC [ M and three bytes
};

// Reads a number at text[i], and the separator after it into i.
bool number(const std::string& text, size_t& i, long& n) {
  auto [end, err] = std::from_chars(text.data() + i, text.data() + text.size(), n);
  if (err != std::errc() || end == text.data() + i) return false;
  i = static_cast<size_t>(end - text.data());
  return true;
}

bool parse(const std::string& text, report& r) {
  if (text.size() == 4 && text[0] == 'M') {
    r.old = true;
    r.b = static_cast<unsigned char>(text[1]) - 32;
    r.x = static_cast<unsigned char>(text[2]) - 32;
    r.y = static_cast<unsigned char>(text[3]) - 32;
    return r.x >= 1 && r.y >= 1;
  }
  if (text.size() < 7 || text[0] != '<') return false;
  size_t i = 1;
  long b = 0;
  if (!number(text, i, b) || text[i++] != ';' || !number(text, i, r.x) || text[i++] != ';' ||
      !number(text, i, r.y) || i != text.size() - 1 || b < 0 || b > 255)
    return false;
  r.b = static_cast<int>(b);
  r.released = text.back() == 'm';
  return true;
}

}  // namespace

bool readpointer(const std::string& text, const mouseplace& at, int& held, pointer& p,
                 double& slop) {
  report r;
  const canvasgeometry& g = at.geometry;
  if (!parse(text, r) || g.cols <= 0 || g.rows <= 0 || g.areawidth == 0 || g.areaheight == 0)
    return false;
  int low = r.b & 3;
  bool motion = r.b & 32, wheel = (r.b & 64) && !(r.b & 128), extra = r.b & 128;
  if (wheel) {
    if (r.released || low > 1) return false;  // no wheel lets go; left and right are no zoom
    p.what = pointer::wheel;
    p.button = low == 0 ? 1 : -1;
  } else if (motion) {
    p.what = pointer::motion;
  } else if (r.old && low == 3) {  // the old form's release, of whichever was held
    p.what = pointer::release;
    p.button = held;
  } else {
    p.button = extra ? 8 + low : low + 1;
    if (p.button > 8) return false;
    p.what = r.released ? pointer::release : pointer::press;
    if (p.what == pointer::press && p.button != 8) held = p.button;
  }

  // a cell's dots: real pixels, or the symbols' dots
  bool realpixels = g.mode != drawmode::symbols;
  double cellw = realpixels ? g.cellwidth : static_cast<double>(g.dotswide) / g.cols;
  double cellh = realpixels ? g.cellheight : static_cast<double>(g.dotshigh) / g.rows;
  bool pixels = at.pixels && g.cellwidth > 0 && g.cellheight > 0;
  double unitw = pixels ? cellw / g.cellwidth : cellw,
         unith = pixels ? cellh / g.cellheight : cellh;
  // the screen's pixels a dot
  double sx = static_cast<double>(at.screenwidth) / g.areawidth;
  double sy = static_cast<double>(at.screenheight) / g.areaheight;
  // the unit's centre, from the area's corner; a screen pixel's centre is
  // its coordinate, as putpixel counts
  p.x = ((static_cast<double>(r.x) - 0.5) * unitw - g.areax) * sx - 0.5;
  p.y = ((static_cast<double>(r.y) - 0.5) * unith - g.areay) * sy - 0.5;
  const double least = config::clickslop;
  slop = pixels ? least : std::max(least, 1.01 * std::hypot(unitw * sx, unith * sy));
  return true;
}

}  // namespace platform::detail
