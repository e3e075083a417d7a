// The reduction of the screen onto samples: each sample the brightest of
// the screen pixels it covers, whichever rows came in and in what order;
// and where the picture goes on the terminal's canvas.

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/reduction.h"
#include "platform/terminal/canvas.h"

namespace {

using platform::detail::canvasgeometry;
using platform::detail::defaultmode;
using platform::detail::drawmode;
using platform::detail::fitcanvas;
using platform::detail::fits;
using platform::detail::reduction;
using platform::detail::screen;
using platform::detail::sixelband;
using platform::detail::termsize;

// The brightest pixel in the block of sample (sx, sy), counted directly:
// the pixels from each start up to the next, or the one it falls on.
uint8_t brightest(const std::vector<uint8_t>& pixels, uint32_t width,
                  const std::vector<uint32_t>& cols, const std::vector<uint32_t>& rows, uint32_t sx,
                  uint32_t sy) {
  uint8_t best = 0;
  for (uint32_t y = rows[sy]; y < std::max(rows[sy + 1], rows[sy] + 1); ++y)
    for (uint32_t x = cols[sx]; x < std::max(cols[sx + 1], cols[sx] + 1); ++x)
      best = std::max(best, pixels[static_cast<size_t>(y) * width + x]);
  return best;
}

TEST(reduction, EachSampleIsTheBrightestOfItsBlock) {
  const struct {
    const char* what;
    uint32_t width, height;
    bool blocks;  // whole blocks of factor pixels; else spread evenly onto samplew x sampleh
    uint32_t factor, samplew, sampleh;
  } rows[] = {
      {"shrunk evenly", 37, 23, false, 0, 10, 7},
      {"shrunk evenly to one sample", 9, 5, false, 0, 1, 1},
      {"enlarged evenly", 7, 5, false, 0, 20, 13},
      {"the same size", 11, 6, false, 0, 11, 6},
      {"shrunk one way, enlarged the other", 40, 3, false, 0, 9, 8},
      {"blocks of 3, the last cut short", 20, 10, true, 3, 0, 0},
      {"blocks of 4 that fit", 16, 8, true, 4, 0, 0},
      {"blocks larger than the screen", 5, 3, true, 8, 0, 0},
  };
  for (const auto& row : rows) {
    std::vector<uint8_t> pixels(static_cast<size_t>(row.width) * row.height), dirty(row.height);
    screen s{pixels.data(), dirty.data(), row.width, row.height, 0};
    std::vector<uint32_t> cols = row.blocks ? reduction::blocks(row.width, row.factor)
                                            : reduction::evenly(row.width, row.samplew);
    std::vector<uint32_t> rowstarts = row.blocks ? reduction::blocks(row.height, row.factor)
                                                 : reduction::evenly(row.height, row.sampleh);
    ASSERT_EQ(cols.back(), row.width) << row.what;
    ASSERT_EQ(rowstarts.back(), row.height) << row.what;
    reduction r;
    r.reset(row.width, cols, rowstarts);
    // pixels are lit a few at a time, brighter and darker, and only the
    // rows that changed are taken, as the presenter takes them
    uint32_t state = 7;
    for (int round = 0; round < 20; ++round) {
      std::vector<bool> changed(row.height);
      for (int k = 0; k < 5; ++k) {
        state = state * 1103515245u + 12345u;
        uint32_t x = (state >> 8) % row.width, y = (state >> 16) % row.height;
        uint8_t& p = pixels[static_cast<size_t>(y) * row.width + x];
        p = std::max<uint8_t>(p, static_cast<uint8_t>((state >> 24) % 16));
        changed[y] = true;
      }
      for (uint32_t y = row.height; y-- > 0;)
        if (changed[y]) r.take(s, y);
      std::string at = std::string(row.what) + ", round " + std::to_string(round);
      ASSERT_EQ(r.width(), cols.size() - 1) << at;
      ASSERT_EQ(r.height(), rowstarts.size() - 1) << at;
      for (uint32_t sy = 0; sy < r.height(); ++sy)
        for (uint32_t sx = 0; sx < r.width(); ++sx)
          ASSERT_EQ(r.row(sy)[sx], brightest(pixels, row.width, cols, rowstarts, sx, sy))
              << at << ", sample " << sx << "," << sy;
    }
  }
}

TEST(reduction, TellsWhetherASampleChanged) {
  std::vector<uint8_t> pixels(8 * 4), dirty(4);
  screen s{pixels.data(), dirty.data(), 8, 4, 0};
  reduction r;
  r.reset(8, reduction::blocks(8, 2), reduction::blocks(4, 2));
  EXPECT_FALSE(r.take(s, 0)) << "nothing lit";
  pixels[0] = 9;
  EXPECT_TRUE(r.take(s, 0)) << "a pixel lit";
  pixels[1] = 3;
  EXPECT_FALSE(r.take(s, 0)) << "a darker pixel in a block already brighter";
  pixels[8 + 1] = 12;
  EXPECT_TRUE(r.take(s, 1)) << "a brighter one in the same block, another row";
}

// The canvas of a terminal: every cell but the bottom row, in whole sixel
// bands; the picture in the default mode (0 x 0 below) the largest 4:3 area
// of its dots, centred, one pixel a dot; a mode that is given in the
// largest whole multiple of its shape, or, too fine for one, its
// proportions cut to whole dots.
TEST(canvas, PictureTakesTheLargestCentredAreaOfItsShape) {
  using dm = drawmode;
  const struct {
    drawmode mode;
    bool utf8;
    termsize size;
    uint32_t width, height;  // the mode; 0 x 0: the default
    std::string expected;    // as drawn: the canvas in dots, where the area begins, its size
  } rows[] = {
      // 20 x 40 pixels a cell
      {dm::kitty, true, {80, 24, 1600, 960}, 0, 0, "kitty 1600x920 at 188,1 1224x918"},
      // 12 x 28: a band of black at each side
      {dm::sixels, true, {80, 25, 960, 700}, 0, 0, "sixels 960x672 at 32,0 896x672"},
      // 19 rows a cell: 437 rows cut to whole bands
      {dm::sixels, true, {80, 24, 800, 456}, 0, 0, "sixels 800x432 at 112,0 576x432"},
      // braille in tmux, and in a wide strip
      {dm::symbols, true, {100, 30, 0, 0}, 0, 0, "braille 200x116 at 24,1 152x114"},
      {dm::symbols, true, {200, 20, 0, 0}, 0, 0, "braille 400x76 at 150,0 100x75"},
      // ASCII: two dots a cell high
      {dm::symbols, false, {100, 30, 0, 0}, 0, 0, "ASCII 100x58 at 12,0 76x57"},
      // kitty that tells no pixels: braille
      {dm::kitty, true, {100, 30, 0, 0}, 0, 0, "braille 200x116 at 24,1 152x114"},
      // a canvas that is exactly 4:3
      {dm::kitty, true, {4, 4, 40, 40}, 0, 0, "kitty 40x30 at 0,0 40x30"},
      // one row: none to spare for the status, four dots high
      {dm::symbols, true, {10, 1, 0, 0}, 0, 0, "braille 20x4 at 8,0 4x3"},
      // 640x480 given: where the default is
      {dm::symbols, true, {100, 30, 0, 0}, 640, 480, "braille 200x116 at 24,1 152x114"},
      // 600x24 given: 25:1, eight times
      {dm::symbols, true, {100, 30, 0, 0}, 600, 24, "braille 200x116 at 0,54 200x8"},
      // 601x401, too fine to fit once: its proportions cut to whole dots
      {dm::symbols, true, {100, 30, 0, 0}, 601, 401, "braille 200x116 at 13,0 173x116"},
      // 601x401 on a larger canvas: twice
      {dm::kitty, true, {80, 24, 1600, 960}, 601, 401, "kitty 1600x920 at 199,59 1202x802"},
      // 3840x2160: 16:9
      {dm::sixels, true, {80, 25, 960, 700}, 3840, 2160, "sixels 960x672 at 0,66 960x540"},
  };
  for (const auto& row : rows) {
    const std::string& what = row.expected;
    uint32_t width = row.width, height = row.height;
    if (width == 0) {
      defaultmode(row.mode, row.utf8, row.size, width, height);
      EXPECT_EQ(width * 3, height * 4) << what << ": the default is not 4:3";
    }
    canvasgeometry g = fitcanvas(row.mode, row.utf8, row.size, width, height);
    std::string drawn = g.mode == dm::kitty    ? "kitty"
                        : g.mode == dm::sixels ? "sixels"
                        : g.braille            ? "braille"
                                               : "ASCII";
    auto size = [](uint32_t w, uint32_t h) { return std::to_string(w) + "x" + std::to_string(h); };
    EXPECT_EQ(drawn + " " + size(g.dotswide, g.dotshigh) + " at " + std::to_string(g.areax) + "," +
                  std::to_string(g.areay) + " " + size(g.areawidth, g.areaheight),
              row.expected);
    if (row.width == 0) {
      EXPECT_EQ(g.areawidth, width) << what << ": the default is not one pixel a dot";
      EXPECT_EQ(g.areaheight, height) << what << ": the default is not one pixel a dot";
    }
    // the canvas is what the cells above the bottom row hold, and chafa's
    // canvas holds the samples
    int rows = std::max(1, row.size.rows - 1);
    EXPECT_EQ(g.cols, row.size.cols) << what;
    EXPECT_EQ(g.rows, rows) << what;
    if (g.mode == drawmode::sixels) {
      EXPECT_EQ(g.pixelheight % sixelband, 0) << what;
      EXPECT_GT(g.pixelheight + sixelband, rows * g.cellheight) << what << ": a band lost";
    }
    EXPECT_EQ(g.samplewidth, g.dotswide * g.dotwidth) << what;
    EXPECT_EQ(g.sampleheight, g.dotshigh * g.dotheight) << what;
    if (g.mode != drawmode::symbols || !g.braille) {
      EXPECT_EQ(g.samplewidth, static_cast<uint32_t>(g.pixelwidth)) << what;
      EXPECT_EQ(g.sampleheight, static_cast<uint32_t>(g.pixelheight)) << what;
    }
  }
}

// A terminal's canvas fits when each side stays within 16384 pixels (or
// dots) and the whole within 32 Mi pixels, a cell of symbols counted as 8 x
// 8 of them; symbols count the cells, whatever pixels the terminal tells.
TEST(canvas, FitsWithinTheLimitsOfASideAndOfTheWhole) {
  using dm = drawmode;
  const struct {
    termsize size;
    drawmode mode;
    bool utf8;
    bool fits;
  } rows[] = {
      {{80, 24, 1600, 960}, dm::kitty, true, true},
      {{80, 25, 960, 700}, dm::sixels, true, true},
      {{80, 24, 16384, 2048}, dm::kitty, true, true},  // 32 Mi exactly
      {{80, 24, 16384, 2049}, dm::kitty, true, false},
      {{80, 24, 16385, 100}, dm::sixels, true, false},
      {{80, 24, 100, 16385}, dm::kitty, true, false},
      {{80, 24, 0, 0}, dm::kitty, true, true},  // no pixels told: symbols
      {{80, 24, 20000, 20000}, dm::symbols, true, true},
      {{8192, 10, 0, 0}, dm::symbols, true, true},  // braille: 2 dots a cell wide
      {{8193, 10, 0, 0}, dm::symbols, true, false},
      {{1, 4096, 0, 0}, dm::symbols, true, true},  // and 4 high
      {{1, 4097, 0, 0}, dm::symbols, true, false},
      {{16384, 10, 0, 0}, dm::symbols, false, true},  // ASCII: 1 wide
      {{16385, 10, 0, 0}, dm::symbols, false, false},
      {{1, 8192, 0, 0}, dm::symbols, false, true},  // and 2 high
      {{1, 8193, 0, 0}, dm::symbols, false, false},
      {{2048, 256, 0, 0}, dm::symbols, true, true},  // 32 Mi of cells' pixels exactly
      {{2048, 257, 0, 0}, dm::symbols, true, false},
  };

  for (const auto& r : rows)
    EXPECT_EQ(fits(r.mode, r.utf8, r.size), r.fits)
        << static_cast<int>(r.mode) << (r.utf8 ? " UTF-8 " : " ASCII ") << r.size.cols << "x"
        << r.size.rows << " cells, " << r.size.xpixel << "x" << r.size.ypixel << " pixels";
}

}  // namespace
