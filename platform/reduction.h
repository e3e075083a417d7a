// The reduction: the screen brought onto a grid of samples, each the
// brightest of the screen pixels it covers. For the window, which shrinks a
// screen larger than the display onto its texture, and for the terminal,
// which brings the screen onto its canvas.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/platform.h"

namespace platform::detail {

// Each sample holds the brightest colour index of the screen pixels it
// covers, so that a thin line survives any shrinking; pixels are only ever
// set, so that is the largest index that any of its rows has shown. A
// sample that covers no whole pixel (the picture enlarged) shows the one
// it falls on.
class reduction {
 public:
  // Where each of to samples begins on a side of from pixels, spread
  // evenly; one more entry for the end.
  static std::vector<uint32_t> evenly(uint32_t from, uint32_t to);
  // Blocks of factor pixels on a side of from, the last one cut short.
  static std::vector<uint32_t> blocks(uint32_t from, uint32_t factor);

  // Samples, all colour 0, for a screen of width pixels a row, at the
  // starts of cols and rows (from evenly or blocks).
  void reset(uint32_t screenwidth, std::vector<uint32_t> cols, std::vector<uint32_t> rows);
  // Takes screen row y into the samples that cover it; true when one of
  // them changed.
  bool take(const screen& s, uint32_t y);

  uint32_t width() const { return samplewidth; }
  uint32_t height() const { return sampleheight; }
  const uint8_t* row(uint32_t sy) const { return &samples[static_cast<size_t>(sy) * samplewidth]; }
  const std::vector<uint8_t>& all() const { return samples; }
  // Sets sample (sx, sy) to index, for what is drawn over the picture in a
  // copy of the samples; one off the grid is ignored.
  void mark(uint32_t sx, uint32_t sy, uint8_t index) {
    if (sx < samplewidth && sy < sampleheight)
      samples[static_cast<size_t>(sy) * samplewidth + sx] = index;
  }

 private:
  uint32_t screenwidth = 0, samplewidth = 0, sampleheight = 0;
  std::vector<uint32_t> colfrom, rowfrom;  // where each sample begins, and the end
  std::vector<uint32_t> firstrow;          // the first sample row that each screen row is in
  std::vector<uint8_t> samples;            // samplewidth x sampleheight colour indices
};

}  // namespace platform::detail
