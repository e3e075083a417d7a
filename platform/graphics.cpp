// Graphics: the screen in memory, the choice of device, and the life from
// initgraph to closegraph.

#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/config.h"
#include "platform/machine.h"

namespace platform {

namespace detail {
screen fb;
}

namespace {

using namespace detail;

std::unique_ptr<device> dev;
int result = grOk;
std::string why;
uint64_t nexttick = 0;

int fail(int code, std::string reason) {
  why = std::move(reason);
  return code;
}

// A side of JULIAPLOT_MODE: digits, from smallestside to largestside.
bool parseside(const char*& text, uint32_t& side) {
  uint32_t v = 0;
  const char* begin = text;
  while (*text >= '0' && *text <= '9' && text - begin < 6)
    v = v * 10 + static_cast<uint32_t>(*text++ - '0');
  side = v;
  return text != begin && v >= config::smallestside && v <= config::largestside;
}

// JULIAPLOT_MODE=WIDTHxHEIGHT; false when it is malformed or out of range.
bool parsemode(const char* text, uint32_t& width, uint32_t& height) {
  if (!parseside(text, width) || *text++ != 'x') return false;
  return parseside(text, height) && *text == '\0';
}

// Opens the device that JULIAPLOT_DEVICE names, or the first that can be
// opened: the window, the terminal, the image when there is a file to
// save it to.
int opendevice(uint32_t& width, uint32_t& height, bool given) {
  const char* name = std::getenv("JULIAPLOT_DEVICE");
  std::string wanted = name && *name ? name : "auto";
  std::string reason;
  if (wanted == "image" || wanted == "window" || wanted == "terminal") {
    dev = wanted == "image" ? makeimage() : wanted == "window" ? makewindow() : maketerminal();
    if (dev->open(width, height, given, reason)) return grOk;
    dev.reset();
    return fail(grNotDetected, wanted + " device: " + reason);
  }
  if (wanted != "auto")
    return fail(grInvalidDevice,
                "JULIAPLOT_DEVICE: \"" + wanted + "\" is not one of auto, window, terminal, image");

  std::string tried;
  if (hasdisplay()) {
    dev = makewindow();
    if (dev->open(width, height, given, reason)) return grOk;
    tried = "window: " + reason + "; ";
  } else {
    tried = "window: no display; ";
  }
  if (ttyopen() >= 0) {
    dev = maketerminal();
    if (dev->open(width, height, given, reason)) return grOk;
    tried += "terminal: " + reason + "; ";
  } else {
    tried += std::string("terminal: ") + ttymissing() + "; ";
  }
  const char* save = std::getenv("JULIAPLOT_SAVE");
  if (save && *save) {
    dev = makeimage();
    if (dev->open(width, height, given, reason)) return grOk;
    tried += "image: " + reason;
  } else {
    tried += "image: JULIAPLOT_SAVE names no file";
  }
  dev.reset();
  return fail(grNotDetected, "no device could be opened (" + tried + ")");
}

// Closes a device that was opened for a start that then failed, and gives
// the terminal back as it was.
void abandon() {
  dev->close();
  dev.reset();
  ttyrestore();
}

int start() {
  uint32_t width = config::defaultwidth, height = config::defaultheight;
  const char* mode = std::getenv("JULIAPLOT_MODE");
  bool given = mode && *mode;
  if (given && !parsemode(mode, width, height))
    return fail(grInvalidMode, std::string("JULIAPLOT_MODE: \"") + mode +
                                   "\" is not WIDTHxHEIGHT, each from 2 to 16384");
  std::string reason;
  if (!keysetup(reason)) return fail(grNoKeyboard, reason);

  int code = opendevice(width, height, given);
  if (code != grOk) return code;
  if (!dev->haskeys() && ttyopen() < 0 && !havescriptedkey()) {
    abandon();
    return fail(grNoKeyboard,
                "no keyboard: no terminal and no window to press a key in, and no "
                "JULIAPLOT_KEY_AFTER, so the drawing could never end");
  }

  // calloc: a large screen costs only the pages that are drawn on
  fb.pixels = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(width) * height, 1));
  if (!fb.pixels) {
    abandon();
    return fail(grNoLoadMem, "not enough memory for a screen of " + std::to_string(width) + "x" +
                                 std::to_string(height));
  }
  fb.width = width;
  fb.height = height;
  fb.lit = 0;

  keyreset();
  ttyraw();
  catchsignals();
  uint64_t now = clocknow();
  dev->tick(fb, 0);  // the blank screen, before the first pass
  nexttick = now + dev->interval();
  return grOk;
}

}  // namespace

namespace detail {

bool hasdisplay() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wayland && *wayland);
}

std::string grouped(uint64_t n) {
  std::string digits = std::to_string(n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

void graphicstick(uint64_t now, uint64_t passes) {
  if (!dev || dev->interval() == 0 || now < nexttick) return;
  dev->tick(fb, passes);
  nexttick = clocknow() + dev->interval();
}

}  // namespace detail

void initgraph(int16_t* driver, int16_t* mode, const char* /*path: no driver files here*/) {
  std::fflush(stdout);
  result = start();
  if (result == grOk) {
    *driver = 0;
    *mode = 0;
  }
}

int graphresult() {
  int r = result;
  result = grOk;
  return r;
}

const char* grapherrormsg(int code) {
  return code == grOk ? "no error" : why.c_str();
}

void closegraph() {
  if (!dev) return;
  const char* save = std::getenv("JULIAPLOT_SAVE");
  std::string reason;
  if (save && *save && !savepng(save, fb, reason)) result = fail(grIOError, reason);
  dev->close();
  dev.reset();
  ttyrestore();
  std::free(fb.pixels);
  fb = screen{};
  releasesignals();
}

}  // namespace platform
