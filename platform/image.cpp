// The image device: the screen stays in memory and is saved as a PNG when
// graphics closes. While it draws, a status line on standard error (when
// that is a terminal) shows how far it has come.

#include <unistd.h>
#include <cstdint>
#include <cstdio>

#include "platform/clock.h"
#include "platform/config.h"
#include "platform/device.h"
#include "platform/drawing.h"
#include "platform/settings.h"
#include "platform/tty.h"

namespace platform::detail {
namespace {

class image final : public device {
 public:
  bool open(settings::screenmode&, std::string&) override {
    showsstatus = isatty(2) && !dumbterminal();  // the line is redrawn in place
    began = clocknow();
    return true;
  }

  // The status line, every statusinterval once the first pass has run, and
  // once more at once when the drawing is complete; a stop takes the line
  // away, and after the continue (all) it is told again.
  uint64_t draw(const screen& s, bool all, uint64_t now) override {
    if (!showsstatus) return never;
    if (all) told = false;
    if (told) return never;
    bool complete = completion() != 0;
    uint64_t passes = passesseen();
    if (passes > 0 || complete) {
      // the speed of the drawing: a complete picture's wait does not count
      if (!complete || ended == 0) ended = clocknow();
      double seconds = static_cast<double>(ended - began) / 1e9;
      char line[160];
      std::snprintf(line, sizeof line, "juliaplot: %s, %.1f million %s/s",
                    progress(passes, litof(s)).c_str(),
                    seconds > 0 ? static_cast<double>(passes) / seconds / 1e6 : 0.0, counting());
      ttystatus(line);
      told = complete;
    }
    return told ? never : now + config::statusinterval;
  }

  // the drawing has just become complete: said at once
  bool due() override { return showsstatus && !told && completion() != 0; }

  bool haskeys() const override { return false; }
  bool pixels() const override { return false; }  // nothing is shown
  bool close(std::string&) override { return true; }

 private:
  bool showsstatus = false;  // standard error is a terminal that shows one
  bool told = false;         // the complete picture's line is shown
  uint64_t began = 0, ended = 0;
};

}  // namespace

std::unique_ptr<device> makeimage() {
  return std::make_unique<image>();
}

}  // namespace platform::detail
