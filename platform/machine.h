// What the parts of the machine behind platform.h share with each other.
#pragma once

#include <atomic>
#include <csignal>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/config.h"
#include "platform/platform.h"

namespace platform::detail {

// --- the settings --------------------------------------------------------------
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

// --- the devices ------------------------------------------------------------
// A graphics device: something that shows the screen in memory. A new
// device is one file, which defines a class like this and its make
// function (declared below with the others), that file among the sources
// in CMakeLists.txt, and one row of the device table in graphics.cpp: its
// name, the make function, why auto may not take it now, and its line of
// --help.
//
// Every call is made on the device's presenter, a thread of its own that
// lives from initgraph to closegraph, the way a display adapter scans video
// memory out while the program draws. The presenter's loop, written once in
// graphics.cpp, does all the rest: it waits (taking the controlling
// terminal's keys meanwhile), takes the rows that changed, asks the device
// for a frame when it wants one, gets out of the terminal's way while the
// program is stopped, and has the whole screen drawn anew after it is
// continued. A device reads the screen with pixelat and litof, tells how
// far the drawing has come with passesseen and progress, and publishes its
// own keys with pushkey, from any call.
class device {
 public:
  static constexpr uint64_t never = UINT64_MAX;  // as a time: no frame wanted

  virtual ~device() = default;
  // Opens the device. width and height are the mode's pixel counts when
  // given is set; otherwise the device sets them. Returns false with the
  // reason in why, leaving nothing open.
  virtual bool open(uint32_t& width, uint32_t& height, bool given, std::string& why) = 0;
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
  // Closes the device; false with why when it failed while it was open.
  virtual bool close(std::string& why) = 0;
  virtual bool haskeys() const = 0;  // the device gives keys of its own

  // Hooks, for a device that needs them. look: at every wake of the
  // presenter, the device's own events (a window's keys); returns when it
  // is to be called again at the latest. due: a frame is wanted now, before
  // its time.
  virtual uint64_t look(const screen& /*s*/) { return never; }
  virtual bool due() { return false; }
  // A frame still being written: the descriptor it waits to take more, or
  // -1; the presenter waits for it, and no other frame begins meanwhile.
  // writemore writes what it takes now; finish: the frame is cut short,
  // what it began is closed, and the rest written, whatever that takes.
  virtual int writing() const { return -1; }
  virtual void writemore(bool /*finish*/) {}
};

std::unique_ptr<device> makeimage();
std::unique_ptr<device> makewindow();
std::unique_ptr<device> maketerminal();

// Whether a desktop display is named (X11 or Wayland).
bool hasdisplay();

// n with commas between groups of three digits: 118,099,968.
std::string grouped(uint64_t n);

// How far the drawing has come, for a title or a status line: "1,234
// passes, 567 pixels"; the tree walk's "1,234 nodes, 567 pixels", and
// "complete: 1,234 nodes, 567 pixels" once nothing more will be drawn.
std::string progress(uint64_t passes, uint64_t lit);
// The window's title and the terminal's status row: "juliaplot - " and
// the progress.
std::string progresstitle(uint64_t passes, uint64_t lit);

// Nanoseconds of a monotonic clock.
uint64_t clocknow();

// --- the presenter's side ----------------------------------------------------
bool stopping();  // closegraph has asked the presenter to end
// Gives the device up, from the presenter's thread, when a library under
// it cannot go on (Xlib, its display lost): while it opens, the opening
// fails with why; once open, the drawing ends as by a key and its close
// fails with why. The thread never returns from here, nor into the
// library, and is left behind.
[[noreturn]] void giveup(std::string why);
uint64_t passesseen();  // passes of the plot loop, as its last real look saw them

// --- keyboard ------------------------------------------------------------
// Takes JULIAPLOT_KEY_AFTER for a new run.
void keysetup();
bool havescriptedkey();
void pushkey(int code);  // a key from a device: safe from any thread
bool keywaiting();       // a published key is not read yet
void keyreset();         // forget the run's keys and counts
uint64_t passesrun();    // passes of the plot loop: the kbhit calls that found no key
// How far the drawing is: 0 still drawing, else how it ended (a
// drawing_end, from drawingcomplete).
int completion();
// The words for how a drawing ended ("picture complete", "as fine as the
// walk goes"...), as the title, the status line and the Description say
// them.
const char* endwords(int how);
// Reads one key from the controlling terminal, whole (an escape sequence,
// a UTF-8 character); 0 when the terminal has gone away. The replies to
// the terminal's questions are no key: the device attributes' ESC [ ?
// params c gives -1, and a kitty graphics answer (ESC _ G keys;message,
// ended by ESC and a backslash) gives -2, the params or keys;message put
// in reply when that is not null.
int terminalkey(std::string* reply);
// The terminal has been asked (ESC [ c): until its answer to that comes,
// an ESC waits longer for the rest (replywait), as it may be the start of
// an answer.
void awaitreply();

// --- the controlling terminal ----------------------------------------------
// Opens the controlling terminal when the program is in its foreground;
// returns its descriptor, or -1 when there is none.
int ttyopen();
const char* whynotty();            // why ttyopen gave -1, as a phrase
void ttyraw();                     // no echo, no line editing, no signal keys; type-ahead kept
void ttyalternate();               // alternate screen, cursor hidden
void ttystatus(const char* text);  // one status line on standard error
// Puts the terminal back as it was: idempotent. What the terminal does not
// take within stuckwait is left out, and the terminal is given up.
void ttyrestore();
void ttywrite(const char* text, size_t len);
// A terminal that took nothing for stuckwait is given up: nothing more is
// written to it, and the run ends with the device failed.
bool ttygivenup();
void ttygiveup();
// The terminal's descriptor that never blocks, or -1 with why.
int ttyoutput(std::string& why);
// Writes what the terminal takes now of a frame, without waiting, and
// returns the bytes taken; err is 0 when all of it was, EAGAIN when it
// takes no more now, otherwise why it failed (it has gone away). Once a
// fatal signal is giving the terminal back, nothing more of a frame goes
// out, so that none lands after it.
size_t ttyframewrite(const char* text, size_t len, int& err);
std::string whystuck();  // why a terminal was given up, as a phrase
// Standard output or error (1, 2) is a terminal, written with a deadline
// now that graphics has started.
bool terminalstream(int which);
// Writes to standard output or error; to a terminal, once graphics has
// started, within stuckwait. False when it was not taken.
bool consolewrite(int which, const char* text, size_t len);

// Stop and continue while graphics is on: the presenter is asked to get
// out of the terminal's way, says it has, and once the terminal has been
// taken again it draws it all anew.
bool pauseasked();  // the presenter is to finish what it writes, now
void pauseready();  // and has: it writes nothing until paused() is over
bool paused();
bool takerepaint();  // the terminal was taken again: true once
// From the stop handler: wakes the presenter, and whether there is one
// that shows the screen or, asked to end, is still closing its device.
void presenterwake();
bool presenting();

// Signals that end the drawing: from holdsignals on (or the first
// catchsignals) they are blocked in every thread and taken by a thread of
// their own; caught while graphics is on, and raised again by endbysignal
// once everything has been reported. False when there is no thread to
// take them (holdsignals says why).
bool catchsignals();
void releasesignals();
// What the presenter's thread blocks: every signal but the faults of its
// own, which give the terminal back there too.
sigset_t presentersignals();
// A stack of its own for the faults of the calling thread, so that even a
// stack overflow gives the terminal back; for the presenter's thread.
void guardthread();
extern std::atomic<int> endsignal;  // the first signal that ended the drawing

// Forgets what standard input had buffered, for a new standard input.
void resetinput();

// --- the clock that seeded the run ----------------------------------------
extern bool timetold;     // time has answered
extern int64_t timelast;  // its last answer

// --- PNG --------------------------------------------------------------------
// A text chunk: a PNG keyword and its text, in Latin-1.
struct pngtext {
  const char* key;
  std::string text;
};

// The screen as an indexed PNG with the palette and the text chunks,
// appended to out; false with why when libpng gives up.
// quick: a fast coding for pictures on their way to a terminal.
bool encodepng(const screen& s, const std::vector<pngtext>& text, std::vector<uint8_t>& out,
               std::string& why, bool quick = false);

// Whether text goes out in UTF-8, on the console and in the terminal's
// drawing alike: where the locale's character set is UTF-8, and under the
// plain C and POSIX locales, which mostly mean that no locale was chosen
// (env -i, cron, a container) rather than a terminal without UTF-8.
bool utf8locale();

// Saves the screen to path as a PNG with the text chunks that say how the
// run drew it; false with why, "name: reason", when it cannot.
bool savepng(const char* path, const screen& s, std::string& why);
// Removes the temporary file of a save under way; safe in a signal
// handler.
void dropunfinished();

}  // namespace platform::detail
