// The window device: the screen in a desktop window through SDL2, scaled
// by a whole factor and shown at the display's refresh rate. SDL lives on
// the presenter's thread alone, from its start to its end.

#include <SDL.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/config.h"
#include "platform/machine.h"

namespace platform::detail {
namespace {

// Keys that only change others: pressed alone they end nothing, so that
// Alt+Tab to another window leaves the drawing running.
bool modifieronly(SDL_Keycode key) {
  switch (key) {
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_LGUI:
    case SDLK_RGUI:
    case SDLK_MODE:
    case SDLK_CAPSLOCK:
    case SDLK_NUMLOCKCLEAR:
    case SDLK_SCROLLLOCK:
    case SDLK_UNKNOWN:
      return true;
    default:
      return false;
  }
}

class window final : public device {
 public:
  bool open(uint32_t& width, uint32_t& height, bool, std::string& why) override {
    // the program's own handlers end the drawing on SIGINT and SIGTERM
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // without a display SDL would settle for a video driver that shows
    // nothing; SDL_VIDEODRIVER still picks one on purpose
    if (!hasdisplay() && !std::getenv("SDL_VIDEODRIVER")) {
      why = "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
      return false;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      why = SDL_GetError();
      return false;
    }
    w = width;
    h = height;

    // the largest whole scale that fits the usable display area
    int scale = 1;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0)
      scale = std::max(1, std::min(usable.w / static_cast<int>(w), usable.h / static_cast<int>(h)));
    SDL_DisplayMode display;
    int rate = SDL_GetCurrentDisplayMode(0, &display) == 0 ? display.refresh_rate : 0;
    frame = rate > 0 ? 1000000000u / static_cast<uint64_t>(rate) : config::fallbackframe;

    win = SDL_CreateWindow("juliaplot", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                           static_cast<int>(w) * scale, static_cast<int>(h) * scale,
                           SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (win) {
      // no vsync: presenting must never hold up the drawing
      ren = SDL_CreateRenderer(win, -1, SDL_RENDERER_ACCELERATED);
      if (!ren) ren = SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE);
    }
    if (ren) {
      SDL_RenderSetLogicalSize(ren, static_cast<int>(w), static_cast<int>(h));
      SDL_RenderSetIntegerScale(ren, SDL_TRUE);
      tex = SDL_CreateTexture(ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                              static_cast<int>(w), static_cast<int>(h));
    }
    if (!tex) {
      why = SDL_GetError();
      std::string ignored;
      close(ignored);
      return false;
    }
    for (int i = 0; i < 16; ++i)
      argb[i] = 0xFF000000u | config::palette[i].r << 16 | config::palette[i].g << 8 |
                config::palette[i].b;
    stale = true;
    return true;
  }

  // Takes the window's events all the time and presents at the display's
  // refresh rate whatever changed, or never faster than a frame takes.
  void present(const screen& s) override {
    uint64_t next = clocknow();
    bool first = true;
    while (!stopping()) {
      events();
      uint64_t now = clocknow();
      if (now >= nexttitle) {
        uint64_t passes = passesrun();
        if (passes > 0) {
          std::string title =
              "juliaplot - " + grouped(passes) + " passes, " + grouped(litof(s)) + " pixels";
          SDL_SetWindowTitle(win, title.c_str());
        }
        nexttitle = now + config::titleinterval;
      }
      if (now >= next) {
        if (first) {  // the blank screen, before the first pass
          takedirty(s, [](uint32_t) {});
          convert(s, 0, h);
          first = false;
          stale = true;
        }
        show(s);
        next += frame;
        if (next <= clocknow()) next = clocknow() + frame;  // skipped, not queued
      }
      presentwait(std::min(next, clocknow() + config::eventlook));
    }
  }

  bool haskeys() const override { return true; }

  bool close(std::string&) override {
    if (tex) SDL_DestroyTexture(tex);
    if (ren) SDL_DestroyRenderer(ren);
    if (win) SDL_DestroyWindow(win);
    tex = nullptr;
    ren = nullptr;
    win = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
    return true;
  }

 private:
  void events() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (e.type == SDL_KEYDOWN && !e.key.repeat && !modifieronly(e.key.keysym.sym))
        pushkey(e.key.keysym.sym);
      else if (e.type == SDL_QUIT ||
               (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE))
        pushkey(0);  // the close button ends the drawing the way a key does
      else if (e.type == SDL_WINDOWEVENT)
        stale = true;  // exposed, resized, moved to another display
    }
  }

  // Converts the rows that changed since the last picture through the
  // palette into the texture, a band of neighbouring rows at a time, and
  // presents it, letterboxed at a whole scale. Once the set has filled
  // in, few rows change from one picture to the next.
  void show(const screen& s) {
    uint32_t first = 0, last = 0;  // the band of rows being gathered
    bool changed = false;
    takedirty(s, [&](uint32_t y) {
      if (changed && y == last) {
        last = y + 1;
        return;
      }
      if (changed) convert(s, first, last);
      first = y;
      last = y + 1;
      changed = true;
    });
    if (changed) convert(s, first, last);
    if (!changed && !stale) return;
    SDL_SetRenderDrawColor(ren, 0, 0, 0, 255);
    SDL_RenderClear(ren);
    SDL_RenderCopy(ren, tex, nullptr, nullptr);
    SDL_RenderPresent(ren);
    stale = false;
  }

  // Rows first up to last of the screen into the texture.
  void convert(const screen& s, uint32_t first, uint32_t last) {
    band.resize(static_cast<size_t>(w) * (last - first));
    for (uint32_t y = first; y < last; ++y) {
      size_t from = static_cast<size_t>(y) * w;
      uint32_t* to = &band[static_cast<size_t>(y - first) * w];
      for (uint32_t x = 0; x < w; ++x) to[x] = argb[pixelat(s, from + x) & 15];
    }
    SDL_Rect rows{0, static_cast<int>(first), static_cast<int>(w), static_cast<int>(last - first)};
    SDL_UpdateTexture(tex, &rows, band.data(), static_cast<int>(w * sizeof(uint32_t)));
  }

  SDL_Window* win = nullptr;
  SDL_Renderer* ren = nullptr;
  SDL_Texture* tex = nullptr;
  uint32_t w = 0, h = 0;
  uint32_t argb[16] = {};
  std::vector<uint32_t> band;  // converted rows on their way to the texture
  uint64_t frame = config::fallbackframe, nexttitle = 0;
  bool stale = true;
};

}  // namespace

std::unique_ptr<device> makewindow() {
  return std::make_unique<window>();
}

}  // namespace platform::detail
