// The settings: every JULIAPLOT_* variable of the environment, and the
// display's, read and checked in one place, before the dialogue. One rule
// for all: unset and empty are the same, and a value is taken exactly as
// written, with no space trimmed and numbers in decimal digits only.
//
// A setting is a row of the table below: its name, what reads it into its
// field, its default, and its lines of help. The rows drive the reading,
// the errors and --help's list alike. After them, what the probes of
// probes.cpp can tell of a well-formed setting that cannot work: a save
// that cannot be made, a device whose needs are missing.

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/config.h"
#include "platform/platform.h"
#include "platform/settings.h"

namespace platform::detail {
namespace {

// --- the readers -----------------------------------------------------------
// Each reads a value that is not empty into its field, and returns why it
// is malformed ("is not ...") with the field untouched, or empty.

// The variable's value; empty when it is unset.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Whether text is decimal digits, at least one.
bool isdigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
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

std::string parsemode(const std::string& text, settings::screenmode& mode) {
  const char* at = text.c_str();
  uint32_t width = 0, height = 0;
  if (parseside(at, width) && *at++ == 'x' && parseside(at, height) && *at == '\0') {
    mode = {width, height, true};
    return {};
  }
  return "is not WIDTHxHEIGHT, each from " + std::to_string(config::smallestside) + " to " +
         std::to_string(config::largestside);
}

// JULIAPLOT_MODE's help: its limits and its default.
std::string modehelp() {
  return "WIDTHxHEIGHT in pixels, each side from " + std::to_string(config::smallestside) + " to " +
         std::to_string(config::largestside) + ";\n" + std::to_string(config::defaultwidth) + "x" +
         std::to_string(config::defaultheight) + " by default (the terminal: its largest 4:3 area)";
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

// A number of passes, or seconds of drawing.
std::string parsekeyafter(const std::string& text, settings::scriptedkey& key) {
  const char* neither = "is neither a number of passes nor seconds such as 2.5s";
  uint64_t at = 0;
  if (isdigits(text)) {
    errno = 0;
    at = std::strtoull(text.c_str(), nullptr, 10);
    if (errno != 0) return neither;
    key = {true, false, at};
  } else {
    if (!parseseconds(text, at)) return neither;
    key = {true, true, at};
  }
  return {};
}

// Any whole number of seconds that fits 64 bits, negative too.
std::string parsetime(const std::string& text, settings::fixedclock& clock) {
  if (!isdigits(text[0] == '-' ? text.substr(1) : text)) return "is not a whole number of seconds";
  errno = 0;
  long long v = std::strtoll(text.c_str(), nullptr, 10);
  if (errno != 0) return "is not a whole number of seconds that fits 64 bits";
  clock = {true, v};
  return {};
}

std::string parsedevice(const std::string& text, std::string& device) {
  std::string why = whynotdevice(text);
  if (why.empty()) device = text;
  return why;
}

std::string parsemethod(const std::string& text, bool& complete) {
  if (text != "walk" && text != "complete") return "is not one of walk, complete";
  complete = text == "complete";
  return {};
}

std::string parsename(const std::string& text, std::string& name) {
  name = text;
  return {};
}

// A row's reader: parse into the row's field of the settings.
template <auto field, auto parse>
std::string into(const std::string& text, settings& s) {
  return parse(text, s.*field);
}

// --- the table -------------------------------------------------------------

// The part of the run that takes a setting, in the order the run comes to
// them: malformed settings are told in this order, a malformed clock as
// bad input, a save that cannot be made as a picture not saved, and the
// others as what keeps graphics from starting.
enum part { clockpart, screenpart, keyboardpart, devicepart, drawingpart, savepart };

struct settingrow {
  const char* name;
  std::string (*parse)(const std::string& text, settings& s);
  const char* fallback;  // the value of unset or empty; "": the field as it is
  part when;
  const char* help;  // --help's lines after the name
  // what follows help, made from what is kept elsewhere: the names of the
  // devices' table, the mode's limits and default in config.h
  std::string (*helpfrom)() = nullptr;
};

// The settings, in the order --help lists them.
constexpr settingrow table[] = {
    {"JULIAPLOT_DEVICE", into<&settings::device, parsedevice>, "auto", devicepart,
     "auto (the default), ", devicechoices},
    {"JULIAPLOT_MODE", into<&settings::mode, parsemode>, "", screenpart, "", modehelp},
    {"JULIAPLOT_SAVE", into<&settings::save, parsename>, "", savepart,
     "a PNG file to save the final picture to"},
    {"JULIAPLOT_KEY_AFTER", into<&settings::key, parsekeyafter>, "", keyboardpart,
     "a key after N passes (of complete: nodes), or after\n"
     "seconds of drawing such as 2.5s"},
    {"JULIAPLOT_METHOD", into<&settings::complete, parsemethod>, "walk", drawingpart,
     "walk (the default: the random walk) or complete (the\n"
     "whole tree of preimages on every core)"},
    {"JULIAPLOT_TIME", into<&settings::time, parsetime>, "", clockpart,
     "whole seconds in place of the clock, negative too"},
};

// --- reading them ----------------------------------------------------------

settings current;
std::vector<malformed> bad;
bool haveread = false;

}  // namespace

void readsettings() {
  settings s;
  std::vector<std::pair<part, malformed>> found;
  for (const settingrow& row : table) {
    std::string text = env(row.name);
    std::string why = text.empty() ? "" : row.parse(text, s);
    if (!why.empty()) {
      std::string line = std::string(row.when == clockpart ? "" : "graphics: ") + row.name +
                         ": \"" + text + "\" " + why;
      found.push_back(
          {row.when, {line, row.when == clockpart ? settingsBadClock : settingsBadGraphics}});
    }
    if ((text.empty() || !why.empty()) && *row.fallback) row.parse(row.fallback, s);
  }
  s.display = env("DISPLAY");
  s.wayland = env("WAYLAND_DISPLAY");
  s.videodriver = env("SDL_VIDEODRIVER");
  s.term = env("TERM");
  s.runtimedir = env("XDG_RUNTIME_DIR");
  s.waylandsocket = env("WAYLAND_SOCKET");
  // what is plainly missing is told now too, not after the drawing: a
  // device named as it is written (a malformed one is told above)
  bool devicebad =
      std::any_of(found.begin(), found.end(), [](const auto& f) { return f.first == devicepart; });
  if (std::string why = devicebad ? "" : whynotopened(s); !why.empty())
    found.push_back(
        {devicepart, {"graphics: " + s.device + " device: " + why, settingsBadGraphics}});
  if (std::string why = s.save.empty() ? "" : whynotsaved(s.save); !why.empty())
    found.push_back({savepart, {why, settingsBadSave}});
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  bad.clear();
  for (auto& f : found) bad.push_back(std::move(f.second));
  if (bad.empty() && s.device == "image" && s.save.empty())
    bad.push_back(
        {"image device: JULIAPLOT_SAVE names no file, so nothing will be kept", settingsOk});
  current = std::move(s);
  haveread = true;
}

std::string helpcolumns(const std::vector<std::pair<std::string, std::string>>& rows) {
  size_t width = 0;
  for (const auto& [name, help] : rows) width = std::max(width, name.size());
  const std::string indent(2 + width + 2, ' ');
  std::string out;
  for (const auto& [name, help] : rows) {
    out += "  " + name + std::string(width + 2 - name.size(), ' ');
    for (char c : help) out += c == '\n' ? "\n" + indent : std::string(1, c);
    out += '\n';
  }
  return out;
}

const settings& setting() {
  if (!haveread) readsettings();
  return current;
}

const std::vector<malformed>& malformedsettings() {
  setting();
  return bad;
}

bool dumbterminal() {
  return setting().term == "dumb";
}

}  // namespace platform::detail

namespace platform {

int checksettings() {
  const auto& bad = detail::malformedsettings();
  return bad.empty() ? settingsOk : bad.front().kind;
}

const char* settingerror(int i) {
  const auto& bad = detail::malformedsettings();
  return i >= 0 && static_cast<size_t>(i) < bad.size() ? bad[static_cast<size_t>(i)].line.c_str()
                                                       : nullptr;
}

const char* settingshelp() {
  static const std::string text = [] {
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto& row : detail::table)
      rows.emplace_back(row.name, std::string(row.help) + (row.helpfrom ? row.helpfrom() : ""));
    return detail::helpcolumns(rows);
  }();
  return text.c_str();
}

int getmethod() {
  return detail::setting().complete ? methodcomplete : methodwalk;
}

}  // namespace platform
