// The machine under juliaplot: console, clock, random source, square root,
// keyboard and graphics. This header is the program's whole view of it;
// behind it are the terminal, the window and the image devices.
//
// The few operations that run on every pass of the plot loop (rand, sqrt,
// kbhit, putpixel) are inline here so that nothing but their own work lands
// on the loop's chain of square roots and divisions.
#pragma once

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace platform {

// --- console -------------------------------------------------------------
// Texts are given in code page 437 and written in the locale's character
// set (UTF-8 under the C and POSIX locales).

// Clears the screen and homes the cursor when standard output is a
// terminal; writes nothing otherwise.
void clrscr();

// Formats as the C library does, always with the C locale's decimal point,
// and writes the result to standard output at once.
int printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes "juliaplot: " and the formatted message as one line on standard
// error.
void errorf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Reads one number from standard input by the rules of "%lf" in the C
// locale: white space is skipped, then the longest prefix that is a
// number is converted; the character that ends it stays unread.
// Standard output is flushed first, so a prompt is seen before the wait.
// Returns 1 when a number was stored, 0 when the input is not a number,
// EOF (-1) when the input ended or could not be read. Only the format
// "%lf" is known.
int scanf(const char* format, double* value);

// Why standard input could not be read (an errno value), or 0 when it
// has only ended.
int inputerror();

// The text the last scanf looked at: the number it converted, or the
// word that was not one (empty at the end of the input).
const char* scanned();

// Whether that text began right where the scanf before it stopped, with
// no white space between them; false for the first scanf.
bool scannedjoined();

// Ends the line that the last text on standard output left open (a
// prompt), unless the terminal's echo of a line typed since then has
// ended it: what comes next, an error line, begins a line of its own.
void endline();

// Asks for Enter and waits for it on the controlling terminal, so that a
// terminal opened for this run alone (from the desktop menu) stays open
// until its last lines are read; what was typed before is dropped.
// Returns at once when there is no controlling terminal, and when it goes
// away.
void waitenter();

// --- settings --------------------------------------------------------------

// What a malformed setting keeps from running: the clock (JULIAPLOT_TIME),
// graphics (the others, and a device whose needs are missing) or the save
// (JULIAPLOT_SAVE, where no picture can be saved).
enum settings_error : int {
  settingsOk = 0,
  settingsBadClock = 1,
  settingsBadGraphics = 2,
  settingsBadSave = 3,
};

// Reads every setting (JULIAPLOT_*) and checks it, before anything else,
// with what can be known of it before the dialogue: whether the picture can
// be saved, and whether an explicit device has what it needs. Returns the
// kind of the first that fails, settingsOk when all may work.
int checksettings();

// The line that tells the i-th setting that fails, as the clock, initgraph
// or the save would have told it, in the order the run would come to them;
// or, when none fails, a note on a setting that works but may surprise
// (the image device keeping nothing); null past the last.
const char* settingerror(int i);

// The settings as --help lists them, each name and what it takes, a line
// or two each.
const char* settingshelp();

// The devices as --help lists them, and auto, the same way.
const char* deviceshelp();

// --- clock and random source -----------------------------------------------

// Calendar time in seconds, stored through t when t is not null: 64 bits,
// so that it goes on past 2038. JULIAPLOT_TIME replaces the clock's answer;
// a malformed one is told and refused before the dialogue (checksettings),
// and the clock answers for it.
int64_t time(int64_t* t);

namespace detail {
extern uint32_t randnext;
extern uint16_t randseed;  // the last seed, told in the saved picture
}  // namespace detail

// Restarts the pseudo-random sequence from seed.
inline void srand(uint16_t seed) {
  detail::randnext = seed;
  detail::randseed = seed;
}

// The next pseudo-random integer, 0..32767: the C standard's portable
// generator, 32 bits of state.
inline int rand() {
  detail::randnext = detail::randnext * 1103515245u + 12345u;
  return static_cast<int>((detail::randnext / 65536u) % 32768u);
}

inline double sqrt(double v) {
  return std::sqrt(v);
}

// --- keyboard --------------------------------------------------------------

namespace detail {
extern long kbskip;  // passes left before kbhit looks again
int kbpoll();
}  // namespace detail

// Non-zero when a key is waiting; never waits. Most calls only count down:
// the real look (the clock, the scripted key, the keys the device's
// presenter published) comes about every tenth of a millisecond, and the
// first call always looks.
inline int kbhit() {
  if (detail::kbskip > 0) {
    --detail::kbskip;
    return 0;
  }
  return detail::kbpoll();
}

// For a loop that runs its passes in batches (the tree walk): counts
// passes more passes run since the last call, then looks as kbhit's real
// look does. Non-zero when a key is waiting.
int kbhitafter(uint64_t passes);

// How many more passes may run before the scripted key given as a number
// of passes (JULIAPLOT_KEY_AFTER); UINT64_MAX when there is no such key.
uint64_t passesbeforekey();

// Waits for one key and removes it, without echo. An escape sequence (an
// arrow or function key) or a multi-byte character is one key.
int getch();

// --- the mouse -------------------------------------------------------------
// A device with a pointer (the window, a terminal that reports the mouse)
// turns what it does into gestures. A gesture waits in the same channel as
// the keys and in their order: kbhit sees it, so a gesture stops the
// drawing's loop as a key would, but it ends nothing; the drawing takes it
// with getgesture and draws the view it asks for. Without a mouse nothing
// is ever waiting here.

struct gesture {
  enum kind : int {
    none = 0,
    zoomto,   // the rectangle (x0, y0)-(x1, y1) dragged with the left button
    zoomin,   // the wheel up at (x0, y0): by 2 about that point
    zoomout,  // the wheel down at (x0, y0): by 2 about that point
    pan,      // a drag with the right or middle button: what was under
              // (x0, y0) is to be under (x1, y1)
    back,     // a right click or the back button: the view before
    resized,  // the device's screen is now width x height pixels
    moved,    // the pointer is at (x0, y0); only while asked for (followpointer)
    pick,     // a left click at (x0, y0), with followpointer on
  } what = none;
  // In the screen's pixels, as putpixel counts them (x right, y down),
  // fractions included; a point may lie off the screen.
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  uint32_t width = 0, height = 0;  // resized: the new size
};

// When what is waiting first is a gesture: takes it into g and returns
// true. False when a key, a device's close or failure, or nothing is first
// (getch takes those).
bool getgesture(gesture& g);

// Waits until a key, a gesture, a device's close or failure, the scripted
// key or a signal that ends the drawing is waiting, and takes none of
// them: for a drawing that has nothing more to draw (getgesture, then
// getch, take what came).
void waitevent();

// Asks the devices for the pointer's moves and clicks as gestures (moved,
// pick), or no more: for a drawing that follows the pointer. Off by
// default; a run of moves waiting is read as its last.
void followpointer(bool on);

// Tells the devices the view now drawn, as the plot window the mapping
// takes (plotter/plotpoint.h): the position (l, m) on the screen, in
// pixels, is xmin + l dx / getmaxx() + i (ymin + (getmaxy() - m) dy /
// getmaxy()), so that they can show the coordinate under the pointer;
// text: the view as its numbers type it back, for the title and the
// status row. Called before the view's first pixel.
void showview(double xmin, double ymin, double dx, double dy, const char* text);

// Clears the screen to colour 0 and, when width and height differ from
// its size, makes it that size anew (between two drawings, for a resized
// device), for a new drawing: its passes are counted afresh, a scripted
// key given as passes comes after that many of the new drawing's own, and
// it is not complete. False when no memory could be had for the new size,
// or the device's presenter did not take it within a second: the screen
// is then only cleared, at the size it had.
bool newscreen(uint32_t width, uint32_t height);

// A new drawing on the screen as it is, nothing cleared (a map's half
// drawn anew): its passes are counted afresh, as after newscreen, and it
// is not complete.
void newdrawing();

// --- graphics --------------------------------------------------------------

enum graphics_error : int {
  grOk = 0,
  grNotDetected = -2,    // no device could be opened
  grNoLoadMem = -5,      // no memory for the screen
  grNoKeyboard = -12,    // nothing could ever end the drawing
  grIOError = -13,       // the picture could not be saved
  grDeviceFailed = -14,  // the device failed while it showed the picture
};

// Starts graphics. *driver 0 detects the device (JULIAPLOT_DEVICE may name
// one); *mode receives the mode chosen. path names the directory of
// driver files, which this machine has none of. On success the screen is
// blank in colour 0; on failure nothing is written and graphresult tells.
void initgraph(int16_t* driver, int16_t* mode, const char* path);

// Before initgraph: the drawing is a map of two halves side by side, which
// a pointer points into. initgraph then takes only a device that shows the
// screen's pixels (the window; a terminal with kitty graphics or sixels,
// not one drawn in symbols; never the image device), and when
// JULIAPLOT_MODE gives no mode, a screen twice the default width. Called
// first, before the settings are checked: null, or the line that says why
// no device can show the map (the image device is named, or is all that
// auto could take).
const char* mapscreen();

// The columns left .. left + width - 1 are the picture that closegraph
// saves, the whole screen's height (width 0: the whole screen, as by
// default): a map saves the half it drew last.
void savepart(uint32_t left, uint32_t width);

// What the last initgraph or closegraph met, one failure a call in the
// order met, each told once; grOk when all are told. initgraph meets one
// at most; closegraph a failed save and a device that failed both.
int graphresult();

// Why the failure that graphresult returned last happened, as one line of
// text.
const char* grapherrormsg(int code);

namespace detail {
// The screen in memory. The plot loop's thread writes it while the
// device's presenter reads it, through relaxed atomic accesses (plain
// moves on x86-64): a pixel, the count of lit pixels, and a mark per row
// that tells the presenter which rows changed since it last looked.
struct screen {
  uint8_t* pixels = nullptr;  // one colour index a pixel, rows top down
  uint8_t* dirty = nullptr;   // one mark a row: set when a pixel of it changed
  uint32_t width = 0;         // pixel counts, not largest coordinates
  uint32_t height = 0;
  uint64_t lit = 0;  // pixels not in colour 0
};
extern screen screenmemory;

inline uint8_t pixelat(const screen& s, size_t i) {
  return std::atomic_ref<uint8_t>(s.pixels[i]).load(std::memory_order_relaxed);
}
inline uint64_t litof(const screen& s) {
  return std::atomic_ref<uint64_t>(const_cast<uint64_t&>(s.lit)).load(std::memory_order_relaxed);
}
}  // namespace detail

inline int16_t getmaxx() {
  return static_cast<int16_t>(detail::screenmemory.width - 1);
}
inline int16_t getmaxy() {
  return static_cast<int16_t>(detail::screenmemory.height - 1);
}

// Sets one pixel to a colour of the 16-colour palette; a pixel off the
// screen is ignored. Only a change is stored, so a pixel that is set
// again, as nearly every one is once the set has filled in, costs a load.
inline void putpixel(int x, int y, int colour) {
  detail::screen& s = detail::screenmemory;
  if (static_cast<uint32_t>(x) >= s.width || static_cast<uint32_t>(y) >= s.height) return;
  std::atomic_ref<uint8_t> p(s.pixels[static_cast<size_t>(y) * s.width + x]);
  uint8_t c = static_cast<uint8_t>(colour & 15);
  uint8_t was = p.load(std::memory_order_relaxed);
  if (c == was) return;
  p.store(c, std::memory_order_relaxed);
  std::atomic_ref<uint64_t> lit(s.lit);
  lit.store(lit.load(std::memory_order_relaxed) + (c != 0) - (was != 0), std::memory_order_relaxed);
  // release: a presenter that sees the mark sees the pixel
  std::atomic_ref<uint8_t>(s.dirty[y]).store(1, std::memory_order_release);
}

// Sets one pixel as putpixel does, from any of several threads at once:
// the pixel by compare-exchange and the count of lit pixels by an atomic
// add, so that the count stays exact. Returns whether the pixel changed.
inline bool sharedputpixel(int x, int y, int colour) {
  detail::screen& s = detail::screenmemory;
  if (static_cast<uint32_t>(x) >= s.width || static_cast<uint32_t>(y) >= s.height) return false;
  std::atomic_ref<uint8_t> p(s.pixels[static_cast<size_t>(y) * s.width + x]);
  uint8_t c = static_cast<uint8_t>(colour & 15);
  uint8_t was = p.load(std::memory_order_relaxed);
  do {
    if (c == was) return false;
  } while (!p.compare_exchange_weak(was, c, std::memory_order_relaxed));
  std::atomic_ref<uint64_t>(s.lit).fetch_add(static_cast<uint64_t>((c != 0) - (was != 0)),
                                             std::memory_order_relaxed);
  std::atomic_ref<uint8_t>(s.dirty[y]).store(1, std::memory_order_release);
  return true;
}

// --- the drawing method ------------------------------------------------------

// What JULIAPLOT_METHOD asks for: the random walk (the default), or the
// walk of the whole tree of preimages.
enum drawing_method : int { methodwalk = 0, methodcomplete = 1 };
int getmethod();

// Tells which method draws from now on, where it is not the one the
// settings ask for (the map's Julia sets are the tree walk's whatever the
// method): the counts of the title and the status line, and a saved
// picture's Description, say what drew the picture.
void drawnby(drawing_method method);

// The cores the process may run on (its affinity), at least 1.
unsigned cores();

// How a drawing ended that will draw nothing more.
enum drawing_end : int {
  endcomplete = 1,  // the picture is complete
  endceiling = 2,   // the tree walk reached its own ceiling: a limit of the method
  endmemory = 3,    // the machine would give the tree walk no more memory
  enddoubles = 4,   // the window is deeper than doubles can draw: what they can is drawn
};

// Tells the devices that nothing more will be drawn, and how it ended. The
// window's title, the image device's status line and a saved picture's
// Description say so, and a scripted key given as a number of passes,
// which no pass will now reach, is waiting at once.
void drawingcomplete(drawing_end how);

// Readies the process for a crew of threads beside its own: the threads
// made from now on get small stacks, and the C library keeps few arenas
// of memory, so that the address space grows with the memory used and not
// with the threads.
void threadlimits();

// Names the settings that draw the picture, as text that types back in as
// the same numbers. A saved picture's Description is this text, then the
// mode, the seed, the passes run and the pixels set.
void describe(const char* settings);

// Asks closegraph to keep the picture, when JULIAPLOT_SAVE names no file,
// in the user's pictures folder (XDG_PICTURES_DIR of user-dirs.dirs, else
// ~/Pictures, made when missing) under a new name that says c:
// juliaplot-c0.123-0.745i.png, else -2, -3... before .png; never over a
// file. For a run from the desktop menu, whose picture would be lost.
void keepinpictures(double cx, double cy);

// Ends graphics: the device's presenter is stopped and the device closed,
// the picture is saved when JULIAPLOT_SAVE names a file, and the terminal
// is as it was before initgraph. A failed save, and a device that failed
// while it was open, are reported through graphresult.
void closegraph();

// Blocks every signal that ends, stops or continues the program by
// default (but the faults and SIGXFSZ), and starts the thread that takes
// them: before graphics they do what they would have done, during the
// drawing they end it as a key does, with the picture saved. Called first
// thing in main, before any thread exists, so that every thread after it
// blocks them too. Null, or the line that says why no thread could be made.
const char* holdsignals();

// When a signal (SIGINT, SIGTERM, SIGUSR1, ...) ended the drawing, ends
// the program by that signal; returns otherwise. Called last, once the run
// has said everything it has to say.
void endbysignal();

}  // namespace platform
