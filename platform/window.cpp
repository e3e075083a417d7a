// The window device: the screen in a desktop window through SDL2, scaled
// by a whole factor and shown at the display's refresh rate. SDL lives on
// the presenter's thread alone, from its start to its end.

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>
#include <wayland-client.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/config.h"
#include "platform/device.h"
#include "platform/drawing.h"
#include "platform/gesture.h"
#include "platform/reduction.h"
#include "platform/settings.h"

namespace platform::detail {
namespace {

// --- keys -------------------------------------------------------------------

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

// --- a display that goes away -----------------------------------------------

// A display that goes away while the window is open (the X server ends,
// the connection breaks, the window is destroyed from outside) would have
// Xlib end the program; instead the window's failure is published with
// why, which ends the drawing as a key does. Xlib calls these on the presenter's thread, the
// only one that calls it. They are in place before SDL first calls Xlib,
// and SDL's own handler passes the errors it does not expect on to them.
std::atomic<bool> displaylost{false};
bool connectionlost = false;  // the presenter's alone: the Wayland connection broke
// The window is opening: an X error then fails the opening.
bool opening = false;
std::string openingerror;

int onxerror(Display* display, XErrorEvent* e) {
  char text[256];
  XGetErrorText(display, e->error_code, text, sizeof text);
  if (opening) {
    if (openingerror.empty()) openingerror = std::string("X error: ") + text;
    return 0;
  }
  if (!displaylost.exchange(true))
    devicefailed(std::string("the window was lost (X error: ") + text + ")");
  return 0;
}

// Neither Xlib nor SDL over it can go on over a broken connection: they
// wait for replies that never come, or take the missing ones for data. So
// the presenter never returns into them: the device is given up, the
// opening failed or the drawing ended, and the thread left where it is.
[[noreturn]] int onxioerror(Display*) {
  giveup(opening ? "the display was lost while the window opened (the connection to the X "
                   "server broke)"
                 : "the display was lost (the connection to the X server broke)");
}

// --- the display before SDL meets it ----------------------------------------

// libwayland's own messages (a socket that is not there, a connection that
// broke) stay off standard error: the program says in one line what they
// mean. SDL's Wayland driver loads the same library, so this holds there too.
void quietwayland(const char*, va_list) {}

// Why the Wayland compositor that WAYLAND_DISPLAY names does not count as a
// display, asked of it in one round trip before SDL meets it, or empty when
// it does: it answers and has a seat. A compositor with no seat has no keys
// to end the drawing with, and SDL 2.26 crashes in its start there.
// seatless is set when that is why.
std::string whynotwayland(const std::string& name, bool& seatless) {
  seatless = false;
  // a connection handed over by the compositor that started the program
  // can be taken once only: SDL's
  if (!setting().waylandsocket.empty()) return {};
  const std::string& runtime = setting().runtimedir;
  if (name[0] != '/' && (runtime.empty() || runtime[0] != '/'))
    return "cannot be reached (XDG_RUNTIME_DIR, the folder of its socket, is not set)";
  wl_display* d = wl_display_connect(name.c_str());
  if (!d) return std::string("cannot be reached (") + std::strerror(errno) + ")";
  static const wl_registry_listener listener = {
      [](void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
        if (std::strcmp(interface, "wl_seat") == 0) *static_cast<bool*>(data) = true;
      },
      [](void*, wl_registry*, uint32_t) {},
  };
  bool seat = false;
  wl_registry* registry = wl_display_get_registry(d);
  wl_registry_add_listener(registry, &listener, &seat);
  int answered = wl_display_roundtrip(d);
  wl_registry_destroy(registry);
  wl_display_disconnect(d);
  if (answered < 0) return "cannot be reached (the compositor does not answer)";
  if (seat) return {};
  seatless = true;
  return "has no keyboard (the compositor offers no seat)";
}

// Over a broken connection the GL libraries' own clean-up at exit waits
// forever for the dead display: once the program has said and saved all
// it had to, it ends with its status and without them.
void endwithoutlibraries(int status, void*) {
  std::fflush(nullptr);
  _exit(status);
}

// --- the window -------------------------------------------------------------

class window final : public device {
 public:
  bool open(settings::screenmode& mode, std::string& why) override {
    displaylost = false;
    connectionlost = false;
    opening = true;
    openingerror.clear();
    // before SDL's first call to Xlib, which keeps the handlers it finds
    XSetErrorHandler(onxerror);
    XSetIOErrorHandler(onxioerror);
    bool opened = openwindow(mode, why);
    opening = false;
    if (opened && !openingerror.empty()) {
      why = "the window could not be made (" + openingerror + ")";
      std::string ignored;
      close(ignored);
      return false;
    }
    return opened;
  }

  // The window's story: the display, the window on it, its renderer, the
  // texture the screen is converted into, and the first frame to come.
  bool openwindow(const settings::screenmode& mode, std::string& why) {
    bool x11 = false;
    if (!opendisplay(x11, why)) return false;
    screenwidth = mode.width;
    screenheight = mode.height;
    if (!makewindow() || !makerenderer(x11) || !maketexture()) {
      why = SDL_GetError();
      std::string ignored;
      close(ignored);
      return false;
    }
    firstframe();
    return true;
  }

  // SDL's video on the display that is named: Wayland when its compositor
  // answers and has a seat, else X11, or the driver SDL_VIDEODRIVER picks.
  // x11: SDL's X11 driver it is. False with why, SDL's video closed.
  bool opendisplay(bool& x11, std::string& why) {
    // the program takes SIGINT and SIGTERM itself, on a thread of its own
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    wl_log_set_handler_client(quietwayland);
    // without a display SDL would settle for a video driver that shows
    // nothing; SDL_VIDEODRIVER still picks one on purpose
    bool chosen = !setting().videodriver.empty();
    if (!hasdisplay() && !chosen) {
      why = "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
      return false;
    }
    // a Wayland compositor counts when it answers and has a seat; one that
    // does not leaves X11 where DISPLAY names that too
    const settings& set = setting();
    std::string nowayland;
    bool seatless = false;
    if (!set.wayland.empty()) nowayland = whynotwayland(set.wayland, seatless);
    std::string waylandwhy = nowayland.empty() ? "" : "display " + set.wayland + ": " + nowayland;
    if (!chosen && !waylandwhy.empty() && set.display.empty()) {
      why = waylandwhy;
      return false;
    }
    if (chosen && seatless && set.videodriver.find("wayland") != std::string::npos) {
      why = waylandwhy;  // SDL would crash there
      return false;
    }
    // only the drivers of the display that is named
    if (!chosen)
      SDL_SetHint(SDL_HINT_VIDEODRIVER,
                  waylandwhy.empty() && !set.wayland.empty() ? "wayland,x11" : "x11");
    if (!initvideo()) {
      why = (waylandwhy.empty() ? "" : waylandwhy + "; ") + displayname() + ": cannot be opened (" +
            SDL_GetError() + ")";
      return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!chosen &&
        !(driver && (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0))) {
      why = displayname() + ": cannot be reached (SDL found only the video driver \"" +
            (driver ? driver : "") + "\", which shows no window)";
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      SDL_Quit();
      return false;
    }
    x11 = driver && std::strcmp(driver, "x11") == 0;
    return true;
  }

  // The window, sized to the screen and the display's usable bounds, and
  // the display's refresh rate for the frames' pace. False: SDL says why.
  bool makewindow() {
    // a mode larger than the display is shrunk by a whole factor to fit;
    // a smaller one is enlarged by the largest whole scale that fits
    int scale = 1;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
      shrink = std::max({1u, ceildiv(screenwidth, static_cast<uint32_t>(usable.w)),
                         ceildiv(screenheight, static_cast<uint32_t>(usable.h))});
      scale = std::max(1, std::min(usable.w / static_cast<int>(ceildiv(screenwidth, shrink)),
                                   usable.h / static_cast<int>(ceildiv(screenheight, shrink))));
    }
    SDL_DisplayMode display;
    int rate = SDL_GetCurrentDisplayMode(0, &display) == 0 ? display.refresh_rate : 0;
    refresh = rate > 0 ? 1000000000u / static_cast<uint64_t>(rate) : config::fallbackframe;

    win = SDL_CreateWindow("juliaplot", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                           static_cast<int>(ceildiv(screenwidth, shrink)) * scale,
                           static_cast<int>(ceildiv(screenheight, shrink)) * scale,
                           SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!win) return false;
    watchdisplay();
    return true;
  }

  // The window's renderer. No vsync: presenting must never hold up the
  // drawing. On X11, SDL's software renderer into the window's shared
  // memory: no OpenGL, not even SDL's probe of it (faster up to a full-HD
  // window, and a seventh of the memory); SDL's Wayland driver has no
  // frame buffer of its own and needs OpenGL. False: SDL says why.
  bool makerenderer(bool x11) {
    if (x11) {
      SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
      SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
      ren = SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE);
    } else {
      ren = SDL_CreateRenderer(win, -1, SDL_RENDERER_ACCELERATED);
      if (!ren) ren = SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE);
    }
    return ren != nullptr;
  }

  // The streaming texture the screen is converted into, the largest the
  // renderer takes, and the window's size for what follows. False: SDL
  // says why.
  bool maketexture() {
    watchwindow();
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(ren, &info) == 0 && info.max_texture_width > 0 &&
        info.max_texture_height > 0) {
      maxtexturewidth = static_cast<uint32_t>(info.max_texture_width);
      maxtextureheight = static_cast<uint32_t>(info.max_texture_height);
    }
    outputsize(shownwidth, shownheight);
    bool made = fit(true);
    retake = false;  // the screen is blank: no row to take again (a large one is never read whole)
    return made;
  }

  // The window's size in pixels, not points (a scaled display has more).
  void outputsize(int& w, int& h) {
    if (SDL_GetRendererOutputSize(ren, &w, &h) != 0 || w <= 0 || h <= 0) {
      w = static_cast<int>(texturewidth);
      h = static_cast<int>(textureheight);
    }
  }

  // The texture for the screen in the window as it is now: the screen
  // shrunk by a whole factor when the window is smaller, by the brightest
  // of each block so that thin lines survive, and where the renderer
  // takes no texture that large; made anew when that changes (or always),
  // its rows then all wanted again. False: SDL says why.
  bool fit(bool always) {
    int w, h;
    outputsize(w, h);
    uint32_t factor =
        std::max({1u, ceildiv(screenwidth, static_cast<uint32_t>(std::max(w, 1))),
                  ceildiv(screenheight, static_cast<uint32_t>(std::max(h, 1))),
                  ceildiv(screenwidth, maxtexturewidth), ceildiv(screenheight, maxtextureheight)});
    if (!always && factor == shrink && tex) return true;
    shrink = factor;
    texturewidth = ceildiv(screenwidth, shrink);
    textureheight = ceildiv(screenheight, shrink);
    if (shrink > 1)
      shrunk.reset(screenwidth, reduction::blocks(screenwidth, shrink),
                   reduction::blocks(screenheight, shrink));
    if (tex) SDL_DestroyTexture(tex);
    tex = SDL_CreateTexture(ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                            static_cast<int>(texturewidth), static_cast<int>(textureheight));
    retake = stale = true;
    return tex != nullptr;
  }

  // Where the texture goes in the window, in its pixels: whole, centred,
  // enlarged by the largest whole factor that fits.
  SDL_Rect placed() {
    int w, h;
    outputsize(w, h);
    int tw = static_cast<int>(texturewidth), th = static_cast<int>(textureheight);
    int scale = std::max(1, std::min(w / std::max(tw, 1), h / std::max(th, 1)));
    return {(w - tw * scale) / 2, (h - th * scale) / 2, tw * scale, th * scale};
  }

  // A place in the window, in its points as SDL's mouse events give it,
  // as a place on the screen, in the screen's pixels: the middle of the
  // window's pixel there, as the mapping counts a pixel's place: pixel i
  // of the screen from i to i + 1, i itself being the place the mapping
  // puts there (the terminal counts the same way). The click's slop is the
  // window's pixels too.
  void onscreen(int wx, int wy, double& x, double& y) {
    int pw, ph, ww, wh;
    outputsize(pw, ph);
    SDL_GetWindowSize(win, &ww, &wh);
    double rx = ww > 0 ? static_cast<double>(pw) / ww : 1;
    double ry = wh > 0 ? static_cast<double>(ph) / wh : 1;
    SDL_Rect at = placed();
    double sx = static_cast<double>(screenwidth) / at.w;
    double sy = static_cast<double>(screenheight) / at.h;
    x = (wx * rx + 0.5 - at.x) * sx - 0.5;
    y = (wy * ry + 0.5 - at.y) * sy - 0.5;
    slop = config::clickslop * sx;
  }

  // The palette as the texture's colours, and the whole screen wanted in
  // the first frame.
  void firstframe() {
    for (int i = 0; i < 16; ++i)
      argb[i] = 0xFF000000u | config::palette[i].r << 16 | config::palette[i].g << 8 |
                config::palette[i].b;
    stale = true;
  }

  // The window's events, at least every eventlook, and its title with the
  // progress every titleinterval; nothing once the display is lost, as
  // there is nothing more to show it on.
  uint64_t look(const screen& s) override {
    if (displaylost) return never;
    events();
    if (displaylost) return never;  // lost in these events: no more calls to it
    uint64_t now = clocknow();
    if (refit) {
      refit = false;
      if (!fit(false)) devicefailed(std::string("the window's picture: ") + SDL_GetError());
    }
    // the complete method draws anew at the window's size once the
    // resizing has stopped, unless JULIAPLOT_MODE fixes the mode
    if (resizedat && now >= resizedat + config::resizesettle) {
      resizedat = 0;
      int w, h;
      outputsize(w, h);
      if (w != shownwidth || h != shownheight) {
        shownwidth = w;
        shownheight = h;
        gesture g;
        g.what = gesture::resized;
        // the modes JULIAPLOT_MODE may name: a larger window shows it shrunk
        g.width = std::clamp(static_cast<uint32_t>(w), config::smallestside, config::largestside);
        g.height = std::clamp(static_cast<uint32_t>(h), config::smallestside, config::largestside);
        publishgesture(g);
      }
    }
    if (now >= nexttitle) {
      uint64_t passes = passesseen();
      if (passes > 0 || completion() != 0) settitle(progresstitle(passes, litof(s)));
      nexttitle = now + config::titleinterval;
    }
    uint64_t next = now + config::eventlook;
    return resizedat ? std::min(next, resizedat + config::resizesettle) : next;
  }

  bool due() override { return retake || stale; }

  // A new drawing, on a screen cleared or of a new size: the texture for
  // it, every row taken again.
  void newscreen(const screen& s) override {
    screenwidth = s.width;
    screenheight = s.height;
    if (!fit(true)) devicefailed(std::string("the window's picture: ") + SDL_GetError());
    nexttitle = 0;
  }

  // all: the whole texture is converted at once, from the shrunk rows it
  // has taken or from the screen, so only the rows that changed come.
  bool prepare(bool all) override {
    whole = all || retake;
    return std::exchange(retake, false);
  }

  // A changed row, converted through the palette into the texture a band
  // of neighbouring rows at a time; once the set has filled in, few rows
  // change from one picture to the next. Shrunk, its texture row is the
  // brightest of its block of screen rows, so that thin lines survive.
  void row(const screen& s, uint32_t y) override {
    if (displaylost) return;
    if (shrink > 1) {
      shrunk.take(s, y);
      y /= shrink;
    }
    if (whole) return;  // every row is converted at once
    if (banded && y < bandend) return;
    if (banded && y == bandend) {
      bandend = y + 1;
      return;
    }
    if (banded) convert(s, bandfirst, bandend);
    bandfirst = y;
    bandend = y + 1;
    banded = true;
  }

  // Presents what changed (everything when all), letterboxed at a whole
  // scale, at the display's refresh rate: a frame that is late is skipped,
  // not queued.
  uint64_t draw(const screen& s, bool all, uint64_t now) override {
    if (displaylost) return never;
    if (all)
      convert(s, 0, textureheight);
    else if (banded)
      convert(s, bandfirst, bandend);
    bool changed = banded;
    banded = false;
    double x0, y0, x1, y1;
    bool box = dragbox(x0, y0, x1, y1);
    if (changed || stale || all || box) {
      SDL_SetRenderDrawColor(ren, 0, 0, 0, 255);
      SDL_RenderClear(ren);
      SDL_Rect at = placed();
      SDL_RenderCopy(ren, tex, nullptr, &at);
      if (box) drawbox(at, x0, y0, x1, y1);
      SDL_RenderPresent(ren);
      stale = box;  // once more when the box is gone
    }
    nextframe = (nextframe ? nextframe : now) + refresh;
    if (nextframe <= clocknow()) nextframe = clocknow() + refresh;
    return nextframe;
  }

  bool haskeys() const override { return true; }

  bool close(std::string& /*why*/) override {
    if (!connectionlost) {  // over a broken Wayland connection SDL is not called again
      if (tex) SDL_DestroyTexture(tex);
      if (ren) SDL_DestroyRenderer(ren);
      if (win) SDL_DestroyWindow(win);
      // a window destroyed from outside leaves errors of its own destroying
      // queued: they are taken here, by the handler that only notes them,
      // before the connection closes
      if (xdisplay) XSync(xdisplay, False);
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      SDL_Quit();
    } else
      on_exit(endwithoutlibraries, nullptr);
    tex = nullptr;
    ren = nullptr;
    win = nullptr;
    return true;  // a display lost was published when it was
  }

 private:
  static uint32_t ceildiv(uint32_t a, uint32_t b) { return (a + b - 1) / b; }

  // SDL's video, for the drivers chosen. An X server under a heavy load
  // now and then refuses a connection that it takes a moment later: a
  // display that cannot be opened is tried twice more, a tenth and three
  // tenths of a second later, before it counts as not there.
  static bool initvideo() {
    for (int wait : {100, 300, 0}) {
      if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
      if (wait == 0) break;
      SDL_Delay(static_cast<Uint32>(wait));
    }
    return false;
  }

  static std::string displayname() {
    const settings& s = setting();
    if (!s.display.empty()) return "display " + s.display;
    if (!s.wayland.empty()) return "display " + s.wayland;
    return "display";
  }

  // The Wayland connection, where that is under the window, to tell a lost
  // compositor from a close request.
  void watchdisplay() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(win, &info) && info.subsystem == SDL_SYSWM_WAYLAND)
      wldisplay = info.info.wl.display;
  }

  // The X window under the window, once the renderer is made: an OpenGL
  // renderer makes the window anew.
  void watchwindow() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(win, &info) || info.subsystem != SDL_SYSWM_X11) return;
    xdisplay = info.info.x11.display;
    xwindow = info.info.x11.window;
    settitle("juliaplot");
  }

  // Whether the Wayland connection has broken: SDL then asks to quit.
  bool waylandlost() {
    if (!wldisplay || wl_display_get_error(wldisplay) == 0) return false;
    connectionlost = true;
    if (!displaylost.exchange(true))
      devicefailed("the display was lost (the connection to the Wayland compositor broke)");
    return true;
  }

  // The window's title. On X11 its classic WM_NAME is then stored again as
  // a STRING, which every X client reads: SDL stores it in the locale's
  // encoding, under C.UTF-8 with a type named "UTF-8" that none knows. The
  // title is ASCII, which Latin-1 holds as it is.
  void settitle(const std::string& title) {
    SDL_SetWindowTitle(win, title.c_str());
    if (!xdisplay || connectionlost || displaylost) return;
    XChangeProperty(xdisplay, xwindow, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()),
                    static_cast<int>(title.size()));
    XFlush(xdisplay);
  }

  void events() {
    SDL_Event e;
    while (!displaylost && SDL_PollEvent(&e)) {
      if (e.type == SDL_KEYDOWN && !e.key.repeat && !modifieronly(e.key.keysym.sym))
        pushkey(e.key.keysym.sym);
      else if (e.type == SDL_QUIT ||
               (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) {
        if (!waylandlost()) publish({event::closed, 0, {}});
      } else if (e.type == SDL_WINDOWEVENT) {
        stale = true;  // exposed, resized, moved to another display
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          refit = true;
          if (resizes) resizedat = clocknow();
        }
      } else if (e.type == SDL_MOUSEMOTION || e.type == SDL_MOUSEBUTTONDOWN ||
                 e.type == SDL_MOUSEBUTTONUP || e.type == SDL_MOUSEWHEEL) {
        mouse(e);
      }
    }
  }

  // What the mouse did, as the pointer's place and buttons on the screen.
  void mouse(const SDL_Event& e) {
    pointer p;
    if (e.type == SDL_MOUSEMOTION) {
      mousex = e.motion.x;
      mousey = e.motion.y;
      p.what = pointer::motion;
      nexttitle = std::min(nexttitle, clocknow() + config::titlefollow);
    } else if (e.type == SDL_MOUSEWHEEL) {
      int notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
      if (notches == 0) return;
      p.what = pointer::wheel;
      p.button = notches > 0 ? 1 : -1;
      onscreen(mousex, mousey, p.x, p.y);
      for (int i = 0; i < std::min(std::abs(notches), 4); ++i) pointerdid(p, slop);
      return;
    } else {
      mousex = e.button.x;
      mousey = e.button.y;
      p.what = e.type == SDL_MOUSEBUTTONDOWN ? pointer::press : pointer::release;
      switch (e.button.button) {
        case SDL_BUTTON_LEFT:
          p.button = 1;
          break;
        case SDL_BUTTON_MIDDLE:
          p.button = 2;
          break;
        case SDL_BUTTON_RIGHT:
          p.button = 3;
          break;
        case SDL_BUTTON_X1:
          if (p.what == pointer::release) return;
          p.button = 8;
          break;
        default:
          return;
      }
      stale = true;  // a box begins or ends
    }
    onscreen(mousex, mousey, p.x, p.y);
    pointerdid(p, slop);
    double x0, y0, x1, y1;
    if (dragbox(x0, y0, x1, y1)) stale = true;
  }

  // The rectangle being dragged, over the picture placed at at (never
  // into the screen), from the screen's pixels to the window's.
  void drawbox(const SDL_Rect& at, double x0, double y0, double x1, double y1) {
    double sx = at.w / static_cast<double>(screenwidth);
    double sy = at.h / static_cast<double>(screenheight);
    auto l = static_cast<int>(at.x + (std::min(x0, x1) + 0.5) * sx);
    auto t = static_cast<int>(at.y + (std::min(y0, y1) + 0.5) * sy);
    auto r = static_cast<int>(at.x + (std::max(x0, x1) + 0.5) * sx);
    auto b = static_cast<int>(at.y + (std::max(y0, y1) + 0.5) * sy);
    SDL_Rect box{l, t, r - l + 1, b - t + 1};
    const auto& c = config::palette[config::dragcolour];
    SDL_SetRenderDrawColor(ren, c.r, c.g, c.b, 255);
    SDL_RenderDrawRect(ren, &box);
  }

  // Texture rows first up to last into the texture.
  void convert(const screen& s, uint32_t first, uint32_t last) {
    band.resize(static_cast<size_t>(texturewidth) * (last - first));
    for (uint32_t y = first; y < last; ++y) {
      uint32_t* to = &band[static_cast<size_t>(y - first) * texturewidth];
      if (shrink > 1) {
        const uint8_t* from = shrunk.row(y);
        for (uint32_t x = 0; x < texturewidth; ++x) to[x] = argb[from[x] & 15];
      } else {
        size_t from = static_cast<size_t>(y) * screenwidth;
        for (uint32_t x = 0; x < screenwidth; ++x) to[x] = argb[pixelat(s, from + x) & 15];
      }
    }
    SDL_Rect rows{0, static_cast<int>(first), static_cast<int>(texturewidth),
                  static_cast<int>(last - first)};
    SDL_UpdateTexture(tex, &rows, band.data(), static_cast<int>(texturewidth * sizeof(uint32_t)));
  }

  SDL_Window* win = nullptr;
  Display* xdisplay = nullptr;  // the X connection and window under it, on X11
  Window xwindow = 0;
  wl_display* wldisplay = nullptr;  // the Wayland connection under it, on Wayland
  SDL_Renderer* ren = nullptr;
  SDL_Texture* tex = nullptr;
  uint32_t screenwidth = 0, screenheight = 0;    // the screen
  uint32_t shrink = 1;                           // screen pixels a texture pixel, each way
  uint32_t texturewidth = 0, textureheight = 0;  // the texture
  reduction shrunk;                              // texturewidth x textureheight, when shrink > 1
  uint32_t argb[16] = {};
  std::vector<uint32_t> band;                // converted rows on their way to the texture
  uint64_t refresh = config::fallbackframe;  // nanoseconds from one frame to the next
  uint64_t nexttitle = 0, nextframe = 0;
  bool stale = true;    // exposed, resized: presented again
  bool retake = false;  // the texture is new: every row is wanted
  bool refit = false;   // the window's size changed
  // the complete method draws anew at a new size, unless the mode is fixed
  bool resizes = setting().complete && !setting().mode.given;
  uint64_t resizedat = 0;               // when the size last changed, 0: not since
  int shownwidth = 0, shownheight = 0;  // the window's size the screen is drawn for
  uint32_t maxtexturewidth = 1u << 14, maxtextureheight = 1u << 14;
  int mousex = 0, mousey = 0;           // the pointer, in the window's points
  double slop = config::clickslop;      // a click's slop, in the screen's pixels
  bool whole = false;                   // this frame converts every row
  bool banded = false;                  // rows gathered for the texture
  uint32_t bandfirst = 0, bandend = 0;  // the texture rows of the band
};

}  // namespace

std::unique_ptr<device> makewindow() {
  return std::make_unique<window>();
}

}  // namespace platform::detail
