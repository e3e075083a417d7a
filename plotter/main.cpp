// juliaplot: draws the Julia set of w -> w^2 - c by random inverse
// iteration, point by point, or, when the settings ask for the complete
// method, by walking the whole tree of preimages; until a key is pressed.

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "plotter/dialogue.h"
#include "plotter/explore.h"
#include "plotter/map.h"
#include "plotter/plotloop.h"
#include "plotter/treewalk.h"
#include "plotter/usage.h"

namespace {

// Ways a run ends, as its exit status.
enum ending : int {
  normalend = 0,
  badinput = 1,
  nographics = 2,
  degenerateend = 3,
  notsaved = 4,
  nooutput = 5,
  devicefailed = 6,
};

// Closes graphics; reports a picture that could not be saved and a device
// that failed while it showed the picture, each in the order it happened,
// and returns the ending of the last.
int closeandsave() {
  platform::closegraph();
  int ending = normalend;
  for (int result; (result = platform::graphresult()) != platform::grOk;) {
    platform::errorf("%s", platform::grapherrormsg(result));
    ending = result == platform::grIOError ? notsaved : devicefailed;
  }
  return ending;
}

// Reports standard output that could not be written: a closed or full
// output must not pass for a finished dialogue.
int outputfailed(int error) {
  platform::errorf("standard output: %s", std::strerror(error));
  return nooutput;
}

// The status of a run that had graphics, once all is reported: a signal
// that ended the drawing ends the program now, by that signal.
int finish(int status) {
  platform::endbysignal();
  return status;
}

// The run itself: the dialogue, the drawing and every way out of them;
// map: no dialogue, the map of Julia sets (map.h); keep: the picture is
// kept in the pictures folder when nothing else keeps it.
int run(bool keep, bool map) {
  if (const char* why = map ? platform::mapscreen() : nullptr) {
    platform::errorf("%s", why);
    return nographics;
  }
  // a malformed setting, and one that cannot work, is told before the
  // dialogue, not after it; a note on one that works lets the run go on
  int bad = platform::checksettings();
  for (int i = 0; const char* line = platform::settingerror(i); ++i) platform::errorf("%s", line);
  if (bad == platform::settingsBadClock) return badinput;
  if (bad == platform::settingsBadSave) return notsaved;
  if (bad != platform::settingsOk) return nographics;

  dialogueresult d;
  std::string text;
  if (!map) {
    d = dialogue();
    if (d.outputerror) return outputfailed(d.outputerror);
    if (!d.ok) return badinput;
    if (keep) platform::keepinpictures(d.cx, d.cy);
    text = answertext(d);
    platform::describe(text.c_str());
  }
  double dx = d.xmax - d.xmin;
  double dy = d.ymax - d.ymin;

  // at most 37 random sequences: the seed is the non-negative remainder of
  // the clock's seconds by 37, before 1970 too (% keeps the sign of now)
  int64_t now = platform::time(nullptr);
  auto seed = static_cast<uint16_t>((now % 37 + 37) % 37);
  platform::srand(seed);

  int16_t driver = 0, mode = 0;
  platform::initgraph(&driver, &mode, "");
  int result = platform::graphresult();
  if (result != platform::grOk) {
    platform::errorf("graphics: %s", platform::grapherrormsg(result));
    return finish(nographics);
  }

  if (map) {
    drawmap(keep);
    platform::getch();  // the key that ended the map
    return finish(closeandsave());
  }

  double x = 0, y = 0;  // the origin itself is never plotted
  view v{d.xmin, d.ymin, dx, dy, platform::getmaxx(), platform::getmaxy()};
  platform::showview(v.xmin, v.ymin, v.dx, v.dy, text.c_str());
  explorer e;
  e.now = viewof(d);
  bool complete = platform::getmethod() == platform::methodcomplete;

  // Draws the view that a gesture asks for, afresh: the same seed from the
  // origin, so that it is the picture its numbers give when typed. False
  // when the gesture asks for none.
  auto explore = [&](const platform::gesture& g) {
    if (g.what == platform::gesture::resized) {
      if (!complete || g.width < 2 || g.height < 2 || g.width > 32768 || g.height > 32768)
        return false;
      auto maxx = static_cast<int16_t>(g.width - 1), maxy = static_cast<int16_t>(g.height - 1);
      if (maxx == v.maxx && maxy == v.maxy) return false;
      // at the new size, or when that cannot be had, cleared at the old
      if (platform::newscreen(g.width, g.height)) e.reshape(v, maxx, maxy);
    } else {
      if (!e.take(g, v)) return false;
      platform::newscreen(static_cast<uint32_t>(v.maxx) + 1, static_cast<uint32_t>(v.maxy) + 1);
    }
    text = answertext(answersof(e.now));
    platform::describe(text.c_str());
    v = mappingof(e.now, platform::getmaxx(), platform::getmaxy());
    platform::showview(v.xmin, v.ymin, v.dx, v.dy, text.c_str());
    platform::srand(seed);
    x = y = 0;
    return true;
  };

  // Every gesture waiting, from g on, in turn: the views between are not
  // drawn (a storm of wheel clicks draws its last view once). True when
  // one of them asked for a new view.
  auto exploreall = [&](platform::gesture g) {
    bool anew = false;
    do anew = explore(g) || anew;
    while (platform::getgesture(g));
    return anew;
  };

  if (complete) {
    for (bool ended = treewalk(e.now.cx, e.now.cy, v);;) {
      platform::waitevent();
      platform::gesture g;
      if (!platform::getgesture(g)) break;
      if (exploreall(g) || !ended) ended = treewalk(e.now.cx, e.now.cy, v);
    }
    platform::getch();  // the key that ended the walk, or the one after it
    return finish(closeandsave());
  }

  for (;;) {
    stepresult s = plotloop(x, y, d.cx, d.cy, v);
    if (s.degenerate) {
      int closeending = closeandsave();
      bool written = platform::printf("x: %2.4lf; y: %2.4lf\n", x, y) >= 0 &&
                     platform::printf("r: %2.4lf; r2: %2.4lf\n", s.r, s.r2) >= 0;
      int error = errno;
      if (closeending != normalend) return finish(closeending);
      return finish(written ? degenerateend : outputfailed(error));
    }
    platform::gesture g;
    if (!platform::getgesture(g)) break;
    exploreall(g);  // or the same drawing goes on where it stopped
  }

  platform::getch();  // the key that ended the loop
  return finish(closeandsave());
}

// An argument as one line may show it: printable ASCII, 40 characters.
std::string shown(std::string_view arg) {
  std::string text;
  for (char ch : arg.substr(0, 40)) text += ch >= 0x20 && ch < 0x7F ? ch : '?';
  return arg.size() > 40 ? text + "..." : text;
}

// Writes text to standard output: normalend, or nooutput once that is
// reported.
int said(const char* text) {
  return platform::printf("%s", text) < 0 ? outputfailed(errno) : normalend;
}

}  // namespace

// The dialogue takes no arguments; the options are the manners of a
// program in a package and a desktop menu.
int main(int argc, char** argv) {
  // before anything else: no thread may exist yet that does not block them
  if (const char* why = platform::holdsignals()) {
    platform::errorf("%s", why);
    return nographics;
  }
  bool menu = false, map = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help")
      return said((std::string(usagebefore) + platform::settingshelp() + usagedevices +
                   platform::deviceshelp() + usageafter)
                      .c_str());
    if (arg == "--version") return said("juliaplot " PACKAGE_VERSION "\n");
    if (arg == "--menu") {
      menu = true;
      continue;
    }
    if (arg == "--map") {
      map = true;
      continue;
    }
    platform::errorf("command line: \"%s\" is not an option (try juliaplot --help)",
                     shown(arg).c_str());
    if (menu) platform::waitenter();
    return badinput;
  }
  int status = run(menu, map);
  // from the menu, the terminal closes when the program ends: what went
  // wrong stays on it until it has been read
  if (menu && status != normalend) platform::waitenter();
  return status;
}
