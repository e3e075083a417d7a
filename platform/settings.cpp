// The settings: every JULIAPLOT_* variable of the environment, and the
// display's, read and checked in one place, before the dialogue. One rule
// for all: unset and empty are the same, and a value is taken exactly as
// written, with no space trimmed and numbers in decimal digits only.

#include <cerrno>
#include <cstdlib>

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

bool isdigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// Seconds of drawing, as 2.5s: digits with at most one decimal point, in
// nanoseconds, counted in integers so that no locale and no rounding of a
// double comes in; fewer than 10^9 seconds.
bool parseseconds(const std::string& text, uint64_t& ns) {
  if (text.size() < 2 || text.back() != 's') return false;
  std::string number = text.substr(0, text.size() - 1);
  size_t point = number.find('.');
  std::string whole = number.substr(0, point);
  std::string part = point == std::string::npos ? "" : number.substr(point + 1);
  if (whole.empty() && part.empty()) return false;
  if ((!whole.empty() && !isdigits(whole)) || (!part.empty() && !isdigits(part))) return false;
  if (whole.size() > 9) whole.erase(0, whole.find_first_not_of('0'));
  if (whole.size() > 9) return false;
  part = (part + "000000000").substr(0, 9);
  ns = (whole.empty() ? 0 : std::stoull(whole)) * 1000000000u + std::stoull(part);
  return true;
}

void parsekeyafter(settings& s) {
  std::string text = env("JULIAPLOT_KEY_AFTER");
  if (text.empty()) return;
  if (isdigits(text)) {  // a number of passes
    errno = 0;
    s.keyat = std::strtoull(text.c_str(), nullptr, 10);
    s.scripted = errno == 0;
  } else if (parseseconds(text, s.keyat)) {
    s.scripted = s.keybytime = true;
  }
  if (!s.scripted)
    s.keyerror = "JULIAPLOT_KEY_AFTER: \"" + text +
                 "\" is neither a number of passes nor seconds such as 2.5s";
}

// Any whole number of seconds that fits 64 bits, negative too.
void parsetime(settings& s) {
  std::string fixed = env("JULIAPLOT_TIME");
  if (fixed.empty()) return;
  bool whole = isdigits(fixed[0] == '-' ? fixed.substr(1) : fixed);
  errno = 0;
  long long v = whole ? std::strtoll(fixed.c_str(), nullptr, 10) : 0;
  if (!whole || errno != 0) {
    s.timeerror = "JULIAPLOT_TIME: \"" + fixed + "\" is not a whole number of seconds" +
                  (whole ? " that fits 64 bits" : "");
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
  s.deviceerror = devicecheck(s.device);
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
  s.term = env("TERM");
  s.runtimedir = env("XDG_RUNTIME_DIR");
  s.waylandsocket = env("WAYLAND_SOCKET");
  current = std::move(s);
  read = true;
}

bool dumbterminal() {
  return setting().term == "dumb";
}

const settings& setting() {
  if (!read) readsettings();
  return current;
}

}  // namespace platform::detail

namespace platform {

int checksettings() {
  using detail::settings;
  // each setting's error, in the order the run would come to it, with the
  // part of the run that would have failed on it and said so
  const struct {
    const std::string settings::*error;
    int kind;
    const char* part;
  } errors[] = {
      {&settings::timeerror, settingsBadClock, ""},
      {&settings::modeerror, settingsBadGraphics, "graphics: "},
      {&settings::keyerror, settingsBadGraphics, "graphics: "},
      {&settings::deviceerror, settingsBadGraphics, "graphics: "},
      {&settings::methoderror, settingsBadGraphics, "graphics: "},
  };
  int first = settingsOk;
  for (const auto& e : errors) {
    const std::string& why = detail::setting().*e.error;
    if (why.empty()) continue;
    errorf("%s%s", e.part, why.c_str());
    if (first == settingsOk) first = e.kind;
  }
  return first;
}

}  // namespace platform

int platform::getmethod() {
  return detail::setting().complete ? methodcomplete : methodwalk;
}
