// What the parts of the machine behind platform.h share with each other.
#pragma once

#include <csignal>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace platform::detail {

// A graphics device: something that shows the screen in memory.
class device {
 public:
  virtual ~device() = default;
  // Opens the device. width and height are the mode's pixel counts when
  // given is set; otherwise the device sets them. Returns false with the
  // reason in why, leaving nothing open.
  virtual bool open(uint32_t& width, uint32_t& height, bool given, std::string& why) = 0;
  // Shows the screen and takes the device's events; called every interval.
  virtual void tick(const screen& s, uint64_t passes) = 0;
  virtual uint64_t interval() const = 0;  // nanoseconds; 0: never ticks
  virtual bool haskeys() const = 0;       // the device gives keys of its own
  virtual void close() = 0;
};

std::unique_ptr<device> makeimage();
std::unique_ptr<device> makewindow();
std::unique_ptr<device> maketerminal();

// Whether a desktop display is named (X11 or Wayland).
bool hasdisplay();

// n with commas between groups of three digits: 118,099,968.
std::string grouped(uint64_t n);

// Nanoseconds of a monotonic clock.
uint64_t clocknow();

// The device's ticks, driven by the keyboard's looks.
void graphicstick(uint64_t now, uint64_t passes);

// --- keyboard ------------------------------------------------------------
// Parses JULIAPLOT_KEY_AFTER; false with why when it is malformed.
bool keysetup(std::string& why);
bool havescriptedkey();
void pushkey(int code);  // a key from a device
void keyreset();         // forget the run's keys and counts
// Reads one key from the controlling terminal, whole (an escape sequence,
// a UTF-8 character); 0 when the terminal has gone away. The reply to the
// device attributes query, ESC [ ? params c, is no key: -1, with the
// params put in reply when that is not null.
int terminalkey(std::string* reply);

// --- the controlling terminal ----------------------------------------------
// Opens the controlling terminal when the program is in its foreground;
// returns its descriptor, or -1 when there is none.
int ttyopen();
void ttyraw();                     // no echo, no line editing, no signal keys; type-ahead kept
void ttyalternate();               // alternate screen, cursor hidden
void ttystatus(const char* text);  // one status line on standard error
// Puts the terminal back as it was: idempotent and safe in a signal handler.
void ttyrestore();
void ttywrite(const char* text, size_t len);

// Signals that end the drawing: caught while graphics is on, and raised
// again once graphics has closed.
void catchsignals();
void releasesignals();
extern volatile sig_atomic_t caught;

// Forgets what standard input had buffered, for a new standard input.
void resetinput();

bool savepng(const char* path, const screen& s, std::string& why);

}  // namespace platform::detail
