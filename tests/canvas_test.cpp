// The reduction of the screen onto samples: each sample the brightest of
// the screen pixels it covers, whichever rows came in and in what order.

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/canvas.h"

namespace {

using platform::detail::reduction;
using platform::detail::screen;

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

}  // namespace
