// The reduction of the screen onto samples.

#include "platform/reduction.h"

#include <algorithm>

namespace platform::detail {

// Multiplies in 64 bits before dividing, so the last entry is exactly from: 3 pixels onto 2
// samples give 0, 1, 3. to must not be zero.
std::vector<uint32_t> reduction::evenly(uint32_t from, uint32_t to) {
  std::vector<uint32_t> v(static_cast<size_t>(to) + 1);
  for (uint32_t i = 0; i <= to; ++i)
    v[i] = static_cast<uint32_t>(static_cast<uint64_t>(i) * from / to);
  return v;
}

// Rounds the count up: 10 pixels in blocks of 4 give 0, 4, 8, 10. factor must not be zero.
std::vector<uint32_t> reduction::blocks(uint32_t from, uint32_t factor) {
  uint32_t to = (from + factor - 1) / factor;
  std::vector<uint32_t> v(static_cast<size_t>(to) + 1);
  for (uint32_t i = 0; i <= to; ++i)
    v[i] = static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(i) * factor, from));
  return v;
}

// Each list needs two entries or more, as its last is the end and not a sample.
void reduction::reset(uint32_t width, std::vector<uint32_t> cols, std::vector<uint32_t> rows) {
  screenwidth = width;
  colfrom = std::move(cols);
  rowfrom = std::move(rows);
  samplewidth = static_cast<uint32_t>(colfrom.size() - 1);
  sampleheight = static_cast<uint32_t>(rowfrom.size() - 1);
  // a sample row ends where the next begins, and covers one row at least
  uint32_t screenheight = rowfrom.back();
  firstrow.assign(screenheight, 0);
  // Two rows enlarged to four start at 0, 0, 1, 1, 2, which gives first rows 0 and 2.
  for (uint32_t y = 0, sy = 0; y < screenheight; ++y) {
    while (sy + 1 < sampleheight && std::max(rowfrom[sy + 1], rowfrom[sy] + 1) <= y) ++sy;
    firstrow[y] = sy;
  }
  samples.assign(static_cast<size_t>(samplewidth) * sampleheight, 0);
}

bool reduction::take(const screen& s, uint32_t y) {
  bool changed = false;
  size_t base = static_cast<size_t>(y) * screenwidth;
  // With those starts, screen row 0 fills sample rows 0 and 1.
  for (uint32_t sy = firstrow[y]; sy < sampleheight && rowfrom[sy] <= y; ++sy) {
    uint8_t* to = &samples[static_cast<size_t>(sy) * samplewidth];
    for (uint32_t sx = 0; sx < samplewidth; ++sx) {
      uint32_t x0 = colfrom[sx], x1 = std::max(colfrom[sx + 1], x0 + 1);
      // Starting from the value held merges this row with those taken before, so taking never
      // lowers a sample.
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

}  // namespace platform::detail
