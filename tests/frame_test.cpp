// Cutting a frame short: what the terminal gets in the end, byte for byte,
// wherever the writing stood; and the frames the encoders make, cut at
// every byte.

#include <gtest/gtest.h>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/config.h"
#include "platform/terminal/frame.h"
#include "platform/terminal/framewriter.h"
#include "sequences.h"

namespace {

using platform::detail::canvasgeometry;
using platform::detail::chafapainter;
using platform::detail::colours;
using platform::detail::drawmode;
using platform::detail::fitcanvas;
using platform::detail::framepace;
using platform::detail::kittyframe;
using platform::detail::knownterminal;
using platform::detail::outframe;
using platform::detail::reduction;
using platform::detail::screen;
using platform::detail::sixelframe;
using platform::detail::statusrow;
using platform::detail::termcaps;
using platform::detail::termsize;

// The frames as the terminal device makes them: the cursor home, the
// picture with its cuts, the cursor home again.
const std::string home = "\033[H";
const std::string chunk1 = "\033_Ga=T,f=100,i=1,q=2,m=1;AAAA\033\\", chunk2 = "\033_Gm=0;BB\033\\";
const std::string kittyclose = "\033_Gm=0;\033\\";

outframe kitty() {
  outframe f;
  f.bytes = home + chunk1;
  f.cuts.push_back(f.bytes.size());
  f.bytes += chunk2;
  f.cuts.push_back(f.bytes.size());
  f.bytes += home;
  f.closing = kittyclose;
  return f;
}

const std::string sixelbegin = "\033P0;1;0q\"1;1;4;6", sixeldata = "#1!4~-", st = "\033\\";

outframe sixel() {
  outframe f;
  f.bytes = home + sixelbegin + sixeldata + st;
  f.anycutfrom = home.size() + sixelbegin.find('q') + 1;
  f.anycutto = f.bytes.size() - st.size();
  f.cuts.push_back(f.bytes.size());
  f.sealed = f.bytes.size();
  f.cuts.push_back(f.bytes.size());
  f.bytes += home;
  f.closing = st;
  return f;
}

outframe braille() {
  outframe f;
  f.bytes = home + "\033[34m\xE2\xA3\x80\n";
  f.cuts.push_back(f.bytes.size());
  f.bytes += "\xE2\xA3\x80\033[0m";
  f.cuts.push_back(f.bytes.size());
  f.bytes += home;
  f.closing = "\033[0m";
  return f;
}

TEST(frame, CutFrameEndsWhatItBeganAndKeepsItsCursorHome) {
  const size_t kittyend = home.size() + chunk1.size() + chunk2.size();
  const size_t sixelend = home.size() + sixelbegin.size() + sixeldata.size();
  const struct {
    outframe (*make)();
    size_t written;
    std::string expected;
    const char* what;
  } rows[] = {
      {kitty, 0, home + chunk1 + kittyclose + home, "kitty, nothing written: the first chunk"},
      {kitty, home.size() + 5, home + chunk1 + kittyclose + home, "kitty, inside the first chunk"},
      {kitty, home.size() + chunk1.size(), home + chunk1 + kittyclose + home,
       "kitty, at the cut between chunks"},
      {kitty, kittyend - 2, home + chunk1 + chunk2 + home, "kitty, inside the last chunk"},
      {kitty, kittyend, home + chunk1 + chunk2 + home, "kitty, at its last cut: nothing stray"},
      {kitty, kittyend + 1, home + chunk1 + chunk2 + home, "kitty, inside the cursor home"},
      {sixel, home.size() + sixelbegin.size() + 2, home + sixelbegin + "#1" + st + home,
       "sixel, inside the data"},
      {sixel, home.size() + 3, home + sixelbegin + sixeldata + st + home,
       "sixel, inside its introducer"},
      {sixel, sixelend, home + sixelbegin + sixeldata + st + home, "sixel, at its terminator"},
      {sixel, sixelend + 1, home + sixelbegin + sixeldata + st + home,
       "sixel, inside its terminator"},
      {sixel, sixelend + 2, home + sixelbegin + sixeldata + st + home,
       "sixel, at its last cut: nothing stray"},
      {braille, home.size() + 2, home + "\033[34m\xE2\xA3\x80\n\033[0m" + home,
       "braille, inside the first line"},
      {braille, braille().cuts.back(), braille().bytes, "braille, at its last cut"},
  };
  for (const auto& row : rows) {
    outframe f = row.make();
    f.written = row.written;
    std::string before = f.bytes.substr(0, row.written);
    f.cutshort();
    EXPECT_EQ(f.bytes, row.expected) << row.what;
    EXPECT_EQ(f.bytes.substr(0, row.written), before) << row.what << ": what was sent changed";
    EXPECT_TRUE(f.cuts.empty()) << row.what;
  }
}

TEST(frame, FrameWithNoCutsIsSentWhole) {
  outframe f;
  f.bytes = "\033_Ga=d,d=i,i=31415,p=1,q=2;\033\\";
  f.closing = kittyclose;
  f.cutshort();
  EXPECT_EQ(f.bytes, "\033_Ga=d,d=i,i=31415,p=1,q=2;\033\\");
}

// Why bytes, a frame as the terminal gets it, is not whole, or empty when
// it is: every escape sequence complete, every string (kitty's ESC _ G, a
// sixel's ESC P) ended by its terminator and no terminator alone, a kitty
// transfer ended by its last chunk, every UTF-8 character whole, colours
// reset after symbols, and the cursor home at the end.
std::string unwhole(const std::string& b, drawmode mode) {
  const std::string home = "\033[H";
  if (b.size() < home.size() || b.compare(b.size() - home.size(), home.size(), home) != 0)
    return "no cursor home at the end";
  bool transfer = false;
  std::string lastsgr;
  for (size_t i = 0; i < b.size(); ++i) {
    auto c = static_cast<unsigned char>(b[i]);
    std::string at = " at byte " + std::to_string(i);
    if (c >= 0x80) {
      size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
      if (n == 0 || i + n > b.size()) return "a broken UTF-8 character" + at;
      for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(b[i + k]) & 0xC0) != 0x80)
          return "a broken UTF-8 character" + at;
      i += n - 1;
      continue;
    }
    if (c != 0x1B) continue;
    if (i + 1 >= b.size()) return "an escape at the end";
    char kind = b[i + 1];
    if (kind == '\\') return "a terminator that ends nothing" + at;
    if (kind == '[') {
      size_t end = i + 2;
      while (end < b.size() && (b[end] < 0x40 || b[end] > 0x7E)) ++end;
      if (end >= b.size()) return "a control sequence never ends" + at;
      if (b[end] == 'm') lastsgr = b.substr(i, end + 1 - i);
      i = end;
      continue;
    }
    if (kind != '_' && kind != 'P') return "an unknown escape" + at;
    bool inside = false;
    size_t end = sequences::stringend(b, i, inside);
    if (end == std::string::npos) return "a string never ends" + at;
    if (inside) return "an escape inside a string" + at;
    if (kind == '_') {
      std::string keys = sequences::kittykeys(b, i, end);
      bool continuation = keys.find(",a=") == std::string::npos;
      if (continuation != transfer) return "a kitty chunk out of its transfer" + at;
      transfer = keys.find(",m=1,") != std::string::npos;
    }
    i = end + 1;
  }
  if (transfer) return "a kitty transfer never ends";
  if (mode == drawmode::symbols && !lastsgr.empty() && lastsgr != "\033[0m")
    return "colours left set: " + lastsgr.substr(1);
  return {};
}

// A screen of width x height with a scatter of lit pixels in every colour,
// which compresses badly.
struct testscreen {
  std::vector<uint8_t> pixels, dirty;
  screen s;
  testscreen(uint32_t width, uint32_t height)
      : pixels(static_cast<size_t>(width) * height), dirty(height) {
    uint32_t state = 12345;
    for (uint8_t& p : pixels) {
      state = state * 1103515245u + 12345u;
      p = (state >> 16) % 3 == 0 ? static_cast<uint8_t>((state >> 20) % 15 + 1) : 0;
    }
    s = screen{pixels.data(), dirty.data(), width, height, 0};
  }
};

// The frame that the terminal device makes of a screen for a terminal of
// size, named by term, that says it has sixels (or not), with utf8 text.
outframe encoded(const char* term, int sixels, const termsize& size, bool utf8,
                 const testscreen& screen, drawmode& mode) {
  std::string name = std::string("TERM=") + term;
  char* environment[] = {name.data(), nullptr};
  termcaps caps = knownterminal(environment, -1, sixels, size.haspixels());
  caps.utf8 = utf8;
  canvasgeometry g = fitcanvas(caps.mode, caps.utf8, size, screen.s.width, screen.s.height);
  mode = g.mode;
  reduction samples;
  samples.reset(screen.s.width, reduction::evenly(screen.s.width, g.areawidth * g.dotwidth),
                reduction::evenly(screen.s.height, g.areaheight * g.dotheight));
  for (uint32_t y = 0; y < screen.s.height; ++y) samples.take(screen.s, y);
  const std::string lead = "\033[0m\033[2J\033[H";
  outframe frame;
  if (g.mode == drawmode::kitty) {
    frame = kittyframe(lead, samples, g);
  } else if (g.mode == drawmode::sixels) {
    frame = sixelframe(lead, samples, g);
  } else {
    chafapainter painter(g, caps.colour);
    frame = painter.frame(lead, samples, caps.info.get());
  }
  frame.addtail(statusrow("juliaplot - 1,234 passes, 56 pixels", size, caps.colour, utf8));
  return frame;
}

// The terminal's own answers on its pixels win over what its name says;
// Frames to the terminal come about every terminalframe, slower when a
// frame is large (no more than terminalbytes a second on average) or
// costly to make (no more than half the presenter's time).
TEST(framewriter, PacesFramesByWhatTheyCost) {
  using platform::config::ms;
  using platform::config::terminalbytes;
  using platform::config::terminalframe;
  const uint64_t second = 1000 * ms;
  const struct {
    const char* what;
    size_t bytes;
    uint64_t made;
    uint64_t after;  // the next frame's time, from this one's
  } rows[] = {
      {"an empty frame", 0, 0, terminalframe},
      {"a small frame", 1000, 2 * ms, terminalframe},
      {"a frame of a twentieth of a second's bytes", terminalbytes / 20, 0,
       std::max(terminalframe, second / 20)},
      {"a second's bytes", terminalbytes, 0, second},
      {"three seconds' bytes, made fast", 3 * terminalbytes, terminalframe, 3 * second},
      {"a frame that took a while to make", 1000, 400 * ms, 800 * ms},
      {"costly both ways: the larger", terminalbytes / 2, second, 2 * second},
  };
  for (uint64_t now : {uint64_t{0}, uint64_t{123456789}, uint64_t{1} << 62}) {
    for (const auto& r : rows)
      EXPECT_EQ(framepace(r.bytes, now, r.made), now + r.after) << r.what << " at " << now;
  }
}

// only a terminal that does not answer is known by its name.
TEST(termcaps, TheTerminalsAnswerWinsOverItsName) {
  const struct {
    const char* term;
    int kitty, sixels;  // 1: answered yes, 0: answered no, -1: no answer
    drawmode expected;
  } rows[] = {
      {"xterm-kitty", -1, -1, drawmode::kitty},    // silent: by its name
      {"xterm-kitty", 1, 0, drawmode::kitty},      // kitty itself
      {"xterm-kitty", 0, 0, drawmode::symbols},    // named kitty, plain xterm
      {"xterm-kitty", 0, 1, drawmode::sixels},     // named kitty, xterm as a VT340
      {"xterm-256color", 1, 0, drawmode::kitty},   // kitty graphics under another name
      {"xterm-256color", 0, 1, drawmode::sixels},  // xterm as a VT340
      {"xterm-256color", -1, -1, drawmode::symbols},
      {"foot", 0, 1, drawmode::sixels},
      {"foot", 0, 0, drawmode::symbols},  // its sixels switched off
      {"foot", -1, -1, drawmode::sixels},
  };
  for (const auto& row : rows) {
    std::string name = std::string("TERM=") + row.term;
    char* environment[] = {name.data(), nullptr};
    EXPECT_EQ(knownterminal(environment, row.kitty, row.sixels, true).mode, row.expected)
        << row.term << " kitty " << row.kitty << " sixels " << row.sixels;
    // a terminal that tells no pixel size gets symbols whatever it said
    EXPECT_EQ(knownterminal(environment, row.kitty, row.sixels, false).mode, drawmode::symbols)
        << row.term;
  }
}

TEST(frame, EveryCutLeavesAClosedSequence) {
  const struct {
    const char* what;
    const char* term;
    int sixels;
    termsize size;
    bool utf8;
    drawmode expected;
    size_t cuts;  // at least, the picture's end among them
  } rows[] = {
      {"kitty, three chunks", "xterm-kitty", -1, {20, 11, 200, 220}, true, drawmode::kitty, 3},
      {"sixels", "xterm-256color", 1, {12, 5, 120, 100}, true, drawmode::sixels, 1},
      {"braille", "xterm-256color", 0, {12, 5, 0, 0}, true, drawmode::symbols, 4},
      {"ASCII", "xterm-256color", 0, {12, 5, 0, 0}, false, drawmode::symbols, 4},
      {"braille in 16 colours", "linux", 0, {12, 5, 0, 0}, true, drawmode::symbols, 4},
  };
  testscreen screen(200, 200);
  for (const auto& row : rows) {
    drawmode mode;
    const outframe whole = encoded(row.term, row.sixels, row.size, row.utf8, screen, mode);
    ASSERT_EQ(mode, row.expected) << row.what;
    ASSERT_GE(whole.cuts.size(), row.cuts) << row.what;
    ASSERT_EQ(unwhole(whole.bytes, mode), "") << row.what << ": the whole frame";
    const size_t end = whole.cuts.back();
    for (size_t written = 0; written <= whole.bytes.size(); ++written) {
      outframe f = whole;
      f.written = written;
      f.cutshort();
      std::string at = std::string(row.what) + ", cut at byte " + std::to_string(written);
      ASSERT_EQ(f.bytes.compare(0, written, whole.bytes, 0, written), 0) << at << ": sent changed";
      ASSERT_EQ(unwhole(f.bytes, mode), "") << at;
      // past the picture's last cut nothing is left open: nothing stray
      if (written >= end) {
        ASSERT_EQ(f.bytes, whole.bytes) << at;
      }
      ASSERT_LE(f.bytes.size(), whole.bytes.size() + whole.closing.size()) << at;
    }
  }
}

// The status row: on the bottom row, at most one column less than the
// width, so that the terminal never wraps or scrolls it; cut from the end.
TEST(frame, StatusRowNeverReachesTheLastColumn) {
  const std::string grey = "\033[38;5;248;48;5;16m", end = "\033[K\033[0m";
  const struct {
    const char* what;
    std::string text;
    termsize size;
    colours colour;
    bool utf8;
    std::string expected;
  } rows[] = {
      {"fits",
       "juliaplot - 12 passes, 3 pixels",
       {80, 24, 0, 0},
       colours::indexed256,
       true,
       "\033[24;1H\033[0m" + grey + "juliaplot - 12 passes, 3 pixels" + end},
      {"one column short of the width",
       "juliaplot - 12 passes",
       {13, 5, 0, 0},
       colours::indexed256,
       true,
       "\033[5;1H\033[0m" + grey + "juliaplot - " + end},
      {"exactly one column short",
       "abcd",
       {5, 2, 0, 0},
       colours::indexed256,
       true,
       "\033[2;1H\033[0m" + grey + "abcd" + end},
      {"truecolour",
       "a",
       {80, 24, 0, 0},
       colours::truecolour,
       true,
       "\033[24;1H\033[0m\033[38;2;170;170;170;48;2;0;0;0ma" + end},
      {"16 colours",
       "a",
       {80, 24, 0, 0},
       colours::indexed16,
       true,
       "\033[24;1H\033[0m\033[37;40ma" + end},
      {"no colours: the terminal's own",
       "a",
       {80, 24, 0, 0},
       colours::none,
       true,
       "\033[24;1H\033[0ma" + end},
      {"UTF-8 counts characters, not bytes",
       "\xC3\xA4\xC3\xB6\xC3\xBC!",
       {4, 3, 0, 0},
       colours::none,
       true,
       "\033[3;1H\033[0m\xC3\xA4\xC3\xB6\xC3\xBC" + end},
      {"not UTF-8: question marks",
       "\xC3\xA4"
       "b",
       {80, 3, 0, 0},
       colours::none,
       false,
       "\033[3;1H\033[0m?b" + end},
      {"a broken character and a control character",
       "\xC3z\x1B[2J\x80",
       {80, 3, 0, 0},
       colours::none,
       true,
       "\033[3;1H\033[0m?z [2J?" + end},
      {"one row: none to spare", "abc", {80, 1, 0, 0}, colours::indexed256, true, ""},
      {"one column: no room", "abc", {1, 24, 0, 0}, colours::indexed256, true, ""},
  };
  for (const auto& row : rows)
    EXPECT_EQ(statusrow(row.text, row.size, row.colour, row.utf8), row.expected) << row.what;
}

// A sixel picture read back: its registers' colours in percent and its
// pixels' registers, from the raster attributes' size; an empty picture
// when it is not one.
struct sixelpicture {
  uint32_t width = 0, height = 0;
  std::vector<int> pixels;            // -1: no sixel set there
  std::map<int, std::string> colour;  // register: "r;g;b" in percent
};

sixelpicture readsixels(const std::string& b) {
  sixelpicture pic;
  size_t i = b.find("\033P");
  if (i == std::string::npos || (i = b.find('q', i)) == std::string::npos) return {};
  size_t end = b.find("\033\\", i);
  if (end == std::string::npos) return {};
  auto number = [&](size_t& at) {
    int n = 0;
    while (at < end && b[at] >= '0' && b[at] <= '9') n = n * 10 + (b[at++] - '0');
    return n;
  };
  uint32_t x = 0, y = 0;
  int reg = 0;
  for (++i; i < end;) {
    char c = b[i++];
    if (c == '"') {
      number(i), ++i, number(i), ++i;
      pic.width = static_cast<uint32_t>(number(i));
      ++i;
      pic.height = static_cast<uint32_t>(number(i));
      pic.pixels.assign(static_cast<size_t>(pic.width) * pic.height, -1);
    } else if (c == '#') {
      reg = number(i);
      if (i < end && b[i] == ';') {
        std::string rgb = b.substr(i + 3, b.find_first_of("#$-!?", i + 3) - (i + 3));
        size_t more = i + 3 + rgb.size();
        pic.colour[reg] = rgb;
        i = more;
      }
    } else if (c == '$') {
      x = 0;
    } else if (c == '-') {
      x = 0;
      y += 6;
    } else {
      int n = 1;
      if (c == '!') {
        n = number(i);
        c = b[i++];
      }
      for (; n > 0; --n, ++x)
        for (uint32_t r = 0; r < 6; ++r)
          if ((c - '?') >> r & 1 && x < pic.width && y + r < pic.height)
            pic.pixels[static_cast<size_t>(y + r) * pic.width + x] = reg;
    }
  }
  return pic;
}

TEST(frame, SixelsShowEveryPixelInThePalettesOwnColours) {
  const struct {
    const char* what;
    termsize size;
    uint32_t width, height;
    int lit;  // every lit-th pixel, in the colours in turn; 0: one pixel
  } rows[] = {
      {"one pixel of blue in a large black canvas", {30, 7, 300, 140}, 160, 120, 0},
      {"every colour, the area off the canvas's corner", {12, 5, 120, 100}, 60, 45, 1},
      {"a scatter, in a canvas of one band", {4, 2, 40, 12}, 8, 6, 7},
  };
  for (const auto& row : rows) {
    std::vector<uint8_t> pixels(static_cast<size_t>(row.width) * row.height), dirty(row.height);
    if (row.lit == 0)
      pixels[pixels.size() / 2 + row.width / 3] = 1;
    else
      for (size_t i = 0; i < pixels.size(); i += static_cast<size_t>(row.lit))
        pixels[i] = static_cast<uint8_t>(i / static_cast<size_t>(row.lit) % 16);
    screen s{pixels.data(), dirty.data(), row.width, row.height, 0};
    canvasgeometry g = fitcanvas(drawmode::sixels, true, row.size, row.width, row.height);
    ASSERT_EQ(g.mode, drawmode::sixels) << row.what;
    reduction samples;
    samples.reset(row.width, reduction::evenly(row.width, g.areawidth),
                  reduction::evenly(row.height, g.areaheight));
    for (uint32_t y = 0; y < row.height; ++y) samples.take(s, y);
    sixelpicture pic = readsixels(sixelframe("\033[H", samples, g).bytes);
    ASSERT_EQ(pic.width, static_cast<uint32_t>(g.pixelwidth)) << row.what;
    ASSERT_EQ(pic.height, static_cast<uint32_t>(g.pixelheight)) << row.what;
    std::set<int> colours{0};
    for (uint32_t y = 0; y < pic.height; ++y)
      for (uint32_t x = 0; x < pic.width; ++x) {
        bool inside = x >= g.areax && y >= g.areay && x - g.areax < samples.width() &&
                      y - g.areay < samples.height();
        int meant = inside ? samples.row(y - g.areay)[x - g.areax] : 0;
        colours.insert(meant);
        ASSERT_EQ(pic.pixels[static_cast<size_t>(y) * pic.width + x], meant)
            << row.what << ", pixel " << x << "," << y;
      }
    ASSERT_EQ(pic.colour.size(), colours.size()) << row.what << ": a register for each colour";
    for (int c : colours) {
      const auto& p = platform::config::palette[c];
      auto percent = [](int v) { return std::to_string((v * 100 + 127) / 255); };
      EXPECT_EQ(pic.colour[c], percent(p.r) + ";" + percent(p.g) + ";" + percent(p.b))
          << row.what << ", colour " << c;
    }
  }
}

}  // namespace
