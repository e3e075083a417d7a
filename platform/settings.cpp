// The settings: every JULIAPLOT_* variable of the environment, and the
// display's, read and checked in one place. A malformed one is not an
// error here: its reason is kept, for the part of the run that first
// needs the setting to report.

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/config.h"
#include "platform/machine.h"

namespace platform::detail {
namespace {

settings current;
bool read = false;

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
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

void parsemode(settings& s) {
  std::string text = env("JULIAPLOT_MODE");
  s.modegiven = !text.empty();
  if (!s.modegiven) return;
  const char* at = text.c_str();
  uint32_t width = 0, height = 0;
  if (parseside(at, width) && *at++ == 'x' && parseside(at, height) && *at == '\0') {
    s.width = width;
    s.height = height;
    return;
  }
  s.modeerror = "JULIAPLOT_MODE: \"" + text + "\" is not WIDTHxHEIGHT, each from 2 to 16384";
}

void parsekeyafter(settings& s) {
  std::string text = env("JULIAPLOT_KEY_AFTER");
  if (text.empty()) return;
  const char* after = text.c_str();
  size_t len = text.size();
  char* end;
  errno = 0;
  if (std::strspn(after, "0123456789") == len) {  // a number of passes
    s.keyat = std::strtoull(after, &end, 10);
    s.scripted = errno == 0;
  } else if (len > 1 && after[len - 1] == 's' && after[0] >= '0' && after[0] <= '9') {
    double seconds = std::strtod(after, &end);  // seconds of drawing, as 2.5s
    if (end == after + len - 1 && errno == 0 && seconds < 1e9) {
      s.keyat = static_cast<uint64_t>(seconds * 1e9);
      s.scripted = s.keybytime = true;
    }
  }
  if (!s.scripted)
    s.keyerror = "JULIAPLOT_KEY_AFTER: \"" + text +
                 "\" is neither a number of passes nor seconds such as 2.5s";
}

void parsetime(settings& s) {
  const char* fixed = std::getenv("JULIAPLOT_TIME");
  if (!fixed) return;
  char* end;
  errno = 0;
  long long v = std::strtoll(fixed, &end, 10);
  // any whole number of seconds that fits 64 bits, negative too
  if (end == fixed || *end != '\0' || errno != 0) {
    s.timeerror = std::string("JULIAPLOT_TIME: \"") + fixed +
                  "\" is not a whole number of seconds" +
                  (errno == ERANGE ? " that fits 64 bits" : "");
    return;
  }
  s.timegiven = true;
  s.time = v;
}

void parsemethod(settings& s) {
  std::string text = env("JULIAPLOT_METHOD");
  if (text.empty() || text == "walk") return;
  if (text == "complete")
    s.complete = true;
  else
    s.methoderror = "JULIAPLOT_METHOD: \"" + text + "\" is not one of walk, complete";
}

}  // namespace

void readsettings() {
  settings s;
  s.device = env("JULIAPLOT_DEVICE");
  if (s.device.empty()) s.device = "auto";
  s.width = config::defaultwidth;
  s.height = config::defaultheight;
  parsemode(s);
  s.save = env("JULIAPLOT_SAVE");
  parsekeyafter(s);
  parsetime(s);
  parsemethod(s);
  s.display = env("DISPLAY");
  s.wayland = env("WAYLAND_DISPLAY");
  s.videodriver = env("SDL_VIDEODRIVER");
  current = std::move(s);
  read = true;
}

const settings& setting() {
  if (!read) readsettings();
  return current;
}

}  // namespace platform::detail

int platform::getmethod() {
  return detail::setting().complete ? methodcomplete : methodwalk;
}
