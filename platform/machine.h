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

// --- the controlling terminal ----------------------------------------------
// Opens the controlling terminal when the program is in its foreground;
// returns its descriptor, or -1 when there is none.
int ttyopen();
const char* ttymissing();          // why ttyopen gave -1, as a phrase
void ttyraw();                     // no echo, no line editing, no signal keys; type-ahead kept
void ttyalternate();               // alternate screen, cursor hidden
void ttystatus(const char* text);  // one status line on standard error
// Puts the terminal back as it was: idempotent and safe in a signal handler.
void ttyrestore();
void ttywrite(const char* text, size_t len);

// Signals that end the drawing: caught while graphics is on, and raised
// again by endbysignal once everything has been reported.
void catchsignals();
void releasesignals();
extern volatile sig_atomic_t caught;

// Forgets what standard input had buffered, for a new standard input.
void resetinput();

// Whether text goes out in UTF-8, on the console and in the terminal's
// drawing alike: where the locale's character set is UTF-8, and under the
// plain C and POSIX locales, which mostly mean that no locale was chosen
// (env -i, cron, a container) rather than a terminal without UTF-8.
bool utf8locale();

// Saves the screen to path; false with why, "name: reason", when it
// cannot.
bool savepng(const char* path, const screen& s, std::string& why);
// Removes the temporary file of a save under way; safe in a signal
// handler.
void dropunfinished();

}  // namespace platform::detail
