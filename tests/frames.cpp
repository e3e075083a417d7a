// Pictures for the tests in real terminals, from what juliaplot wrote to
// the terminal and from the PNG it saved:
//
//   frames last LOG OUT        the last frame in the bytes LOG. Prints its
//                              kind (sixel, kitty, braille) and size in
//                              pixels (dots for braille), and writes it to
//                              OUT: sixel data as it came, for ImageMagick;
//                              kitty and braille pictures as a PPM, in the
//                              colours the terminal was told to show
//   frames place PNG W H OUT   the saved picture on a canvas of W x H pixels
//                              (dots for braille) as the terminal device
//                              places it, as a PPM: centred in the largest
//                              whole multiple of its shape in lowest terms
//                              (or, too fine for one, in its proportions cut
//                              to whole pixels), brought to that size, black
//                              around
//   frames check LOG           whether every sequence in the bytes LOG is
//                              whole and none stray (below)
//
// A frame is what the terminal device writes between two cursor homes,
// less the status row (from a cursor position to row N, column 1, through
// the erase to the end of the line).

#include <png.h>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "platform/config.h"
#include "sequences.h"

namespace {

struct rgb {
  uint8_t r = 0, g = 0, b = 0;
};
constexpr rgb unset{0xFF, 0x00, 0xFF};  // the terminal's own colour: no colour the program has

struct image {
  int width = 0, height = 0;
  std::vector<rgb> pixels;
};

[[noreturn]] void die(const std::string& why) {
  std::fprintf(stderr, "frames: %s\n", why.c_str());
  std::exit(1);
}

bool writeppm(const std::string& path, const image& im) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << im.width << " " << im.height << "\n255\n";
  for (const rgb& p : im.pixels) out << p.r << p.g << p.b;
  return static_cast<bool>(out);
}

// xterm's 256 colours: 16 of the system, a 6 x 6 x 6 cube, 24 greys.
rgb xterm256(int n) {
  static const rgb system[16] = {
      {0, 0, 0},     {205, 0, 0},     {0, 205, 0},     {205, 205, 0},   {0, 0, 238}, {205, 0, 205},
      {0, 205, 205}, {229, 229, 229}, {127, 127, 127}, {255, 0, 0},     {0, 255, 0}, {255, 255, 0},
      {92, 92, 255}, {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
  };
  if (n < 16) return system[n];
  if (n < 232) {
    static const uint8_t level[6] = {0, 95, 135, 175, 215, 255};
    n -= 16;
    return {level[n / 36], level[n / 6 % 6], level[n % 6]};
  }
  auto grey = static_cast<uint8_t>(8 + 10 * (n - 232));
  return {grey, grey, grey};
}

// The pen of a character cell: colours set by SGR, unset for the
// terminal's own.
struct pen {
  rgb fg = unset, bg = unset;
  bool reverse = false;
};

// Applies the parameters of one SGR sequence.
void sgr(const std::string& params, pen& p) {
  std::vector<int> v;
  std::stringstream in(params);
  for (std::string item; std::getline(in, item, ';');)
    v.push_back(item.empty() ? 0 : std::stoi(item));
  if (v.empty()) v.push_back(0);
  for (size_t i = 0; i < v.size(); ++i) {
    int n = v[i];
    if (n == 0) {
      p = pen{};
    } else if (n == 7) {
      p.reverse = true;
    } else if (n == 27) {
      p.reverse = false;
    } else if (n >= 30 && n <= 37) {
      p.fg = xterm256(n - 30);
    } else if (n >= 90 && n <= 97) {
      p.fg = xterm256(n - 90 + 8);
    } else if (n >= 40 && n <= 47) {
      p.bg = xterm256(n - 40);
    } else if (n >= 100 && n <= 107) {
      p.bg = xterm256(n - 100 + 8);
    } else if (n == 39) {
      p.fg = unset;
    } else if (n == 49) {
      p.bg = unset;
    } else if ((n == 38 || n == 48) && i + 1 < v.size()) {
      rgb c;
      if (v[i + 1] == 5 && i + 2 < v.size()) {
        c = xterm256(v[i + 2]);
        i += 2;
      } else if (v[i + 1] == 2 && i + 4 < v.size()) {
        c = {static_cast<uint8_t>(v[i + 2]), static_cast<uint8_t>(v[i + 3]),
             static_cast<uint8_t>(v[i + 4])};
        i += 4;
      } else {
        die("a colour SGR with neither 5 nor 2");
      }
      (n == 38 ? p.fg : p.bg) = c;
    }
  }
}

// A frame of braille characters (and spaces) as its grid of dots, 2 x 4
// to a cell, each dot in the colour it shows.
image braille(const std::string& text) {
  std::vector<std::vector<rgb>> rows(4);  // four dot rows of the current text row
  image im;
  pen p;
  auto endrow = [&] {
    size_t w = rows[0].size();
    if (w == 0) return;
    if (im.width == 0) im.width = static_cast<int>(w);
    if (static_cast<int>(w) != im.width) die("braille rows of different widths");
    for (auto& r : rows) {
      im.pixels.insert(im.pixels.end(), r.begin(), r.end());
      r.clear();
    }
    im.height += 4;
  };
  for (size_t i = 0; i < text.size();) {
    auto ch = static_cast<unsigned char>(text[i]);
    if (ch == 0x1B) {
      if (i + 1 >= text.size() || text[i + 1] != '[')
        die("an escape other than CSI in a braille frame");
      size_t end = text.find_first_of(
          "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~", i + 2);
      if (end == std::string::npos) die("an unfinished CSI");
      if (text[end] != 'm')
        die("a CSI other than SGR in a braille frame: " + text.substr(i + 1, end - i));
      sgr(text.substr(i + 2, end - i - 2), p);
      i = end + 1;
    } else if (ch == '\r') {
      ++i;
    } else if (ch == '\n') {
      endrow();
      ++i;
    } else {
      unsigned bits = 0;
      if (ch == ' ') {
        i += 1;
      } else if (ch == 0xE2 && i + 2 < text.size() &&
                 (static_cast<unsigned char>(text[i + 1]) & 0xFC) == 0xA0) {
        bits = (static_cast<unsigned char>(text[i + 1]) & 0x03) << 6 |
               (static_cast<unsigned char>(text[i + 2]) & 0x3F);  // U+2800 + bits
        i += 3;
      } else {
        die("a character that is neither braille nor a space in a braille frame");
      }
      rgb on = p.reverse ? p.bg : p.fg, off = p.reverse ? p.fg : p.bg;
      // the dots of U+2800 + bits: 1 2 3 7 down the left, 4 5 6 8 down the right
      static const int dot[2][4] = {{0, 1, 2, 6}, {3, 4, 5, 7}};
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 2; ++x) rows[y].push_back(bits >> dot[x][y] & 1 ? on : off);
    }
  }
  endrow();
  return im;
}

std::vector<uint8_t> base64(const std::string& text) {
  std::vector<uint8_t> out;
  uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    int v = c >= 'A' && c <= 'Z'   ? c - 'A'
            : c >= 'a' && c <= 'z' ? c - 'a' + 26
            : c >= '0' && c <= '9' ? c - '0' + 52
            : c == '+'             ? 62
            : c == '/'             ? 63
                                   : -1;
    if (v < 0) continue;  // padding
    acc = acc << 6 | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<uint8_t>(acc >> bits));
    }
  }
  return out;
}

// A frame of kitty graphics commands: one picture sent in chunks, as RGBA
// (s= and v= give its size) or as PNG.
image kitty(const std::string& text) {
  image im;
  std::vector<uint8_t> bytes;
  int format = 0;
  for (size_t at = text.find("\033_G"); at != std::string::npos; at = text.find("\033_G", at)) {
    size_t end = text.find("\033\\", at);
    if (end == std::string::npos) die("an unfinished kitty command");
    std::string cmd = text.substr(at + 3, end - at - 3);
    size_t semi = cmd.find(';');
    std::stringstream keys(cmd.substr(0, semi));
    for (std::string kv; std::getline(keys, kv, ',');) {
      if (kv.rfind("s=", 0) == 0) im.width = std::stoi(kv.substr(2));
      if (kv.rfind("v=", 0) == 0) im.height = std::stoi(kv.substr(2));
      if (kv.rfind("f=", 0) == 0) format = std::stoi(kv.substr(2));
    }
    if (semi != std::string::npos) {  // each chunk is base64 of its own
      std::vector<uint8_t> chunk = base64(cmd.substr(semi + 1));
      bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    }
    at = end;
  }
  if (format == 100) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) die(png.message);
    png.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> pix(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, pix.data(), 0, nullptr)) die(png.message);
    im.width = static_cast<int>(png.width);
    im.height = static_cast<int>(png.height);
    for (size_t i = 0; i < pix.size(); i += 3)
      im.pixels.push_back({pix[i], pix[i + 1], pix[i + 2]});
    return im;
  }
  if (format != 32) die("a kitty picture neither in RGBA nor in PNG");
  if (bytes.size() != static_cast<size_t>(im.width) * im.height * 4)
    die("kitty data of the wrong size");
  for (size_t i = 0; i < bytes.size(); i += 4)
    im.pixels.push_back({bytes[i], bytes[i + 1], bytes[i + 2]});
  return im;
}

// Whether text has more than control sequences (CSI): a picture.
bool drawn(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "\033[") != 0) return true;
    i = text.find_first_of("@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~",
                           i + 2);
    if (i == std::string::npos) return false;
  }
  return false;
}

// The bytes b without the status rows: each from the cursor position to
// column 1 of a row through the erase to the end of that line.
std::string withoutstatus(const std::string& b) {
  std::string out;
  size_t i = 0;
  for (size_t at = b.find("\033[", i); at != std::string::npos; at = b.find("\033[", at + 1)) {
    size_t p = at + 2;
    while (p < b.size() && b[p] >= '0' && b[p] <= '9') ++p;
    if (p == at + 2 || b.compare(p, 3, ";1H") != 0) continue;
    size_t end = b.find("\033[K", p);
    if (end == std::string::npos) die("a status row that never ends");
    out.append(b, i, at - i);
    i = end + 3;
    at = end;
  }
  return out.append(b, i, std::string::npos);
}

// The last whole frame in the bytes LOG, on the alternate screen: a span
// between two cursor homes that draws something (and does not only clear
// the screen, say), less its status row.
std::string lastframe(const std::string& everything) {
  const std::string alternate = "\033[?1049h", home = "\033[H";
  std::string log = withoutstatus(everything);
  size_t from = log.rfind(alternate);
  if (from == std::string::npos) die("no frame");
  std::vector<size_t> at;
  for (size_t i = log.find(home, from); i != std::string::npos; i = log.find(home, i + 1))
    at.push_back(i);
  for (size_t k = at.size(); k-- > 1;) {
    size_t begin = at[k - 1] + home.size();
    std::string span = log.substr(begin, at[k] - begin);
    if (drawn(span)) return span;
  }
  die("no frame");
}

int last(const char* logpath, const char* outpath) {
  std::ifstream in(logpath, std::ios::binary);
  std::string frame =
      lastframe({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
  if (size_t dcs = frame.find("\033P"); dcs != std::string::npos) {
    size_t st = frame.find("\033\\", dcs);
    if (st == std::string::npos) die("unfinished sixel data");
    std::string six = frame.substr(dcs, st + 2 - dcs);
    std::ofstream(outpath, std::ios::binary) << six;
    // the size from the raster attributes: " Pan ; Pad ; Ph ; Pv
    int pan, pad, ph = 0, pv = 0;
    size_t q = six.find("q\"");
    if (q != std::string::npos)
      std::sscanf(six.c_str() + q + 2, "%d;%d;%d;%d", &pan, &pad, &ph, &pv);
    std::printf("sixel %dx%d\n", ph, pv);
    return 0;
  }
  image im = frame.find("\033_G") != std::string::npos ? kitty(frame) : braille(frame);
  if (!writeppm(outpath, im)) die("cannot write the picture");
  std::printf("%s %dx%d\n", frame.find("\033_G") != std::string::npos ? "kitty" : "braille",
              im.width, im.height);
  return 0;
}

// Where each of to pixels begins on a side of from pixels, as the terminal
// device spans them; one more entry for the end.
std::vector<int> spans(int from, int to) {
  std::vector<int> v(static_cast<size_t>(to) + 1);
  for (int i = 0; i <= to; ++i) v[i] = static_cast<int>(static_cast<int64_t>(i) * from / to);
  return v;
}

int place(const char* pngpath, int w, int h, const char* outpath) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, pngpath)) die(png.message);
  png.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> pix(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, pix.data(), 0, nullptr)) die(png.message);
  int sw = static_cast<int>(png.width), sh = static_cast<int>(png.height);
  std::vector<uint8_t> index(pix.size() / 3);
  for (size_t i = 0; i < index.size(); ++i) {
    int found = -1;
    for (int c = 0; c < 16; ++c) {
      const auto& p = platform::config::palette[c];
      if (p.r == pix[3 * i] && p.g == pix[3 * i + 1] && p.b == pix[3 * i + 2]) found = c;
    }
    if (found < 0) die("a colour not in the palette");
    index[i] = static_cast<uint8_t>(found);
  }
  // the area: its shape in lowest terms, as many times as fits
  int64_t common = std::gcd(sw, sh), shapew = sw / common, shapeh = sh / common, aw, ah;
  if (shapew <= w && shapeh <= h) {
    int64_t k = std::min(w / shapew, h / shapeh);
    aw = k * shapew;
    ah = k * shapeh;
  } else if (static_cast<int64_t>(sw) * h <= static_cast<int64_t>(sh) * w) {
    ah = h;
    aw = std::max<int64_t>(1, static_cast<int64_t>(sw) * h / sh);
  } else {
    aw = w;
    ah = std::max<int64_t>(1, static_cast<int64_t>(sh) * w / sw);
  }
  int ax = static_cast<int>((w - aw) / 2), ay = static_cast<int>((h - ah) / 2);
  // each pixel of it takes the brightest colour index of those it covers,
  // or of the one it falls on when it covers none
  std::vector<int> cols = spans(sw, static_cast<int>(aw)), rows = spans(sh, static_cast<int>(ah));
  image im{w, h, {}};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t best = 0;
      int px = x - ax, py = y - ay;
      if (px >= 0 && px < aw && py >= 0 && py < ah)
        for (int sy = rows[py]; sy < std::max(rows[py + 1], rows[py] + 1); ++sy)
          for (int sx = cols[px]; sx < std::max(cols[px + 1], cols[px] + 1); ++sx)
            best = std::max(best, index[static_cast<size_t>(sy) * sw + sx]);
      const auto& p = platform::config::palette[best];
      im.pixels.push_back({p.r, p.g, p.b});
    }
  if (!writeppm(outpath, im)) die("cannot write the picture");
  return 0;
}

}  // namespace

// Whether the bytes that juliaplot wrote are whole: each string begun
// (kitty's ESC _ G, a sixel's ESC P) is ended by its terminator ESC \,
// with no other sequence inside it, and no terminator stands alone; a
// kitty command asks for no answer (q=2), but for the question what the
// terminal has (a=q) before the pictures, and a continuation chunk (m=
// only) belongs to a transfer under way, which ends (m=0); the last thing
// before the main screen comes back is the cursor home after a frame, or
// the deletion of the kitty picture.
int check(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  bool transfer = false;
  for (size_t i = 0; i + 1 < b.size(); ++i) {
    if (b[i] != '\033') continue;
    char kind = b[i + 1];
    if (kind == '\\') die("a terminator that ends nothing at byte " + std::to_string(i));
    if (kind != '_' && kind != 'P') continue;
    bool inside = false;
    size_t end = sequences::stringend(b, i, inside);
    if (end == std::string::npos)
      die("a string begun at byte " + std::to_string(i) + " never ends");
    if (inside) die("an escape sequence inside the string begun at byte " + std::to_string(i));
    if (kind == '_' && b[i + 2] == 'G') {
      std::string keys = sequences::kittykeys(b, i, end);
      // the one question whether it has kitty graphics, before the pictures
      if (keys.find(",a=q,") != std::string::npos && b.find("\033[?1049h") > i) {
        i = end + 1;
        continue;
      }
      bool continuation = keys.find(",a=") == std::string::npos;
      std::string at = " at byte " + std::to_string(i);
      if (continuation && !transfer) die("a kitty chunk that continues no transfer" + at);
      if (!continuation && transfer) die("a kitty command inside a transfer" + at);
      if (!continuation && keys.find(",q=2,") == std::string::npos)
        die("a kitty command that asks for an answer" + at);
      transfer = keys.find(",m=1,") != std::string::npos;
    }
    i = end + 1;
  }
  if (transfer) die("a kitty transfer never ends");
  size_t leave = b.rfind("\033[?1049l");
  if (leave == std::string::npos) die("the main screen never comes back");
  size_t before = b.rfind("\033[0m\033[?25h", leave);
  if (before == std::string::npos || before + 10 != leave) die("no leave sequence");
  // the last sequence before the leave sequence, but for the modes put
  // back just before it (ESC [ ? digits h or l: the mouse's)
  size_t prior = b.rfind('\033', before - 1);
  while (prior != std::string::npos && prior > 0 && b.compare(prior, 3, "\033[?") == 0 &&
         (b[before - 1] == 'l' || b[before - 1] == 'h') &&
         b.find_first_not_of("0123456789", prior + 3) == before - 1) {
    before = prior;
    prior = b.rfind('\033', before - 1);
  }
  std::string tail = prior == std::string::npos ? "" : b.substr(prior, before - prior);
  bool home = tail == "\033[H";
  bool deleted =
      b.rfind("\033_Ga=d,", before) != std::string::npos && b.compare(before - 2, 2, "\033\\") == 0;
  if (!home && !deleted) die("the last frame lost its cursor home");
  // the mouse's modes, when they were asked for, ended after the last time
  // they were, and alternate scroll put back on
  for (const char* mode : {"1002", "1006", "1016"}) {
    std::string on = std::string("\033[?") + mode + "h", off = std::string("\033[?") + mode + "l";
    size_t lastoff = b.rfind(off), laston = b.rfind(on);
    if (laston != std::string::npos && (lastoff == std::string::npos || lastoff < laston))
      die(std::string("the mode ") + mode + " is left on");
  }
  size_t scrolloff = b.rfind("\033[?1007l"), scrollon = b.rfind("\033[?1007h");
  if (scrolloff != std::string::npos && (scrollon == std::string::npos || scrollon < scrolloff))
    die("alternate scroll is left off");
  std::printf("whole\n");
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "check") == 0) return check(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "last") == 0) return last(argv[2], argv[3]);
  if (argc == 6 && std::strcmp(argv[1], "place") == 0)
    return place(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), argv[5]);
  std::fprintf(
      stderr,
      "usage: frames check LOG | frames last LOG OUT | frames place PNG WIDTH HEIGHT OUT\n");
  return 2;
}
