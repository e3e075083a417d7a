// The settings: every JULIAPLOT_* setting and the display's, read from the
// environment once and checked before the dialogue. For the rooms that take
// a setting (the graphics table, the devices, the keyboard, the clock, the
// save) and for the tests that set the environment again.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/config.h"

namespace platform::detail {

// Every JULIAPLOT_* setting, a field for each row of settings.cpp's table,
// and the display's, as the environment had them when first asked for. A
// malformed setting keeps its default and is told once, before the
// dialogue, from what checksettings and settingerror return.
struct settings {
  std::string device;  // JULIAPLOT_DEVICE
  struct screenmode {
    uint32_t width = config::defaultwidth, height = config::defaultheight;
    bool given = false;  // set, not the default, which the terminal replaces by its own
  } mode;                // JULIAPLOT_MODE
  std::string save;      // JULIAPLOT_SAVE; empty: none
  struct scriptedkey {
    bool scripted = false, bytime = false;
    uint64_t at = 0;  // passes, or nanoseconds of drawing
  } key;              // JULIAPLOT_KEY_AFTER
  struct fixedclock {
    bool given = false;
    int64_t seconds = 0;
  } time;                 // JULIAPLOT_TIME
  bool complete = false;  // JULIAPLOT_METHOD: the tree walk, not the random walk
  std::string display, wayland, videodriver;  // DISPLAY, WAYLAND_DISPLAY, SDL_VIDEODRIVER
  std::string term;                           // TERM
  std::string runtimedir, waylandsocket;      // XDG_RUNTIME_DIR, WAYLAND_SOCKET
};
// The settings, read on the first call (readsettings reads them again).
const settings& setting();
// TERM=dumb: the terminal shows every escape sequence as text.
bool dumbterminal();
void readsettings();  // the environment again, as it is now

// A line told before the dialogue: a malformed setting, or one that cannot
// work (a save that cannot be made, a device whose needs are missing),
// and what it keeps from running (settingsBadClock, settingsBadGraphics,
// settingsBadSave); settingsOk for a note, after which the run goes on.
struct malformed {
  std::string line;
  int kind;
};
// The malformed settings, in the order the run would come to them; a note
// only when there is none.
const std::vector<malformed>& malformedsettings();
// Why the picture could not be saved to path at the end of the run,
// "name: reason" as the save would say it; empty when it may be.
std::string whynotsaved(const std::string& path);
// Why the device that s names plainly cannot open, as its open would say
// it; empty when it may (auto and image always may).
std::string whynotopened(const settings& s);
// Why name is neither auto nor a device of the table ("is not one of
// ..."), or empty when it is one of them.
std::string whynotdevice(const std::string& name);
// The devices' names as a choice: "window, terminal or image".
std::string devicechoices();
// Help as --help lays it out: each name in a column of its own, then its
// text, a line break in the text going on under the text's column.
std::string helpcolumns(const std::vector<std::pair<std::string, std::string>>& rows);

}  // namespace platform::detail
