// What a graphics device is, and what it may call: for the devices
// (image.cpp, window.cpp, terminal/terminal.cpp) and for graphics.cpp, whose
// presenter calls them and whose table makes them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "platform/settings.h"

namespace platform::detail {

// A graphics device: something that shows the screen in memory. A new
// device is one file, which defines a class like this and its make
// function (declared below with the others), that file among the sources
// in CMakeLists.txt, and one row of the device table in graphics.cpp: its
// name, the make function, why auto may not take it now, and its line of
// --help; doc/design.md lists the texts for users it needs besides.
//
// Every call is made on the device's presenter, a thread of its own that
// lives from initgraph to closegraph, the way a display adapter scans video
// memory out while the program draws. The presenter's loop, written once in
// graphics.cpp, does all the rest: it waits (taking the controlling
// terminal's keys meanwhile), takes the rows that changed, asks the device
// for a frame when it wants one, gets out of the terminal's way while the
// program is stopped, and has the whole screen drawn anew after it is
// continued. A device reads the screen with pixelat and litof (platform.h),
// tells how far the drawing has come with passesseen and progress
// (drawing.h), and tells the drawing what happened (its own keys, its
// failure) through the channel below, from any call; its close then fails
// only for what went wrong in closing.
class device {
 public:
  static constexpr uint64_t never = UINT64_MAX;  // as a time: no frame wanted

  virtual ~device() = default;
  // Opens the device in mode, JULIAPLOT_MODE as it was read: its width and
  // height are the screen's pixel counts when given is set; otherwise the
  // device sets them. Returns false with the reason in why, leaving
  // nothing open.
  virtual bool open(settings::screenmode& mode, std::string& why) = 0;
  // Before each frame: whether it needs every row of the screen, not only
  // those that changed (its canvas was made anew). all: the frame is to
  // show everything (the first frame, the terminal taken again after a
  // stop); a device that keeps what it was given needs no row again then.
  virtual bool prepare(bool all) { return all; }
  // A row of the screen that changed since the last frame, or every row in
  // order when prepare asked for them.
  virtual void row(const screen& /*s*/, uint32_t /*y*/) {}
  // Draws a frame from the rows it was given, begun at now (clocknow), and
  // returns when it wants the next one: what a frame costs, in its own
  // measure; never: not until the next frame of all. all: everything is
  // drawn again, as it was asked for or as prepare wanted every row.
  virtual uint64_t draw(const screen& s, bool all, uint64_t now) = 0;
  // Closes the device; false with why when closing it failed (a failure
  // while it was open has been published already).
  virtual bool close(std::string& why) = 0;
  virtual bool haskeys() const = 0;  // the device gives keys of its own
  // Whether, once open, it shows the screen pixel by pixel, so that a
  // pointer can point at one (mapscreen asks for that).
  virtual bool pixels() const { return true; }

  // Hooks, for a device that needs them. look: at every wake of the
  // presenter, the device's own events (a window's keys); returns when it
  // is to be called again at the latest. due: a frame is wanted now, before
  // its time.
  virtual uint64_t look(const screen& /*s*/) { return never; }
  virtual bool due() { return false; }
  // A mouse report from the controlling terminal (keyboard.h's
  // mousereport): a device that asked the terminal for them tells what the
  // pointer did (gesture.h). It is never a key.
  virtual void pointerreport(const std::string& /*report*/) {}
  // The screen was cleared for a new drawing, or made anew at another
  // size (its pixels, width and height): what the device keeps of the old
  // one is forgotten. Every row comes again in the next frame, all set.
  virtual void newscreen(const screen& /*s*/) {}
  // A frame still being written: the descriptor it waits to take more, or
  // -1; the presenter waits for it, and no other frame begins meanwhile.
  // writemore writes what it takes now; finish: the frame is cut short,
  // what it began is closed, and the rest written, whatever that takes.
  virtual int writing() const { return -1; }
  virtual void writemore(bool /*finish*/) {}
};

// Each device file's make function, for the device table in graphics.cpp.
std::unique_ptr<device> makeimage();
std::unique_ptr<device> makewindow();
std::unique_ptr<device> maketerminal();

// Whether a desktop display is named (X11 or Wayland).
bool hasdisplay();

// Whether the drawing is a map that follows the pointer's every move
// (mapscreen): a terminal then reports moves with no button held too.
bool followsmoves();

// Gives the device up, from the presenter's thread, when a library under
// it cannot go on (Xlib, its display lost): while it opens, the opening
// fails with why; once open, its failure is published with why. The thread never returns from here,
// nor into the library, and is left behind.
[[noreturn]] void giveup(std::string why);

// What a device tells the drawing, through one channel in the order it
// happened: a key, a close asked for (a window's close button), its
// failure with the reason, or a gesture of the mouse (gesture.h), which
// getgesture takes. getch reads them one at a time; a close or a
// failure ends the drawing as a key would, and reads as the key 0.
struct event {
  enum kind { key, closed, failed, gesture } what = key;
  int code = 0;              // key: its code
  std::string why;           // failed: the reason, as the device's line says it at the end
  platform::gesture move{};  // gesture: what the mouse asks for (gesture.h)
};
// Publishes e to the drawing: safe from any thread. Of a run's failures
// only the first is published, and its reason told once, at the end.
void publish(event e);
void pushkey(int code);              // publishes a key
void devicefailed(std::string why);  // publishes the device's failure

}  // namespace platform::detail
