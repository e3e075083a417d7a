// What the controlling terminal can do: its size, whether it draws real
// pixels (kitty graphics, sixels) or symbols, its colours and character
// set, as the terminal answers and as chafa's database knows it by name.
#pragma once

#include <memory>
#include <string>

struct ChafaTermInfo;

namespace platform::detail {

// The terminal's size in cells and, where it tells them, in pixels.
struct termsize {
  int cols = 0, rows = 0, xpixel = 0, ypixel = 0;
  bool operator==(const termsize&) const = default;
  bool haspixels() const { return xpixel > 0 && ypixel > 0; }
};

// The size of the terminal on fd; 80x24 cells when it tells none.
termsize measure(int fd);

// How the picture is drawn: real pixels as kitty's PNGs or as chafa's
// sixels, or chafa's symbols (braille dots, or ASCII).
enum class drawmode { kitty, sixels, symbols };

// The colours the terminal's text takes, the richest first.
enum class colours { truecolour, indexed256, indexed16, indexed8, none };

struct dropterminfo {
  void operator()(ChafaTermInfo* info) const;
};

struct termcaps {
  std::unique_ptr<ChafaTermInfo, dropterminfo> info;  // chafa's: the sequences it has
  drawmode mode = drawmode::symbols;
  colours colour = colours::none;
  bool utf8 = true;  // the text is UTF-8: symbols are braille, not ASCII
  // The mouse: reported in the terminal's pixels (SGR-pixels), not in
  // cells; and its alternate scroll as it answered (1 on, 0 off or
  // missing, -1 no answer)
  bool mousepixels = false;
  int altscroll = -1;
};

// What the terminal on fd can do: its pixel graphics as it answers kitty's
// graphics query and the device attributes query (or, when it does not
// answer, as chafa knows its name from environment), its colours, the
// locale's character set, and its mouse's modes as it answers their
// questions (DECRQM). A terminal that tells no pixel size is drawn in
// symbols whatever it has, and is not asked.
termcaps askterminal(int fd, const termsize& size, char** environment);

// What the terminal that environment names can do, where its answers on
// kitty graphics and on sixels were kitty and sixels (1: it has them, 0:
// it has none, -1: no answer) and pixels whether it tells its pixel size;
// utf8 as the locale says.
termcaps knownterminal(char** environment, int kitty, int sixels, bool pixels);

// What clears the screen to colour 0, so that the cells the picture does
// not cover are background too.
std::string clearing(colours colour);

}  // namespace platform::detail
