// The reduction of the screen onto samples, and the terminal's canvas.

#include "platform/canvas.h"

#include <chafa.h>
#include <algorithm>

#include "platform/config.h"

namespace platform::detail {

// --- the reduction ----------------------------------------------------------

std::vector<uint32_t> reduction::evenly(uint32_t from, uint32_t to) {
  std::vector<uint32_t> v(static_cast<size_t>(to) + 1);
  for (uint32_t i = 0; i <= to; ++i)
    v[i] = static_cast<uint32_t>(static_cast<uint64_t>(i) * from / to);
  return v;
}

std::vector<uint32_t> reduction::blocks(uint32_t from, uint32_t factor) {
  uint32_t to = (from + factor - 1) / factor;
  std::vector<uint32_t> v(static_cast<size_t>(to) + 1);
  for (uint32_t i = 0; i <= to; ++i)
    v[i] = static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(i) * factor, from));
  return v;
}

void reduction::reset(uint32_t width, std::vector<uint32_t> cols, std::vector<uint32_t> rows) {
  screenwidth = width;
  colfrom = std::move(cols);
  rowfrom = std::move(rows);
  samplewidth = static_cast<uint32_t>(colfrom.size() - 1);
  sampleheight = static_cast<uint32_t>(rowfrom.size() - 1);
  // a sample row ends where the next begins, and covers one row at least
  uint32_t screenheight = rowfrom.back();
  firstrow.assign(screenheight, 0);
  for (uint32_t y = 0, sy = 0; y < screenheight; ++y) {
    while (sy + 1 < sampleheight && std::max(rowfrom[sy + 1], rowfrom[sy] + 1) <= y) ++sy;
    firstrow[y] = sy;
  }
  samples.assign(static_cast<size_t>(samplewidth) * sampleheight, 0);
}

bool reduction::take(const screen& s, uint32_t y) {
  bool changed = false;
  size_t base = static_cast<size_t>(y) * screenwidth;
  for (uint32_t sy = firstrow[y]; sy < sampleheight && rowfrom[sy] <= y; ++sy) {
    uint8_t* to = &samples[static_cast<size_t>(sy) * samplewidth];
    for (uint32_t sx = 0; sx < samplewidth; ++sx) {
      uint32_t x0 = colfrom[sx], x1 = std::max(colfrom[sx + 1], x0 + 1);
      uint8_t index = to[sx];
      for (uint32_t x = x0; x < x1; ++x) index = std::max(index, pixelat(s, base + x));
      if (index != to[sx]) {
        to[sx] = index;
        changed = true;
      }
    }
  }
  return changed;
}

// --- the terminal's canvas --------------------------------------------------
namespace {

// The dot grid of the symbols: braille has 2 x 4 dots a cell, ASCII is
// taken as two dots high.
int dotw(bool utf8) {
  return utf8 ? 2 : 1;
}
int doth(bool utf8) {
  return utf8 ? 4 : 2;
}

int cellwidth(const termsize& size) {
  return size.xpixel > 0 ? size.xpixel / size.cols : 0;
}
int cellheight(const termsize& size) {
  return size.ypixel > 0 ? size.ypixel / size.rows : 0;
}

}  // namespace

bool fits(drawmode mode, bool utf8, const termsize& size) {
  bool pixels = mode != drawmode::symbols && size.haspixels();
  uint64_t cols = static_cast<uint64_t>(size.cols), rows = static_cast<uint64_t>(size.rows);
  uint64_t sidew = pixels ? static_cast<uint64_t>(size.xpixel) : cols * dotw(utf8);
  uint64_t sideh = pixels ? static_cast<uint64_t>(size.ypixel) : rows * doth(utf8);
  uint64_t area = pixels ? sidew * sideh : cols * 8 * rows * 8;
  return sidew <= config::largestside && sideh <= config::largestside &&
         area <= config::largestcanvas;
}

void wholecanvas(drawmode mode, bool utf8, const termsize& size, uint32_t& width,
                 uint32_t& height) {
  int cellw = cellwidth(size), cellh = cellheight(size);
  if (mode != drawmode::symbols && cellw > 0 && cellh > 0) {
    width = static_cast<uint32_t>(size.cols * cellw);
    height = static_cast<uint32_t>(std::max(1, size.rows - 1) * cellh);
    if (mode == drawmode::sixels) height -= height % sixelband;
  } else {
    width = static_cast<uint32_t>(size.cols * dotw(utf8));
    height = static_cast<uint32_t>(size.rows * doth(utf8));
  }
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
  // the shape of a cell, width over height; half as wide as high where
  // the terminal does not say
  float ratio = cells ? static_cast<float>(g.cellwidth) / static_cast<float>(g.cellheight) : 0.5f;
  // pixels one row short of the bottom, so that the picture never scrolls
  gint cols = size.cols, rows = size.rows;
  if (pixels) rows = std::max(1, rows - 1);
  chafa_calc_canvas_geometry(static_cast<gint>(width), static_cast<gint>(height), &cols, &rows,
                             ratio, TRUE, FALSE);
  if (sixels) rows = std::max(rows, (sixelband + g.cellheight - 1) / g.cellheight);
  uint32_t wholew = 0, wholeh = 0;
  wholecanvas(g.mode, utf8, size, wholew, wholeh);
  if ((pixels || g.braille) && wholew == width && wholeh == height) {
    cols = size.cols;  // the mode is the whole canvas: one pixel (or dot) a pixel
    rows = pixels ? std::max(1, size.rows - 1) : size.rows;
  }
  g.cols = std::max(1, cols);
  g.rows = std::max(1, rows);
  // braille is sampled a dot at a time, the rest a pixel of chafa's canvas
  g.pixelwidth = g.cols * (pixels ? g.cellwidth : 8);
  g.pixelheight = g.rows * (pixels ? g.cellheight : 8);
  if (sixels) g.pixelheight -= g.pixelheight % sixelband;
  g.samplewidth = static_cast<uint32_t>(g.braille ? g.cols * dotw(utf8) : g.pixelwidth);
  g.sampleheight = static_cast<uint32_t>(g.braille ? g.rows * doth(utf8) : g.pixelheight);
  return g;
}

}  // namespace platform::detail
