// A frame on its way to the terminal, where it may be cut short, and the
// encoders that make one from a canvas: kitty's PNGs, sixels, and chafa's
// symbols.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/reduction.h"
#include "platform/terminal/canvas.h"
#include "platform/terminal/termcaps.h"

struct ChafaCanvas;

namespace platform::detail {

// --- a frame and its cuts ---------------------------------------------------
// The frame's picture, then a tail of whole sequences (the cursor home).
// The picture may be cut short only where no escape sequence or character
// is left open: at one of cuts, the last of which is where the picture
// ends, or at any byte from anycutfrom up to anycutto (inside sixel data);
// closing then ends what it had begun, unless the cut is at or past
// sealed, from where nothing is left open.
struct outframe {
  static constexpr size_t none = std::string::npos;
  std::string bytes;
  size_t written = 0;
  std::vector<size_t> cuts;  // ascending
  size_t anycutfrom = none, anycutto = none;
  size_t sealed = none;  // none: the last cut
  std::string closing;

  bool pending() const { return written < bytes.size(); }

  // Puts text, whole sequences, at the start of the tail: it is sent
  // however the picture is cut.
  void addtail(const std::string& text);

  // Ends the frame where it can end soonest from what is written, what it
  // had begun closed and its tail kept; past the picture's end, or in a
  // frame with no cuts, the rest is sent as it is.
  void cutshort();
};

// --- the encoders -----------------------------------------------------------
// Each frame is lead (the cursor home, the screen cleared first on a fresh
// canvas), the picture with its cuts, and the cursor home again.

// The samples in their area of the canvas of geometry, black around, as
// one PNG in kitty's graphics, sent in chunks of 4096 base64 bytes, each
// chunk an escape sequence of its own and a cut after it. Cut short before
// the last chunk has begun, the transfer is ended by an empty last chunk;
// once it has begun, it is sent whole.
outframe kittyframe(const std::string& lead, const reduction& samples,
                    const canvasgeometry& geometry);

// The kitty picture that the frames draw, deleted: a frame with no cuts.
outframe kittydelete();

// The status row: text in the bottom row of a terminal of size, from its
// first column and cut to one column less than the width, so that it never
// wraps or scrolls (what does not fit is cut from the end), the rest of the
// row cleared; grey on black where the terminal has colours, and in ASCII
// where the text is not UTF-8. Whole sequences, which leave the colours
// reset; empty where the terminal has no row to spare for it.
std::string statusrow(const std::string& text, const termsize& size, colours colour, bool utf8);

// The samples in their area of the canvas of geometry, black around, as
// one sixel picture of the canvas's whole bands, each colour of the
// palette that it has a register of its own (16 at most, as a VT340 has),
// so that every colour is exactly the palette's. The data may be cut
// anywhere and is closed by the string terminator.
outframe sixelframe(const std::string& lead, const reduction& samples,
                    const canvasgeometry& geometry);

// The samples drawn by chafa in symbols (braille or ASCII), for a canvas
// of geometry, in colour.
class chafapainter {
 public:
  chafapainter(const canvasgeometry& geometry, colours colour);
  ~chafapainter();
  chafapainter(const chafapainter&) = delete;
  chafapainter& operator=(const chafapainter&) = delete;

  // The frame of the samples as the terminal that info describes takes
  // it: cut at line ends, and closing its colours.
  outframe frame(const std::string& lead, const reduction& samples, ChafaTermInfo* info);

 private:
  void paintall(const reduction& samples);
  void paint(uint32_t x, uint32_t y, uint8_t index);

  canvasgeometry geometry;
  ChafaCanvas* canvas = nullptr;
  std::vector<uint8_t> rgba;  // chafa's canvas's pixels
};

}  // namespace platform::detail
