// The terminal device: the screen drawn on the controlling terminal's
// alternate screen by chafa, in real pixels where the terminal has them
// (kitty or sixel graphics) and in braille dots otherwise.

#include <chafa.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <algorithm>
#include <clocale>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/config.h"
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
      why = "no controlling terminal";
      return false;
    }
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
    std::setlocale(LC_CTYPE, "");
    utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;

    if (!given) {
      if (pixelmode != CHAFA_PIXEL_MODE_SYMBOLS) {
        width = static_cast<uint32_t>(size.xpixel);
        height = static_cast<uint32_t>(size.ypixel);
      } else {
        width = static_cast<uint32_t>(size.cols * dotw());
        height = static_cast<uint32_t>(size.rows * doth());
      }
      width = std::clamp(width, config::smallestside, config::largestside);
      height = std::clamp(height, config::smallestside, config::largestside);
    }
    w = width;
    h = height;
    ttyalternate();
    stale = true;
    return true;
  }

  void tick(const screen& s, uint64_t) override {
    for (int key : early) pushkey(key);
    early.clear();
    termsize now = measure(fd);
    if (!(now == size) || !canvas) {
      size = now;
      makecanvas();
      clear();
      stale = true;
    }
    if (s.lit == shownlit && !stale) return;
    scale(s);
    chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, rgba.data(), cw, ch,
                                 cw * 4);
    GString* text = chafa_canvas_print(canvas, info);
    std::string frame = "\033[H";
    frame.append(text->str, text->len);
    g_string_free(text, TRUE);
    // the cursor back at the top left: xterm drops the lines of the main
    // screen when it is resized with the cursor on the bottom row here
    frame += "\033[H";
    ttywrite(frame.data(), frame.size());
    shownlit = s.lit;
    stale = false;
  }

  uint64_t interval() const override { return config::terminalframe; }
  bool haskeys() const override { return true; }

  void close() override {
    if (canvas) chafa_canvas_unref(canvas);
    if (info) chafa_term_info_unref(info);
    canvas = nullptr;
    info = nullptr;
  }

 private:
  // Asks the terminal whether it has sixel graphics: its primary device
  // attributes (ESC [ c) come back as ESC [ ? 62 ; 4 ; ... c, with 4 in
  // the list where it has. The reply is awaited a short while and taken
  // out of the input; keys that come before it are kept for the drawing.
  // 1: sixels, 0: none, -1: no answer.
  int asksixels() {
    ttyraw();  // the reply is not a line
    pollfd p{fd, POLLIN, 0};
    // a key typed ahead ends the drawing before its first pass, and a
    // reply would queue behind the keys that are left for the shell
    if (poll(&p, 1, 0) != 0) return -1;
    ttywrite("\033[c", 3);
    uint64_t until = clocknow() + config::answerwait;
    for (uint64_t now = clocknow(); now < until; now = clocknow()) {
      if (poll(&p, 1, static_cast<int>((until - now + config::ms - 1) / config::ms)) <= 0) break;
      std::string reply;
      int key = terminalkey(&reply);
      if (key < 0) return listed(reply, "4") ? 1 : 0;
      early.push_back(key);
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

  // Clears the screen to colour 0, so that the cells the picture does not
  // cover are background too: the terminal erases in the background colour
  // set. A terminal with no colours keeps its own background.
  void clear() {
    const config::rgb& back = config::palette[0];  // black
    std::string text;
    if (canvasmode == CHAFA_CANVAS_MODE_TRUECOLOR)
      text = "\033[48;2;" + std::to_string(back.r) + ";" + std::to_string(back.g) + ";" +
             std::to_string(back.b) + "m";
    else if (canvasmode == CHAFA_CANVAS_MODE_INDEXED_256)
      text = "\033[48;5;16m";  // the black of the colour cube
    else if (canvasmode != CHAFA_CANVAS_MODE_FGBG)
      text = "\033[40m";
    text += "\033[2J";
    ttywrite(text.data(), text.size());
  }

  // Scales the screen to the canvas's own pixel size, so that chafa
  // draws it without resampling of its own. Each sample takes the
  // brightest colour index of the screen pixels it covers, so a thin line
  // survives any shrinking. In braille a sample is a dot, painted where
  // chafa's braille glyphs have their dots (two pixels wide at columns 1
  // and 5, one high at rows 0, 2, 4, 6 of the cell's 8 x 8), so that the
  // glyph with exactly the lit dots matches best.
  void scale(const screen& s) {
    const config::rgb& back = config::palette[0];
    for (size_t i = 0; i < rgba.size(); i += 4) {
      rgba[i] = back.r;
      rgba[i + 1] = back.g;
      rgba[i + 2] = back.b;
      rgba[i + 3] = 0xFF;
    }
    int sw = static_cast<int>(colfrom.size()) - 1, sh = static_cast<int>(rowfrom.size()) - 1;
    for (int sy = 0; sy < sh; ++sy) {
      uint32_t y0 = rowfrom[sy], y1 = std::max(rowfrom[sy + 1], y0 + 1);
      for (int sx = 0; sx < sw; ++sx) {
        uint32_t x0 = colfrom[sx], x1 = std::max(colfrom[sx + 1], x0 + 1);
        uint8_t index = 0;
        for (uint32_t y = y0; y < y1; ++y)
          for (uint32_t x = x0; x < x1; ++x)
            index = std::max(index, s.pixels[static_cast<size_t>(y) * w + x]);
        if (index == 0) continue;
        if (braille) {
          int px = sx / 2 * 8 + (sx % 2 ? 5 : 1), py = sy / 4 * 8 + sy % 4 * 2;
          paint(px, py, index);
          paint(px + 1, py, index);
        } else {
          paint(sx, sy, index);
        }
      }
    }
  }

  void paint(int x, int y, uint8_t index) {
    const config::rgb& c = config::palette[index & 15];
    uint8_t* to = &rgba[(static_cast<size_t>(y) * cw + x) * 4];
    to[0] = c.r;
    to[1] = c.g;
    to[2] = c.b;
  }

  // Where each of to canvas pixels begins on a side of from screen
  // pixels; one more entry for the end.
  static std::vector<uint32_t> spans(uint32_t from, int to) {
    std::vector<uint32_t> v(static_cast<size_t>(to) + 1);
    for (int i = 0; i <= to; ++i)
      v[i] = static_cast<uint32_t>(static_cast<uint64_t>(i) * from / static_cast<uint64_t>(to));
    return v;
  }

  // The dot grid of the symbols: braille has 2 x 4 dots a cell, ASCII is
  // taken as two dots high.
  int dotw() const { return utf8 ? 2 : 1; }
  int doth() const { return utf8 ? 4 : 2; }

  // A canvas for the terminal's size now, the picture fitted into it with
  // its proportions kept.
  void makecanvas() {
    if (canvas) chafa_canvas_unref(canvas);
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
    if (braille && static_cast<uint32_t>(size.cols * dotw()) == w &&
        static_cast<uint32_t>(size.rows * doth()) == h) {
      cols = size.cols;  // the mode is the terminal's dot grid: one dot a pixel
      rows = size.rows;
    }

    ChafaCanvasConfig* config = chafa_canvas_config_new();
    chafa_canvas_config_set_geometry(config, std::max(1, cols), std::max(1, rows));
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
    chafa_canvas_config_get_geometry(config, &cols, &rows);
    chafa_canvas_config_unref(config);

    // the canvas's own pixels: symbols are 8 x 8 each, real pixels the
    // cell's; braille is sampled a dot at a time, the rest a pixel
    cw = cols * (pixels ? cellw : 8);
    ch = rows * (pixels ? cellh : 8);
    // sixels come in bands of six rows: chafa draws the whole bands that
    // the cells hold, and would resample a picture of any other height
    if (sixels) ch -= ch % sixelband;
    colfrom = spans(w, braille ? cols * dotw() : cw);
    rowfrom = spans(h, braille ? rows * doth() : ch);
    rgba.assign(static_cast<size_t>(cw) * ch * 4, 0);
  }

  static constexpr int sixelband = 6;

  int fd = -1;
  std::vector<int> early;  // keys that came while the terminal was asked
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
  std::vector<uint32_t> colfrom, rowfrom;
  uint64_t shownlit = 0;
  bool stale = true;
};

}  // namespace

std::unique_ptr<device> maketerminal() {
  return std::make_unique<terminal>();
}

}  // namespace platform::detail
