// The terminal's canvas: its geometry among the cells.

#include "platform/terminal/canvas.h"

#include <algorithm>
#include <numeric>

#include "platform/config.h"

namespace platform::detail {

namespace {

// The dot grid of the symbols: braille has 2 x 4 dots a cell, ASCII is
// taken as two dots high.
int dotw(bool utf8) {
  return utf8 ? 2 : 1;
}
int doth(bool utf8) {
  return utf8 ? 4 : 2;
}

// Zero when the terminal reports no pixel size, which fitcanvas takes as a reason to fall back to
// symbols. The division rounds down, so the cells together never exceed the reported width.
int cellwidth(const termsize& size) {
  return size.xpixel > 0 ? size.xpixel / size.cols : 0;
}
int cellheight(const termsize& size) {
  return size.ypixel > 0 ? size.ypixel / size.rows : 0;
}

}  // namespace

// Sides are counted in pixels or dots, but the area of symbols in 8 x 8 pixels a cell, as
// fitcanvas sizes their pixel canvas. 80x24 cells in UTF-8 give sides of 160 and 96 and an area of
// 640 * 192 = 122880. The products are taken in 64 bits so that a huge size cannot wrap round and
// pass.
bool fits(drawmode mode, bool utf8, const termsize& size) {
  bool pixels = mode != drawmode::symbols && size.haspixels();
  uint64_t cols = static_cast<uint64_t>(size.cols), rows = static_cast<uint64_t>(size.rows);
  uint64_t sidew = pixels ? static_cast<uint64_t>(size.xpixel) : cols * dotw(utf8);
  uint64_t sideh = pixels ? static_cast<uint64_t>(size.ypixel) : rows * doth(utf8);
  uint64_t area = pixels ? sidew * sideh : cols * 8 * rows * 8;
  return sidew <= config::largestside && sideh <= config::largestside &&
         area <= config::largestcanvas;
}

area fitarea(uint32_t dotswide, uint32_t dotshigh, uint32_t width, uint32_t height) {
  uint64_t gw = dotswide, gh = dotshigh, w = width, h = height;
  uint64_t common = std::gcd(w, h), shapew = w / common, shapeh = h / common;
  uint64_t aw = 0, ah = 0;
  // A whole multiple of the reduced shape keeps the proportions exact, even if a larger area would
  // fit: 4:3 in 160 x 92 dots gives k = min(40, 30) = 30, so 120 x 90 at offset 20, 1.
  if (shapew <= gw && shapeh <= gh) {
    uint64_t k = std::min(gw / shapew, gh / shapeh);
    aw = k * shapew;
    ah = k * shapeh;
  } else if (w * gh <= h * gw) {
    ah = gh;
    aw = std::max<uint64_t>(1, w * gh / h);
  } else {
    aw = gw;
    ah = std::max<uint64_t>(1, h * gw / w);
  }
  return {static_cast<uint32_t>((gw - aw) / 2), static_cast<uint32_t>((gh - ah) / 2),
          static_cast<uint32_t>(aw), static_cast<uint32_t>(ah)};
}

void defaultmode(drawmode mode, bool utf8, const termsize& size, uint32_t& width,
                 uint32_t& height) {
  canvasgeometry g = fitcanvas(mode, utf8, size, 4, 3);
  width = g.areawidth;
  height = g.areaheight;
}

canvasgeometry fitcanvas(drawmode mode, bool utf8, const termsize& size, uint32_t width,
                         uint32_t height) {
  canvasgeometry g;
  g.cellwidth = cellwidth(size);
  g.cellheight = cellheight(size);
  bool cells = g.cellwidth > 0 && g.cellheight > 0;  // the terminal tells its cells' pixels
  g.mode = cells ? mode : drawmode::symbols;
  bool pixels = g.mode != drawmode::symbols, sixels = g.mode == drawmode::sixels;
  g.braille = !pixels && utf8;
  // every cell but the bottom row's, kept for the status and so that the
  // picture never scrolls
  g.cols = std::max(1, size.cols);
  g.rows = std::max(1, size.rows - 1);
  // Enough rows for one whole band, so that the rounding down below cannot leave a height of 0.
  if (sixels) g.rows = std::max(g.rows, (sixelband + g.cellheight - 1) / g.cellheight);
  g.pixelwidth = g.cols * (pixels ? g.cellwidth : 8);
  g.pixelheight = g.rows * (pixels ? g.cellheight : 8);
  if (sixels) g.pixelheight -= g.pixelheight % sixelband;
  if (pixels) {
    g.dotswide = static_cast<uint32_t>(g.pixelwidth);
    g.dotshigh = static_cast<uint32_t>(g.pixelheight);
  } else {
    g.dotswide = static_cast<uint32_t>(g.cols * dotw(utf8));
    g.dotshigh = static_cast<uint32_t>(g.rows * doth(utf8));
  }
  // ASCII's samples are chafa's pixels, 8 x 4 a dot, for its letters' shapes
  bool ascii = !pixels && !g.braille;
  g.dotwidth = ascii ? 8 : 1;
  g.dotheight = ascii ? 4 : 1;
  g.samplewidth = g.dotswide * g.dotwidth;
  g.sampleheight = g.dotshigh * g.dotheight;
  // A zero side would make fitarea divide by zero, hence at least 1. The area is in dots, not
  // samples, which differ for ASCII.
  area a = fitarea(g.dotswide, g.dotshigh, std::max(1u, width), std::max(1u, height));
  g.areax = a.x;
  g.areay = a.y;
  g.areawidth = a.width;
  g.areaheight = a.height;
  return g;
}

}  // namespace platform::detail
