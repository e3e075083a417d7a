// The terminal device: the screen drawn on the controlling terminal's
// alternate screen, in real pixels where the terminal has them (kitty
// graphics as PNG, sixels by chafa) and in braille dots by chafa otherwise.
// What the terminal can do is found in termcaps, the picture is brought
// onto its canvas by the reduction, made a frame by the encoders and sent
// by the frame writer.

#include <unistd.h>
#include <algorithm>
#include <memory>
#include <string>

#include "platform/canvas.h"
#include "platform/config.h"
#include "platform/frame.h"
#include "platform/framewriter.h"
#include "platform/machine.h"
#include "platform/termcaps.h"

namespace platform::detail {
namespace {

class terminal final : public device {
 public:
  bool open(uint32_t& width, uint32_t& height, bool given, std::string& why) override {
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
    if (!given) {
      wholecanvas(caps.mode, caps.utf8, size, width, height);  // one pixel a pixel
      width = std::clamp(width, config::smallestside, config::largestside);
      height = std::clamp(height, config::smallestside, config::largestside);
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
    screenwidth = width;
    screenheight = height;
    ttyalternate();
    return true;
  }

  // A terminal that has stopped reading gets nothing more.
  uint64_t look(const screen&) override {
    if (ttygivenup() && !writer.lost()) writer.giveup();
    return never;
  }

  // A canvas made anew for the first frame, after a stop and when the
  // terminal's size changed; one grown beyond the limits keeps the picture
  // as it is.
  bool prepare(bool all) override {
    if (writer.lost()) return false;
    termsize now = measure(ttyfd);
    if (!fits(caps.mode, caps.utf8, now)) now = size;
    if (!all && samples.width() != 0 && now == size) return false;
    size = now;
    makecanvas();
    return true;
  }

  void row(const screen& s, uint32_t y) override {
    if (!writer.lost()) changed |= samples.take(s, y);
  }

  // A frame when a sample changed, the screen cleared first on a fresh
  // canvas, sent as the writer paces it; a look again a terminalframe
  // later otherwise.
  uint64_t draw(const screen&, bool all, uint64_t now) override {
    if (writer.lost()) return never;
    bool any = changed || all;
    changed = false;
    if (!any) return now + config::terminalframe;
    outframe frame = makeframe(all);
    return writer.send(std::move(frame), now, clocknow() - now);
  }

  int writing() const override { return writer.pending() && !writer.lost() ? output : -1; }

  void writemore(bool finish) override {
    if (finish)
      writer.finish();
    else
      writer.writesome();
  }

  bool haskeys() const override { return true; }

  bool close(std::string& why) override {
    if (caps.mode == drawmode::kitty && !writer.lost() && screenwidth > 0)
      writer.finishwith(kittydelete());
    painter.reset();
    caps = termcaps{};
    if (!writer.lost()) return true;
    why = "writing to the terminal: " + writer.why();
    return false;
  }

 private:
  // The next frame from the samples: the cursor at the top-left corner
  // before and after it, the screen cleared first on a fresh canvas.
  outframe makeframe(bool fresh) {
    std::string lead = fresh ? clearing(caps.colour) : std::string();
    lead += "\033[H";
    if (geometry.mode == drawmode::kitty) return kittyframe(lead, samples);
    return painter->frame(lead, samples, caps.info.get());
  }

  // A canvas for the terminal's size now, the picture fitted into it with
  // its proportions kept.
  void makecanvas() {
    geometry = fitcanvas(caps.mode, caps.utf8, size, screenwidth, screenheight);
    caps.mode = geometry.mode;
    samples.reset(screenwidth, reduction::evenly(screenwidth, geometry.samplewidth),
                  reduction::evenly(screenheight, geometry.sampleheight));
    painter.reset();
    if (geometry.mode != drawmode::kitty)  // kitty's is sent as PNG, not through chafa
      painter = std::make_unique<chafapainter>(geometry, caps.colour);
  }

  int ttyfd = -1;   // the controlling terminal: its size, and its answers
  int output = -1;  // the same, written without blocking
  termcaps caps;
  termsize size;  // as the canvas was made for it
  uint32_t screenwidth = 0, screenheight = 0;
  canvasgeometry geometry;
  reduction samples;
  std::unique_ptr<chafapainter> painter;  // sixels and symbols
  bool changed = false;                   // a sample changed since the last frame
  framewriter writer;
};

}  // namespace

std::unique_ptr<device> maketerminal() {
  return std::make_unique<terminal>();
}

}  // namespace platform::detail
