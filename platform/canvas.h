// A canvas: the screen brought onto a grid of samples by one reduction,
// each sample the brightest of the screen pixels it covers; and the
// terminal's canvas, fitted into its cells.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/platform.h"
#include "platform/termcaps.h"

namespace platform::detail {

// --- the reduction ----------------------------------------------------------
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

 private:
  uint32_t screenwidth = 0, samplewidth = 0, sampleheight = 0;
  std::vector<uint32_t> colfrom, rowfrom;  // where each sample begins, and the end
  std::vector<uint32_t> firstrow;          // the first sample row that each screen row is in
  std::vector<uint8_t> samples;            // samplewidth x sampleheight colour indices
};

// --- the terminal's canvas --------------------------------------------------
// Where the picture goes on the terminal: the cells it covers, and chafa's
// canvas of pixels in them (a cell of symbols is 8 x 8 of those, a cell of
// real pixels the terminal's own). Braille samples are dots, 2 x 4 a cell;
// ASCII is taken as two dots high; in real pixels a sample is a pixel.
struct canvasgeometry {
  drawmode mode = drawmode::symbols;
  bool braille = false;                        // symbols drawn in braille dots, not ASCII
  int cols = 0, rows = 0;                      // cells
  int cellwidth = 0, cellheight = 0;           // pixels a cell, in real pixels
  int pixelwidth = 0, pixelheight = 0;         // chafa's canvas
  uint32_t samplewidth = 0, sampleheight = 0;  // the samples the picture is reduced to
};

// Sixels come in bands of six rows: chafa draws the whole bands that the
// cells hold, and would resample a picture of any other height.
constexpr int sixelband = 6;

// Whether a canvas for a terminal of size stays within the limits:
// largestside a side, in pixels or dots, and largestcanvas pixels, where
// a cell of symbols is 8 x 8 of them.
bool fits(drawmode mode, bool utf8, const termsize& size);

// The samples of the whole canvas for a terminal of size, which is the
// default mode: pixels one row short of the bottom (kept free so that the
// picture never scrolls) and in whole sixel bands, or the dot grid of the
// cells.
void wholecanvas(drawmode mode, bool utf8, const termsize& size, uint32_t& width, uint32_t& height);

// The canvas for a terminal of size now, a screen of width x height fitted
// into it with its proportions kept. A terminal that no longer tells its
// pixel size gets symbols, whatever mode was.
canvasgeometry fitcanvas(drawmode mode, bool utf8, const termsize& size, uint32_t width,
                         uint32_t height);

}  // namespace platform::detail
