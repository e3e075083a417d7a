// The image device: the screen stays in memory and is saved as a PNG when
// graphics closes. While it draws, a status line on standard error (when
// that is a terminal) shows how far it has come.

#include <unistd.h>
#include <cstdint>
#include <cstdio>

#include "platform/config.h"
#include "platform/machine.h"

namespace platform::detail {
namespace {

class image final : public device {
 public:
  bool open(uint32_t&, uint32_t&, bool, std::string&) override {
    status = isatty(2) && !dumbterminal();  // the line is redrawn in place
    began = clocknow();
    return true;
  }

  void present(const screen& s) override {
    uint64_t next = clocknow() + config::statusinterval;
    while (!stopping()) {
      // once told, it still looks now and then: a stop takes the line away,
      // and after the continue it is told again
      presentwait(!status ? UINT64_MAX : told ? clocknow() + config::statusinterval : next);
      if (takerepaint()) told = false;
      bool complete = completion() != 0;  // said once, at once
      if (!status || stopping() || told || (clocknow() < next && !complete)) continue;
      next += config::statusinterval;
      uint64_t passes = passesseen();
      if (passes == 0 && !complete) continue;
      // the speed of the drawing: a complete picture's wait does not count
      if (!complete || ended == 0) ended = clocknow();
      double seconds = static_cast<double>(ended - began) / 1e9;
      char line[160];
      std::snprintf(line, sizeof line, "juliaplot: %s, %.1f million %s/s",
                    progress(passes, litof(s)).c_str(),
                    seconds > 0 ? static_cast<double>(passes) / seconds / 1e6 : 0.0,
                    setting().complete ? "nodes" : "passes");
      ttystatus(line);
      told = complete;
    }
  }

  bool haskeys() const override { return false; }
  bool close(std::string&) override { return true; }

 private:
  bool status = false, told = false;
  uint64_t began = 0, ended = 0;
};

}  // namespace

std::unique_ptr<device> makeimage() {
  return std::make_unique<image>();
}

}  // namespace platform::detail
