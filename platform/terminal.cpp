// The terminal device: the screen drawn on the controlling terminal's
// alternate screen, in real pixels where the terminal has them (kitty
// graphics as PNG, sixel by chafa) and in braille dots by chafa otherwise.
// Frames are written without blocking, so that a slow terminal (an SSH
// link) makes frames fewer, never the drawing slower or a key later.

#include <chafa.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/config.h"
#include "platform/frame.h"
#include "platform/machine.h"

namespace platform::detail {
namespace {

struct termsize {
  int cols = 0, rows = 0, xpixel = 0, ypixel = 0;
  bool operator==(const termsize&) const = default;
};

termsize measure(int fd) {
  winsize ws{};
  termsize t;
  if (ioctl(fd, TIOCGWINSZ, &ws) == 0) t = {ws.ws_col, ws.ws_row, ws.ws_xpixel, ws.ws_ypixel};
  if (t.cols <= 0 || t.rows <= 0) t = {80, 24, 0, 0};
  return t;
}

// The kitty image that the frames replace, one placement of it.
constexpr const char kittyimage[] = "i=31415,p=1";

std::string base64(const uint8_t* data, size_t n) {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((n + 2) / 3 * 4);
  for (size_t i = 0; i < n; i += 3) {
    uint32_t v = static_cast<uint32_t>(data[i]) << 16;
    if (i + 1 < n) v |= static_cast<uint32_t>(data[i + 1]) << 8;
    if (i + 2 < n) v |= data[i + 2];
    out += digits[v >> 18 & 63];
    out += digits[v >> 12 & 63];
    out += i + 1 < n ? digits[v >> 6 & 63] : '=';
    out += i + 2 < n ? digits[v & 63] : '=';
  }
  return out;
}

// Whether a list of parameters separated by semicolons has p.
bool listed(std::string_view list, std::string_view p) {
  for (size_t from = 0; from <= list.size();) {
    size_t to = std::min(list.find(';', from), list.size());
    if (list.substr(from, to - from) == p) return true;
    from = to + 1;
  }
  return false;
}

class terminal final : public device {
 public:
  bool open(uint32_t& width, uint32_t& height, bool given, std::string& why) override {
    fd = ttyopen();
    if (fd < 0) {
      why = ttymissing();
      return false;
    }
    // not even the question what it has: a dumb terminal shows every
    // escape sequence as text
    if (dumbterminal()) {
      why = "the terminal is dumb (TERM=dumb): it takes no escape sequences";
      return false;
    }
    // frames go out on a descriptor of their own that never blocks; the
    // terminal's modes and keys stay on the other
    out = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (out < 0) {
      why = std::string("/dev/tty: ") + std::strerror(errno);
      return false;
    }
    // chafa on the presenter's thread alone: the plot loop keeps its core
    chafa_set_n_threads(1);
    // what the terminal can do, as chafa's own tool finds out
    info = chafa_term_db_detect(chafa_term_db_get_default(), environ);
    size = measure(fd);
    // on sixels the terminal's own answer wins over the guess from its name;
    // a terminal that tells no pixel size gets symbols whatever it has
    int answer = size.xpixel > 0 && size.ypixel > 0 ? asksixels() : -1;
    if (answer == 1) addsixels();
    if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1))
      pixelmode = CHAFA_PIXEL_MODE_KITTY;
    else if (answer != 0 && chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_SIXELS))
      pixelmode = CHAFA_PIXEL_MODE_SIXELS;
    if (pixelmode != CHAFA_PIXEL_MODE_SYMBOLS && (size.xpixel <= 0 || size.ypixel <= 0))
      pixelmode = CHAFA_PIXEL_MODE_SYMBOLS;  // no pixel size to fit the picture to

    if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_SET_COLOR_FGBG_DIRECT))
      canvasmode = CHAFA_CANVAS_MODE_TRUECOLOR;
    else if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_SET_COLOR_FG_256))
      canvasmode = CHAFA_CANVAS_MODE_INDEXED_256;
    else if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_SET_COLOR_FG_16))
      canvasmode = CHAFA_CANVAS_MODE_INDEXED_16;
    else if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_SET_COLOR_FG_8))
      canvasmode = CHAFA_CANVAS_MODE_INDEXED_8;
    else
      canvasmode = CHAFA_CANVAS_MODE_FGBG;

    // braille where the terminal's character set has it, plain ASCII
    // otherwise
    utf8 = utf8locale();

    if (!given) {
      wholecanvas(width, height);  // one pixel of the picture a pixel of the terminal
      width = std::clamp(width, config::smallestside, config::largestside);
      height = std::clamp(height, config::smallestside, config::largestside);
    }
    // a size no terminal has (a broken or hostile one, a wrong stty) is
    // refused before it costs the memory
    if (!fits(size)) {
      why = "the terminal's size, " + std::to_string(size.cols) + "x" + std::to_string(size.rows) +
            " cells";
      if (size.xpixel > 0 && size.ypixel > 0)
        why += " of " + std::to_string(size.xpixel) + "x" + std::to_string(size.ypixel) + " pixels";
      why += ", is beyond the largest canvas (" + std::to_string(config::largestside) +
             " pixels or dots a side, " + grouped(config::largestcanvas) + " pixels in all)";
      chafa_term_info_unref(info);
      info = nullptr;
      ::close(out);
      out = -1;
      return false;
    }
    w = width;
    h = height;
    ttyalternate();
    return true;
  }

  // A frame about every terminalframe, when the picture changed; never
  // while the last is still being written, no more bytes on average than
  // the terminal's output budget allows, and no more often than twice the
  // time a frame takes to make.
  void present(const screen& s) override {
    uint64_t next = clocknow();
    while (!stopping() && !lost) {
      if (ttygivenup()) giveup();
      if (frame.pending() && pauseasked()) finish();  // stopped: no sequence left open
      if (frame.pending()) {
        if (presentwait(UINT64_MAX, out, POLLOUT) != 0) writesome();
        continue;
      }
      uint64_t now = clocknow();
      if (now < next) {
        presentwait(next);
        continue;
      }
      termsize t = measure(fd);
      if (!fits(t)) t = size;  // grown beyond the limits: the picture stays as it is
      bool fresh = takerepaint() || sw == 0 || !(t == size);
      if (fresh) {
        size = t;
        makecanvas();
      }
      if (update(s, fresh) || fresh) {
        makeframe(fresh);
        // the output's budget, and half of the presenter's time at most
        uint64_t budget = frame.bytes.size() * 1000000000u / config::terminalbytes;
        uint64_t made = clocknow() - now;
        next = now + std::max({config::terminalframe, budget, 2 * made});
        writesome();
      } else {
        next = now + config::terminalframe;
      }
    }
    if (frame.pending() && !lost) finish();
  }

  bool haskeys() const override { return true; }

  bool close(std::string& why) override {
    if (pixelmode == CHAFA_PIXEL_MODE_KITTY && !lost && out >= 0) {
      frame = outframe{};
      frame.bytes = std::string("\033_Ga=d,d=i,") + kittyimage + ",q=2;\033\\";
      finish();
    }
    if (canvas) chafa_canvas_unref(canvas);
    if (info) chafa_term_info_unref(info);
    if (out >= 0) ::close(out);
    canvas = nullptr;
    info = nullptr;
    out = -1;
    if (lost) why = "writing to the terminal: " + lostwhy;
    return !lost;
  }

 private:
  // Asks the terminal whether it has sixel graphics: its primary device
  // attributes (ESC [ c) come back as ESC [ ? 62 ; 4 ; ... c, with 4 in
  // the list where it has. The reply is awaited a short while and taken
  // out of the input, with the keys typed before it: the first of them
  // ends the drawing, and the answer is never left for the shell.
  // 1: sixels, 0: none, -1: no answer.
  int asksixels() {
    ttyraw();  // the reply is not a line
    pollfd p{fd, POLLIN, 0};
    // a key typed ahead ends the drawing before its first pass, and a
    // reply would queue behind the keys that are left for the shell
    if (poll(&p, 1, 0) != 0) return -1;
    ttywrite("\033[c", 3);
    awaitreply();
    uint64_t until = clocknow() + config::answerwait;
    for (uint64_t now = clocknow(); now < until; now = clocknow()) {
      if (poll(&p, 1, static_cast<int>((until - now + config::ms - 1) / config::ms)) <= 0) break;
      std::string reply;
      int key = terminalkey(&reply);
      if (key < 0) return listed(reply, "4") ? 1 : 0;
      pushkey(key);                                // it ends the drawing
      if (p.revents & (POLLHUP | POLLERR)) break;  // the terminal has gone away
    }
    return -1;  // a late reply is dropped by the keyboard
  }

  // Gives the terminal info the DEC sixel sequences where chafa's database
  // has none for a terminal that has sixels (xterm as a VT340).
  void addsixels() {
    if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_SIXELS)) return;
    chafa_term_info_set_seq(info, CHAFA_TERM_SEQ_BEGIN_SIXELS, "\033P%1;%2;%3q", nullptr);
    chafa_term_info_set_seq(info, CHAFA_TERM_SEQ_END_SIXELS, "\033\\", nullptr);
  }

  // What clears the screen to colour 0, so that the cells the picture does
  // not cover are background too: the terminal erases in the background
  // colour set. A terminal with no colours keeps its own background.
  std::string clearing() const {
    const config::rgb& back = config::palette[0];  // black
    std::string text;
    if (canvasmode == CHAFA_CANVAS_MODE_TRUECOLOR)
      text = "\033[48;2;" + std::to_string(back.r) + ";" + std::to_string(back.g) + ";" +
             std::to_string(back.b) + "m";
    else if (canvasmode == CHAFA_CANVAS_MODE_INDEXED_256)
      text = "\033[48;5;16m";  // the black of the colour cube
    else if (canvasmode != CHAFA_CANVAS_MODE_FGBG)
      text = "\033[40m";
    return "\033[0m" + text + "\033[2J";
  }

  // Writes what the terminal takes now of the frame. A terminal that
  // fails a write has gone away: the drawing ends as by a key.
  void writesome() {
    while (frame.pending()) {
      if (!framewritebegin()) return;
      ssize_t n = ::write(out, frame.bytes.data() + frame.written,
                          std::min<size_t>(frame.bytes.size() - frame.written, 1 << 16));
      framewriteend();
      if (n > 0) {
        frame.written += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      lost = true;
      lostwhy = std::strerror(n < 0 ? errno : EIO);
      pushkey(0);
      return;
    }
  }

  // Ends the frame being written at its nearest cut, and closes what it
  // had begun, however long the terminal takes to read it while the
  // drawing goes on; once it has ended, a terminal that takes nothing for
  // stuckwait has stopped reading, and the rest is given up.
  void finish() {
    frame.cutshort();
    uint64_t progress = clocknow();
    while (frame.pending() && !lost) {
      if (ttygivenup()) {
        giveup();
        break;
      }
      pollfd p{out, POLLOUT, 0};
      if (poll(&p, 1, 100) < 0 && errno != EINTR) break;
      size_t was = frame.written;
      writesome();
      uint64_t now = clocknow();
      if (frame.written != was) progress = now;
      if (stopping() && now - progress >= config::stuckwait) {
        ttygiveup();
        giveup();
      }
    }
  }

  // The terminal has stopped reading: nothing more is sent to it.
  void giveup() {
    lost = true;
    lostwhy = ttystuck();
  }

  // Whether a canvas for the terminal at size t stays within the limits:
  // largestside a side, in pixels or dots, and largestcanvas pixels, where
  // a cell of symbols is 8 x 8 of them.
  bool fits(const termsize& t) const {
    bool pixels = pixelmode != CHAFA_PIXEL_MODE_SYMBOLS && t.xpixel > 0 && t.ypixel > 0;
    uint64_t cols = static_cast<uint64_t>(t.cols), rows = static_cast<uint64_t>(t.rows);
    uint64_t sidew = pixels ? static_cast<uint64_t>(t.xpixel) : cols * dotw();
    uint64_t sideh = pixels ? static_cast<uint64_t>(t.ypixel) : rows * doth();
    uint64_t area = pixels ? sidew * sideh : cols * 8 * rows * 8;
    return sidew <= config::largestside && sideh <= config::largestside &&
           area <= config::largestcanvas;
  }

  // Takes the rows of the screen that changed (all of them for a fresh
  // canvas) into the samples; true when a sample changed. Each sample
  // holds the brightest colour index of the screen pixels it covers, so a
  // thin line survives any shrinking; pixels are only ever set, so that
  // is the largest index that any of its rows has shown.
  bool update(const screen& s, bool all) {
    bool changed = false;
    auto row = [&](uint32_t y) {
      size_t base = static_cast<size_t>(y) * w;
      for (uint32_t sy = firstrow[y]; sy < sh && rowfrom[sy] <= y; ++sy) {
        uint8_t* to = &samples[static_cast<size_t>(sy) * sw];
        for (uint32_t sx = 0; sx < sw; ++sx) {
          uint32_t x0 = colfrom[sx], x1 = std::max(colfrom[sx + 1], x0 + 1);
          uint8_t index = to[sx];
          for (uint32_t x = x0; x < x1; ++x) index = std::max(index, pixelat(s, base + x));
          if (index != to[sx]) {
            to[sx] = index;
            changed = true;
          }
        }
      }
    };
    if (all) {
      takedirty(s, [](uint32_t) {});
      for (uint32_t y = 0; y < h; ++y) row(y);
    } else {
      takedirty(s, row);
    }
    return changed;
  }

  // The next frame from the samples: the cursor at the top-left corner
  // before and after it, the screen cleared first on a fresh canvas.
  void makeframe(bool fresh) {
    frame = outframe{};
    frame.bytes = fresh ? clearing() + "\033[H" : "\033[H";
    if (pixelmode == CHAFA_PIXEL_MODE_KITTY) {
      kittyframe();
    } else {
      paintall();
      chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, rgba.data(), cw, ch,
                                   cw * 4);
      GString* text = chafa_canvas_print(canvas, info);
      size_t begin = frame.bytes.size();
      frame.bytes.append(text->str, text->len);
      g_string_free(text, TRUE);
      if (pixelmode == CHAFA_PIXEL_MODE_SIXELS) {
        // inside the sixel data any byte may end it, by the string
        // terminator
        size_t data = frame.bytes.find('q', begin);
        size_t end = frame.bytes.rfind("\033\\");
        if (data != std::string::npos && end != std::string::npos && end > data) {
          frame.loose = data + 1;
          frame.looseend = end;  // not inside the terminator itself
          frame.cuts.push_back(end + 2);
          frame.sealed = end + 2;
          frame.closing = "\033\\";
        }
      } else {
        for (size_t i = begin; i < frame.bytes.size(); ++i)
          if (frame.bytes[i] == '\n') frame.cuts.push_back(i + 1);
        frame.closing = "\033[0m";
      }
    }
    frame.cuts.push_back(frame.bytes.size());
    frame.bytes += "\033[H";
  }

  // The samples as one PNG, sent in chunks of 4096 base64 bytes, each
  // chunk an escape sequence of its own: cut short, the last is empty.
  void kittyframe() {
    std::vector<uint8_t> png;
    std::string why;
    if (!encodepng(screen{samples.data(), nullptr, sw, sh, 0}, {}, png, why, true)) return;
    std::string data = base64(png.data(), png.size());
    constexpr size_t chunk = 4096;
    for (size_t i = 0; i < data.size(); i += chunk) {
      bool last = i + chunk >= data.size();
      frame.bytes += "\033_G";
      if (i == 0) frame.bytes += std::string("a=T,f=100,") + kittyimage + ",q=2,C=1,";
      frame.bytes += last ? "m=0;" : "m=1;";
      frame.bytes.append(data, i, chunk);
      frame.bytes += "\033\\";
      frame.cuts.push_back(frame.bytes.size());
    }
    frame.closing = "\033_Gm=0;\033\\";
  }

  // The samples onto the canvas's pixels. In braille a sample is a dot,
  // painted where chafa's braille glyphs have their dots (two pixels wide
  // at columns 1 and 5, one high at rows 0, 2, 4, 6 of the cell's 8 x 8),
  // so that the glyph with exactly the lit dots matches best.
  void paintall() {
    const config::rgb& back = config::palette[0];
    for (size_t i = 0; i < rgba.size(); i += 4) {
      rgba[i] = back.r;
      rgba[i + 1] = back.g;
      rgba[i + 2] = back.b;
      rgba[i + 3] = 0xFF;
    }
    for (uint32_t sy = 0; sy < sh; ++sy)
      for (uint32_t sx = 0; sx < sw; ++sx) {
        uint8_t index = samples[static_cast<size_t>(sy) * sw + sx];
        if (index == 0) continue;
        if (braille) {
          uint32_t px = sx / 2 * 8 + (sx % 2 ? 5 : 1), py = sy / 4 * 8 + sy % 4 * 2;
          paint(px, py, index);
          paint(px + 1, py, index);
        } else {
          paint(sx, sy, index);
        }
      }
  }

  void paint(uint32_t x, uint32_t y, uint8_t index) {
    const config::rgb& c = config::palette[index & 15];
    uint8_t* to = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(cw) + x) * 4];
    to[0] = c.r;
    to[1] = c.g;
    to[2] = c.b;
  }

  // Where each of to canvas pixels begins on a side of from screen
  // pixels; one more entry for the end.
  static std::vector<uint32_t> spans(uint32_t from, uint32_t to) {
    std::vector<uint32_t> v(static_cast<size_t>(to) + 1);
    for (uint32_t i = 0; i <= to; ++i)
      v[i] = static_cast<uint32_t>(static_cast<uint64_t>(i) * from / to);
    return v;
  }

  // The dot grid of the symbols: braille has 2 x 4 dots a cell, ASCII is
  // taken as two dots high.
  int dotw() const { return utf8 ? 2 : 1; }
  int doth() const { return utf8 ? 4 : 2; }

  // The samples of the whole canvas for the terminal's size now, which is
  // the default mode: pixels one row short of the bottom (as makecanvas
  // keeps it free) and in whole sixel bands, or the dot grid of the cells.
  void wholecanvas(uint32_t& width, uint32_t& height) const {
    int cellw = size.xpixel > 0 ? size.xpixel / size.cols : 0;
    int cellh = size.ypixel > 0 ? size.ypixel / size.rows : 0;
    if (pixelmode != CHAFA_PIXEL_MODE_SYMBOLS && cellw > 0 && cellh > 0) {
      width = static_cast<uint32_t>(size.cols * cellw);
      height = static_cast<uint32_t>(std::max(1, size.rows - 1) * cellh);
      if (pixelmode == CHAFA_PIXEL_MODE_SIXELS) height -= height % sixelband;
    } else {
      width = static_cast<uint32_t>(size.cols * dotw());
      height = static_cast<uint32_t>(size.rows * doth());
    }
  }

  // A canvas for the terminal's size now, the picture fitted into it with
  // its proportions kept.
  void makecanvas() {
    if (canvas) chafa_canvas_unref(canvas);
    canvas = nullptr;
    int cellw = size.xpixel > 0 ? size.xpixel / size.cols : 0;
    int cellh = size.ypixel > 0 ? size.ypixel / size.rows : 0;
    // a terminal that no longer tells its pixel size gets symbols
    if (cellw <= 0 || cellh <= 0) pixelmode = CHAFA_PIXEL_MODE_SYMBOLS;
    bool pixels = pixelmode != CHAFA_PIXEL_MODE_SYMBOLS;
    braille = !pixels && utf8;
    // the shape of a cell, width over height; half as wide as high where
    // the terminal does not say
    float ratio =
        cellw > 0 && cellh > 0 ? static_cast<float>(cellw) / static_cast<float>(cellh) : 0.5f;
    // pixels one row short of the bottom, so that the picture never scrolls
    gint cols = size.cols, rows = size.rows;
    if (pixels) rows = std::max(1, rows - 1);
    chafa_calc_canvas_geometry(static_cast<gint>(w), static_cast<gint>(h), &cols, &rows, ratio,
                               TRUE, FALSE);
    bool sixels = pixelmode == CHAFA_PIXEL_MODE_SIXELS;
    if (sixels) rows = std::max(rows, (sixelband + cellh - 1) / cellh);
    uint32_t wholew = 0, wholeh = 0;
    wholecanvas(wholew, wholeh);
    if ((pixels || braille) && wholew == w && wholeh == h) {
      cols = size.cols;  // the mode is the whole canvas: one pixel (or dot) a pixel
      rows = pixels ? std::max(1, size.rows - 1) : size.rows;
    }
    cols = std::max(1, cols);
    rows = std::max(1, rows);

    // the canvas's own pixels: symbols are 8 x 8 each, real pixels the
    // cell's; braille is sampled a dot at a time, the rest a pixel
    cw = cols * (pixels ? cellw : 8);
    ch = rows * (pixels ? cellh : 8);
    // sixels come in bands of six rows: chafa draws the whole bands that
    // the cells hold, and would resample a picture of any other height
    if (sixels) ch -= ch % sixelband;
    sw = static_cast<uint32_t>(braille ? cols * dotw() : cw);
    sh = static_cast<uint32_t>(braille ? rows * doth() : ch);
    colfrom = spans(w, sw);
    rowfrom = spans(h, sh);
    // the first sample row that each screen row is part of
    firstrow.assign(h, 0);
    for (uint32_t y = 0, sy = 0; y < h; ++y) {
      while (sy + 1 < sh && std::max(rowfrom[sy + 1], rowfrom[sy] + 1) <= y) ++sy;
      firstrow[y] = sy;
    }
    samples.assign(static_cast<size_t>(sw) * sh, 0);
    if (pixelmode == CHAFA_PIXEL_MODE_KITTY) return;  // sent as PNG, not through chafa

    ChafaCanvasConfig* config = chafa_canvas_config_new();
    chafa_canvas_config_set_geometry(config, cols, rows);
    if (pixels) chafa_canvas_config_set_cell_geometry(config, cellw, cellh);
    chafa_canvas_config_set_pixel_mode(config, pixelmode);
    // sixel colours are registers that the picture defines: truecolour gives
    // it only the colours it has (a VT340 has 16 registers)
    chafa_canvas_config_set_canvas_mode(config, sixels ? CHAFA_CANVAS_MODE_TRUECOLOR : canvasmode);
    chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
    chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
    ChafaSymbolMap* symbols = chafa_symbol_map_new();
    chafa_symbol_map_add_by_tags(symbols,
                                 braille ? CHAFA_SYMBOL_TAG_BRAILLE : CHAFA_SYMBOL_TAG_ASCII);
    chafa_symbol_map_add_by_tags(symbols, CHAFA_SYMBOL_TAG_SPACE);
    chafa_canvas_config_set_symbol_map(config, symbols);
    chafa_symbol_map_unref(symbols);
    canvas = chafa_canvas_new(config);
    chafa_canvas_config_unref(config);
    rgba.assign(static_cast<size_t>(cw) * ch * 4, 0);
  }

  static constexpr int sixelband = 6;

  int fd = -1, out = -1;
  ChafaTermInfo* info = nullptr;
  ChafaCanvas* canvas = nullptr;
  ChafaPixelMode pixelmode = CHAFA_PIXEL_MODE_SYMBOLS;
  ChafaCanvasMode canvasmode = CHAFA_CANVAS_MODE_FGBG;
  bool utf8 = true;     // the terminal's character set has braille
  bool braille = true;  // the canvas is drawn in braille dots
  termsize size;
  uint32_t w = 0, h = 0;
  std::vector<uint8_t> rgba;  // the canvas's pixels, cw x ch
  gint cw = 0, ch = 0;
  std::vector<uint8_t> samples;  // sw x sh colour indices: dots, or the canvas's pixels
  uint32_t sw = 0, sh = 0;
  std::vector<uint32_t> colfrom, rowfrom, firstrow;
  outframe frame;
  bool lost = false;
  std::string lostwhy;
};

}  // namespace

std::unique_ptr<device> maketerminal() {
  return std::make_unique<terminal>();
}

}  // namespace platform::detail
