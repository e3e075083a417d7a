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
// real pixels the terminal's own). The canvas is every cell but the bottom
// row, which holds the status. Its dots are what one pixel of the picture
// is shown as one to one: real pixels, or braille's 2 x 4 a cell, or two a
// cell high in ASCII; with cells about twice as high as wide, dots are
// about square. The picture fills an area of those dots, centred, the rest
// black. The samples are the picture's pixels on their way to the
// terminal: a dot each, or in ASCII 8 x 4 pixels of chafa's canvas, from
// which chafa picks the letters.
struct canvasgeometry {
  drawmode mode = drawmode::symbols;
  bool braille = false;                        // symbols drawn in braille dots, not ASCII
  int cols = 0, rows = 0;                      // cells
  int cellwidth = 0, cellheight = 0;           // pixels a cell, in real pixels
  int pixelwidth = 0, pixelheight = 0;         // chafa's canvas
  uint32_t dotswide = 0, dotshigh = 0;         // the canvas, in dots
  uint32_t samplewidth = 0, sampleheight = 0;  // the canvas, in samples
  uint32_t dotwidth = 1, dotheight = 1;        // samples a dot
  uint32_t areax = 0, areay = 0;               // where the picture's area begins, in dots
  uint32_t areawidth = 0, areaheight = 0;      // and its size
};

// Sixels come in bands of six rows: chafa draws the whole bands that the
// cells hold, and would resample a picture of any other height.
constexpr int sixelband = 6;

// Whether a canvas for a terminal of size stays within the limits:
// largestside a side, in pixels or dots, and largestcanvas pixels, where
// a cell of symbols is 8 x 8 of them.
bool fits(drawmode mode, bool utf8, const termsize& size);

// Where a picture of width x height goes among dotswide x dotshigh dots,
// centred, its proportions kept: the largest whole multiple of its shape
// in lowest terms (4 x 3 for 640x480) that fits, so that a 4:3 picture
// stays exactly 4:3; a shape too fine for even one (601x401 on a small
// terminal) takes the largest area of its proportions, cut to whole dots.
struct area {
  uint32_t x = 0, y = 0, width = 0, height = 0;
  bool operator==(const area&) const = default;
};
area fitarea(uint32_t dotswide, uint32_t dotshigh, uint32_t width, uint32_t height);

// The default mode for a terminal of size: the largest 4:3 area of the
// canvas's dots, so that each pixel of the picture is one dot.
void defaultmode(drawmode mode, bool utf8, const termsize& size, uint32_t& width, uint32_t& height);

// The canvas for a terminal of size now, a screen of width x height fitted
// into it by fitarea. A terminal that no longer tells its pixel size gets
// symbols, whatever mode was.
canvasgeometry fitcanvas(drawmode mode, bool utf8, const termsize& size, uint32_t width,
                         uint32_t height);

}  // namespace platform::detail
