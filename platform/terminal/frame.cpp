// The frames for the terminal and their cut points.

#include "platform/terminal/frame.h"

#include <chafa.h>
#include <algorithm>

#include "platform/config.h"
#include "platform/png.h"

namespace platform::detail {

// --- a frame and its cuts ---------------------------------------------------

void outframe::cutshort() {
  size_t end = cuts.empty() ? 0 : cuts.back();
  if (written < end) {
    size_t cut = written >= anycutfrom && written < anycutto
                     ? written
                     : *std::lower_bound(cuts.begin(), cuts.end(), written);
    std::string tail = bytes.substr(end);
    bytes.resize(cut);
    if (cut < (sealed == none ? end : sealed)) bytes += closing;
    bytes += tail;
  }
  cuts.clear();
  anycutfrom = anycutto = sealed = none;
}

void outframe::addtail(const std::string& text) {
  bytes.insert(cuts.empty() ? bytes.size() : cuts.back(), text);
}

std::string statusrow(const std::string& text, const termsize& size, colours colour, bool utf8) {
  if (size.rows < 2 || size.cols < 2) return {};
  std::string row = "\033[" + std::to_string(size.rows) + ";1H\033[0m";
  const config::rgb& fore = config::palette[7];
  const config::rgb& back = config::palette[0];
  if (colour == colours::truecolour)
    row += "\033[38;2;" + std::to_string(fore.r) + ";" + std::to_string(fore.g) + ";" +
           std::to_string(fore.b) + ";48;2;" + std::to_string(back.r) + ";" +
           std::to_string(back.g) + ";" + std::to_string(back.b) + "m";
  else if (colour == colours::indexed256)
    row += "\033[38;5;248;48;5;16m";  // the grey and the black of the 256
  else if (colour != colours::none)
    row += "\033[37;40m";
  // a character a column: a control character is a space, and a character
  // beyond ASCII where the text is not UTF-8 a question mark
  size_t room = static_cast<size_t>(size.cols) - 1, shown = 0;
  for (size_t i = 0; i < text.size() && shown < room;) {
    auto c = static_cast<unsigned char>(text[i]);
    size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    bool whole = i + n <= text.size();
    for (size_t k = 1; whole && k < n; ++k)
      whole = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    if (!whole) n = 1;
    if (c < 0x20 || c == 0x7F)
      row += ' ';
    else if (c < 0x80)
      row += static_cast<char>(c);
    else if (utf8 && whole && n > 1)
      row.append(text, i, n);
    else
      row += '?';
    i += n;
    ++shown;
  }
  return row + "\033[K\033[0m";
}

// --- the encoders -----------------------------------------------------------
namespace {

// The kitty image that the frames replace, one placement of it.
constexpr const char kittyimage[] = "i=31415,p=1";
const std::string home = "\033[H";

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

// The picture's end is its last cut; the cursor home follows it.
void endpicture(outframe& frame) {
  frame.cuts.push_back(frame.bytes.size());
  frame.bytes += home;
}

// chafa's canvas mode for the colours the terminal takes.
ChafaCanvasMode chafacolours(colours colour) {
  switch (colour) {
    case colours::truecolour:
      return CHAFA_CANVAS_MODE_TRUECOLOR;
    case colours::indexed256:
      return CHAFA_CANVAS_MODE_INDEXED_256;
    case colours::indexed16:
      return CHAFA_CANVAS_MODE_INDEXED_16;
    case colours::indexed8:
      return CHAFA_CANVAS_MODE_INDEXED_8;
    case colours::none:
      break;
  }
  return CHAFA_CANVAS_MODE_FGBG;
}

}  // namespace

outframe kittyframe(const std::string& lead, const reduction& samples, const canvasgeometry& g) {
  outframe frame;
  frame.bytes = lead;
  // the picture's area in the black of the whole canvas, so that the
  // terminal places it where the cells begin, one pixel a pixel
  std::vector<uint8_t> canvas(static_cast<size_t>(g.samplewidth) * g.sampleheight, 0);
  for (uint32_t sy = 0; sy < samples.height() && g.areay + sy < g.sampleheight; ++sy) {
    uint32_t n = std::min(samples.width(), g.samplewidth - std::min(g.samplewidth, g.areax));
    std::copy_n(samples.row(sy), n,
                &canvas[static_cast<size_t>(g.areay + sy) * g.samplewidth + g.areax]);
  }
  std::vector<uint8_t> png;
  std::string why;
  const screen picture{canvas.data(), nullptr, g.samplewidth, g.sampleheight, 0};
  if (encodepng(picture, {}, png, why, true)) {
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
  endpicture(frame);
  return frame;
}

outframe sixelframe(const std::string& lead, const reduction& samples, const canvasgeometry& g) {
  outframe frame;
  frame.bytes = lead;
  const uint32_t w = static_cast<uint32_t>(g.pixelwidth), h = static_cast<uint32_t>(g.pixelheight);
  // the colour index of canvas pixel x, y: the picture in its area, black
  // around
  auto at = [&](uint32_t x, uint32_t y) -> uint8_t {
    if (x < g.areax || y < g.areay || x - g.areax >= samples.width() ||
        y - g.areay >= samples.height())
      return 0;
    return samples.row(y - g.areay)[x - g.areax] & 15;
  };
  // a register for each colour the picture has, black among them
  bool used[16] = {true};
  for (uint32_t y = 0; y < samples.height(); ++y)
    for (uint32_t x = 0; x < samples.width(); ++x) used[samples.row(y)[x] & 15] = true;
  std::string& b = frame.bytes;
  b += "\033P0;1;0q";
  size_t data = b.size();
  // (appended a piece at a time: GCC 12 warns falsely of a + chain here)
  auto number = [&b](const char* before, unsigned n) {
    b += before;
    b += std::to_string(n);
  };
  number("\"1;1;", w);
  number(";", h);
  auto percent = [](uint8_t v) { return static_cast<unsigned>((v * 100 + 127) / 255); };
  for (unsigned c = 0; c < 16; ++c)
    if (used[c]) {
      number("#", c);
      number(";2;", percent(config::palette[c].r));
      number(";", percent(config::palette[c].g));
      number(";", percent(config::palette[c].b));
    }
  // band by band: each colour's sixels across the band, the same sixel
  // repeated by a count; a colour's row ends where its last pixel does
  std::vector<uint8_t> bits(static_cast<size_t>(w) * 16);  // each colour's sixels, cleared after
  for (uint32_t y0 = 0; y0 < h; y0 += sixelband) {
    bool inband[16] = {};
    for (uint32_t r = 0; r < sixelband && y0 + r < h; ++r)
      for (uint32_t x = 0; x < w; ++x) {
        uint8_t c = at(x, y0 + r);
        bits[static_cast<size_t>(c) * w + x] |= static_cast<uint8_t>(1u << r);
        inband[c] = true;
      }
    bool first = true;
    for (unsigned c = 0; c < 16; ++c) {
      if (!inband[c]) continue;
      if (!first) b += '$';
      first = false;
      number("#", c);
      uint8_t* row = &bits[static_cast<size_t>(c) * w];
      uint32_t end = w;
      while (end > 0 && row[end - 1] == 0) --end;
      for (uint32_t x = 0; x < end;) {
        uint32_t n = 1;
        while (x + n < end && row[x + n] == row[x]) ++n;
        char six = static_cast<char>('?' + row[x]);
        if (n > 3) {
          number("!", n);
          b += six;
        } else
          b.append(n, six);
        x += n;
      }
      std::fill(row, row + end, 0);
    }
    if (y0 + sixelband < h) b += '-';
  }
  // inside the sixel data any byte may end it, by the string terminator
  frame.anycutfrom = data;
  frame.anycutto = b.size();
  b += "\033\\";
  frame.cuts.push_back(b.size());
  frame.sealed = b.size();
  frame.closing = "\033\\";
  endpicture(frame);
  return frame;
}

outframe kittydelete() {
  outframe frame;
  frame.bytes = std::string("\033_Ga=d,d=i,") + kittyimage + ",q=2;\033\\";
  return frame;
}

chafapainter::chafapainter(const canvasgeometry& g, colours colour) : geometry(g) {
  // chafa draws on the calling thread alone (the presenter's): the plot
  // loop keeps its core
  chafa_set_n_threads(1);
  ChafaCanvasConfig* config = chafa_canvas_config_new();
  chafa_canvas_config_set_geometry(config, g.cols, g.rows);
  chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SYMBOLS);
  chafa_canvas_config_set_canvas_mode(config, chafacolours(colour));
  chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
  chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
  ChafaSymbolMap* symbols = chafa_symbol_map_new();
  chafa_symbol_map_add_by_tags(symbols,
                               g.braille ? CHAFA_SYMBOL_TAG_BRAILLE : CHAFA_SYMBOL_TAG_ASCII);
  chafa_symbol_map_add_by_tags(symbols, CHAFA_SYMBOL_TAG_SPACE);
  chafa_canvas_config_set_symbol_map(config, symbols);
  chafa_symbol_map_unref(symbols);
  canvas = chafa_canvas_new(config);
  chafa_canvas_config_unref(config);
  rgba.assign(static_cast<size_t>(g.pixelwidth) * g.pixelheight * 4, 0);
}

chafapainter::~chafapainter() {
  chafa_canvas_unref(canvas);
}

outframe chafapainter::frame(const std::string& lead, const reduction& samples,
                             ChafaTermInfo* info) {
  outframe frame;
  frame.bytes = lead;
  paintall(samples);
  chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, rgba.data(),
                               geometry.pixelwidth, geometry.pixelheight, geometry.pixelwidth * 4);
  GString* text = chafa_canvas_print(canvas, info);
  size_t begin = frame.bytes.size();
  frame.bytes.append(text->str, text->len);
  g_string_free(text, TRUE);
  for (size_t i = begin; i < frame.bytes.size(); ++i)
    if (frame.bytes[i] == '\n') frame.cuts.push_back(i + 1);
  frame.closing = "\033[0m";
  endpicture(frame);
  return frame;
}

// The samples onto chafa's canvas. In braille a sample is a dot, painted
// where chafa's braille glyphs have their dots (two pixels wide at columns
// 1 and 5, one high at rows 0, 2, 4, 6 of the cell's 8 x 8), so that the
// glyph with exactly the lit dots matches best.
void chafapainter::paintall(const reduction& samples) {
  const config::rgb& back = config::palette[0];
  for (size_t i = 0; i < rgba.size(); i += 4) {
    rgba[i] = back.r;
    rgba[i + 1] = back.g;
    rgba[i + 2] = back.b;
    rgba[i + 3] = 0xFF;
  }
  // the area begins at a whole dot of the canvas
  uint32_t x0 = geometry.areax * geometry.dotwidth, y0 = geometry.areay * geometry.dotheight;
  for (uint32_t sy = 0; sy < samples.height(); ++sy) {
    const uint8_t* row = samples.row(sy);
    for (uint32_t sx = 0; sx < samples.width(); ++sx) {
      uint8_t index = row[sx];
      if (index == 0) continue;
      uint32_t x = x0 + sx, y = y0 + sy;
      if (x >= geometry.samplewidth || y >= geometry.sampleheight) continue;
      if (geometry.braille) {
        uint32_t px = x / 2 * 8 + (x % 2 ? 5 : 1), py = y / 4 * 8 + y % 4 * 2;
        paint(px, py, index);
        paint(px + 1, py, index);
      } else {
        paint(x, y, index);
      }
    }
  }
}

// Sets pixel x, y of chafa's canvas to a colour of the palette; its alpha
// stays as paintall set it.
void chafapainter::paint(uint32_t x, uint32_t y, uint8_t index) {
  const config::rgb& c = config::palette[index & 15];
  uint8_t* to = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(geometry.pixelwidth) + x) * 4];
  to[0] = c.r;
  to[1] = c.g;
  to[2] = c.b;
}

}  // namespace platform::detail
