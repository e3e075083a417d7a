// The terminal device: the screen drawn on the controlling terminal's
// alternate screen, in real pixels where the terminal has them (kitty
// graphics as PNG, or sixels) and in braille dots by chafa otherwise.
// What the terminal can do is found in termcaps, the picture is brought
// onto its canvas by the reduction, made a frame by the encoders and sent
// by the frame writer.

#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include "platform/clock.h"
#include "platform/config.h"
#include "platform/device.h"
#include "platform/drawing.h"
#include "platform/gesture.h"
#include "platform/settings.h"
#include "platform/terminal/canvas.h"
#include "platform/terminal/frame.h"
#include "platform/terminal/framewriter.h"
#include "platform/terminal/mouse.h"
#include "platform/terminal/termcaps.h"
#include "platform/tty.h"

namespace platform::detail {
namespace {

// The rectangle being dragged, in samples, as a frame draws it.
struct dragged {
  bool shown = false;
  uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // its corners, x0 <= x1, y0 <= y1
  bool operator==(const dragged&) const = default;
};

// The sample that a screen coordinate falls in, among count samples of a
// side of side pixels, held to the grid.
uint32_t sampleat(double at, uint32_t side, uint32_t count) {
  double s = std::floor((at + 0.5) * count / side);
  return static_cast<uint32_t>(std::clamp(s, 0.0, static_cast<double>(count - 1)));
}

class terminal final : public device {
 public:
  bool open(settings::screenmode& mode, std::string& why) override {
    ttyfd = ttyopen();
    if (ttyfd < 0) {
      why = whynotty();
      return false;
    }
    // not even the question what it has: a dumb terminal shows every
    // escape sequence as text
    if (dumbterminal()) {
      why = "the terminal is dumb (TERM=dumb): it takes no escape sequences";
      return false;
    }
    output = ttyoutput(why);
    if (output < 0) return false;
    size = measure(ttyfd);
    caps = askterminal(ttyfd, size, environ);
    if (!mode.given) {
      defaultmode(caps.mode, caps.utf8, size, mode.width, mode.height);  // one pixel a dot
      mode.width = std::clamp(mode.width, config::smallestside, config::largestside);
      mode.height = std::clamp(mode.height, config::smallestside, config::largestside);
    }
    // a size no terminal has (a broken or hostile one, a wrong stty) is
    // refused before it costs the memory
    if (!fits(caps.mode, caps.utf8, size)) {
      why = "the terminal's size, " + std::to_string(size.cols) + "x" + std::to_string(size.rows) +
            " cells";
      if (size.haspixels())
        why += " of " + std::to_string(size.xpixel) + "x" + std::to_string(size.ypixel) + " pixels";
      why += ", is beyond the largest canvas (" + std::to_string(config::largestside) +
             " pixels or dots a side, " + grouped(config::largestcanvas) + " pixels in all)";
      std::string unused;
      close(unused);
      return false;
    }
    screenwidth = mode.width;
    screenheight = mode.height;
    geometry.mode = caps.mode;  // the canvas draws as the terminal offers, to begin with
    ttyalternate();
    ttymouse(caps.mousepixels, caps.altscroll, followsmoves());
    return true;
  }

  // A terminal that has stopped reading gets nothing more.
  uint64_t look(const screen&) override {
    if (ttygivenup() && !writer.lost()) writer.giveup();
    return never;
  }

  // What the pointer did shows in the next frame, paced as every frame is.
  void pointerreport(const std::string& report) override {
    pointer p;
    double slop;
    if (writer.lost() || samples.width() == 0 || !readpointer(report, place, held, p, slop)) return;
    pointerdid(p, slop);
    pointernews = true;
  }

  // A canvas made anew for the first frame, after a stop and when the
  // terminal's size changed; one grown beyond the limits keeps the picture
  // as it is.
  bool prepare(bool all) override {
    if (writer.lost()) return false;
    termsize now = measure(ttyfd);
    if (!fits(geometry.mode, caps.utf8, now)) now = size;
    if (!all && samples.width() != 0 && now == size) return false;
    size = now;
    makecanvas();
    return true;
  }

  // A new drawing, maybe at another size: the canvas is made anew for it
  // in the frame that follows (prepare, all set).
  void newscreen(const screen& s) override {
    screenwidth = s.width;
    screenheight = s.height;
  }

  void row(const screen& s, uint32_t y) override {
    if (!writer.lost()) changed |= samples.take(s, y);
  }

  // A frame when a sample or the rectangle being dragged changed, the
  // screen cleared first on a fresh canvas, with the status row when it
  // has news; the status row alone when only it has; sent as the writer
  // paces it. A look again a terminalframe later otherwise.
  uint64_t draw(const screen& s, bool all, uint64_t now) override {
    if (writer.lost()) return never;
    dragged box = dragnow();
    bool any = changed || all || box != drawnbox;
    changed = false;
    drawnbox = box;
    bool moved = std::exchange(pointernews, false);
    std::string row = statusnews(s, all, now, moved);
    if (!any && row.empty()) return now + config::terminalframe;
    outframe frame;
    if (any) {
      frame = makeframe(all);
      frame.addtail(row);
    } else {
      frame.bytes = row + "\033[H";
    }
    return writer.send(std::move(frame), now, clocknow() - now);
  }

  // the drawing has just become complete: the status row says so at once
  bool due() override { return !writer.lost() && !toldcomplete && completion() != 0; }

  int writing() const override { return writer.pending() && !writer.lost() ? output : -1; }

  void writemore(bool finish) override {
    if (finish)
      writer.finish();
    else
      writer.writesome();
  }

  bool haskeys() const override { return true; }
  bool pixels() const override { return caps.mode != drawmode::symbols; }

  // A frame that failed was published as the device's failure, and a
  // terminal given up is told by closegraph: closing itself never fails.
  bool close(std::string& /*why*/) override {
    if (geometry.mode == drawmode::kitty && !writer.lost() && screenwidth > 0)
      writer.finishwith(kittydelete());
    painter.reset();
    caps = termcaps{};
    geometry = canvasgeometry{};
    return true;
  }

 private:
  // The next frame from the samples: the cursor at the top-left corner
  // before and after it, the screen cleared first on a fresh canvas.
  // The rectangle being dragged is drawn over a copy of the samples.
  outframe makeframe(bool fresh) {
    std::string lead = fresh ? clearing(caps.colour) : std::string();
    lead += "\033[H";
    const reduction* shown = &samples;
    reduction over;
    if (drawnbox.shown) {
      over = samples;
      outline(over, drawnbox);
      shown = &over;
    }
    if (geometry.mode == drawmode::kitty) return kittyframe(lead, *shown, geometry);
    if (geometry.mode == drawmode::sixels) return sixelframe(lead, *shown, geometry);
    return painter->frame(lead, *shown, caps.info.get());
  }

  // The rectangle being dragged now, in samples.
  dragged dragnow() const {
    double x0, y0, x1, y1;
    dragged d;
    if (samples.width() == 0 || !dragbox(x0, y0, x1, y1)) return d;
    d.shown = true;
    d.x0 = sampleat(std::min(x0, x1), screenwidth, samples.width());
    d.x1 = sampleat(std::max(x0, x1), screenwidth, samples.width());
    d.y0 = sampleat(std::min(y0, y1), screenheight, samples.height());
    d.y1 = sampleat(std::max(y0, y1), screenheight, samples.height());
    return d;
  }

  // Its edges, a dot thick, in dragcolour.
  void outline(reduction& r, const dragged& d) const {
    uint32_t tw = geometry.dotwidth, th = geometry.dotheight;
    for (uint32_t y = d.y0; y <= d.y1; ++y)
      for (uint32_t x = d.x0; x <= d.x1; ++x)
        if (x < d.x0 + tw || x + tw > d.x1 || y < d.y0 + th || y + th > d.y1)
          r.mark(x, y, static_cast<uint8_t>(config::dragcolour));
  }

  // The status row as the window's title says the progress, when it has
  // news: on a fresh canvas, every titleinterval when the text changed, and
  // at once when the drawing is complete. Nothing before the first pass.
  // The pointer's moves (moved) are news at once.
  std::string statusnews(const screen& s, bool fresh, uint64_t now, bool moved) {
    uint64_t passes = passesseen();
    bool complete = completion() != 0;
    if (passes == 0 && !complete) return {};
    if (!fresh && !moved && now < nextstatus && (!complete || toldcomplete)) return {};
    std::string text = progresstitle(passes, litof(s));
    toldcomplete = complete;  // (due asks no more, whether it is news or not)
    nextstatus = now + config::titleinterval;
    if (!fresh && text == toldstatus) return {};
    toldstatus = text;
    return statusrow(text, size, caps.colour, caps.utf8);
  }

  // A canvas for the terminal's size now, the picture fitted into its
  // area with its proportions kept.
  void makecanvas() {
    // a terminal that no longer tells its pixel size gets symbols, and
    // keeps them
    geometry = fitcanvas(geometry.mode, caps.utf8, size, screenwidth, screenheight);
    samples.reset(screenwidth,
                  reduction::evenly(screenwidth, geometry.areawidth * geometry.dotwidth),
                  reduction::evenly(screenheight, geometry.areaheight * geometry.dotheight));
    place = {geometry, screenwidth, screenheight, caps.mousepixels};
    drawnbox = {};
    painter.reset();
    if (geometry.mode == drawmode::symbols)  // pixels are sent as they are, not through chafa
      painter = std::make_unique<chafapainter>(geometry, caps.colour);
  }

  int ttyfd = -1;   // the controlling terminal: its size, and its answers
  int output = -1;  // the same, written without blocking
  termcaps caps;    // as the terminal answered when it opened
  termsize size;    // as the canvas was made for it
  uint32_t screenwidth = 0, screenheight = 0;
  canvasgeometry geometry;  // its mode: the one the terminal is drawn in now
  reduction samples;
  std::unique_ptr<chafapainter> painter;  // symbols
  bool changed = false;                   // a sample changed since the last frame
  std::string toldstatus;                 // the status row's text, as last sent
  bool toldcomplete = false;              // and it said the drawing is complete
  uint64_t nextstatus = 0;                // when the status row may change again
  framewriter writer;
  mouseplace place;          // where the mouse's reports land on the screen
  int held = 0;              // the button last pressed, for the old reports' release
  bool pointernews = false;  // the pointer did something since the last frame
  dragged drawnbox;          // the rectangle the last frame drew
};

}  // namespace

std::unique_ptr<device> maketerminal() {
  return std::make_unique<terminal>();
}

}  // namespace platform::detail
