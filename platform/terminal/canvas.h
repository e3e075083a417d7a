// The terminal's canvas: where the picture goes among the terminal's cells,
// for the terminal device and its frame encoders.
#pragma once

#include <cstdint>

#include "platform/terminal/termcaps.h"

namespace platform::detail {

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
