// Graphics: the screen in memory, the table of devices, and the life from
// initgraph to closegraph of the device's presenter, the thread that shows
// the screen while the plot loop draws into it.

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/config.h"
#include "platform/device.h"
#include "platform/drawing.h"
#include "platform/gesture.h"
#include "platform/keyboard.h"
#include "platform/pictures.h"
#include "platform/png.h"
#include "platform/presenter.h"
#include "platform/settings.h"
#include "platform/signals.h"
#include "platform/tty.h"

namespace platform {

namespace detail {
screen screenmemory;
}

namespace {

using namespace detail;

// --- the devices -----------------------------------------------------------

// Why auto may not take a device now, or null when it may.
const char* whynotautowindow() {
  return hasdisplay() ? nullptr : "no display";
}
const char* whynotautoterminal() {
  return ttyopen() >= 0 ? nullptr : whynotty();
}
const char* whynotautoimage() {
  return setting().save.empty() ? "JULIAPLOT_SAVE names no file" : nullptr;
}

// The devices, in the order auto tries them.
struct devicerow {
  const char* name;
  std::unique_ptr<device> (*make)();
  const char* (*whynotauto)();
  const char* help;  // --help's lines after the name
};
constexpr devicerow devices[] = {
    {"window", makewindow, whynotautowindow, "a desktop window (X11 or Wayland)"},
    {"terminal", maketerminal, whynotautoterminal,
     "the terminal: kitty or sixel pixels where it has them, else\nbraille dots"},
    {"image", makeimage, whynotautoimage, "a screen in memory only, for JULIAPLOT_SAVE"},
};
constexpr const char* autohelp =
    "the window when a display can be opened, else the terminal,\n"
    "else image when JULIAPLOT_SAVE is set";

// What the drawing asked of the screen: a map's (mapscreen), and the part
// of it that is saved (savepart).
struct screenwish {
  bool map = false;
  uint32_t left = 0, width = 0;  // width 0: the whole screen is saved
} wish;

// --- what graphresult tells ------------------------------------------------

// What the last initgraph or closegraph met, in the order met, that
// graphresult has not told yet; and the line of the one it told last.
std::deque<std::pair<int, std::string>> untold;
std::string toldline;

// Queues a failure for graphresult, with the line that tells it; returns
// its code.
int queuefailure(int code, std::string line) {
  untold.emplace_back(code, std::move(line));
  return code;
}

// --- the screen ------------------------------------------------------------

// The screen as closegraph saves it: the part savepart named, copied, or
// the screen itself.
const screen& savedscreen() {
  static std::vector<uint8_t> pixels, dirty;
  static screen part;
  const screen& s = screenmemory;
  if (wish.width == 0 || wish.left >= s.width || wish.width > s.width - wish.left) return s;
  pixels.assign(static_cast<size_t>(wish.width) * s.height, 0);
  dirty.assign(s.height, 0);
  part = screen{pixels.data(), dirty.data(), wish.width, s.height, 0};
  for (uint32_t y = 0; y < s.height; ++y)
    for (uint32_t x = 0; x < wish.width; ++x) {
      uint8_t p = pixelat(s, static_cast<size_t>(y) * s.width + wish.left + x);
      pixels[static_cast<size_t>(y) * wish.width + x] = p;
      part.lit += p != 0;
    }
  return part;
}

void freescreen() {
  std::free(screenmemory.pixels);
  std::free(screenmemory.dirty);
  screenmemory = screen{};
}

// The screen for a mode, blank in colour 0. calloc: a large screen costs
// only the pages that are drawn on.
bool makescreen(uint32_t width, uint32_t height) {
  screenmemory.pixels = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(width) * height, 1));
  screenmemory.dirty = static_cast<uint8_t*>(std::calloc(height, 1));
  if (!screenmemory.pixels || !screenmemory.dirty) {
    std::free(screenmemory.pixels);
    std::free(screenmemory.dirty);
    screenmemory = screen{};
    return false;
  }
  screenmemory.width = width;
  screenmemory.height = height;
  screenmemory.lit = 0;
  return true;
}

// --- a new screen for a new drawing ----------------------------------------

// The drawing's thread asks for a new screen; the presenter, between two
// frames, tells its device. A screen of another size is made by the
// presenter while the drawing's thread waits for it, so that no frame
// reads the old one meanwhile; a cleared one is cleared by the drawing's
// thread, a pixel at a time as the presenter reads them.
struct screenrequest {
  std::mutex lock;
  std::condition_variable done;
  bool resize = false;  // a size is asked for, not yet made
  bool made = false;    // and the presenter has made it (or could not)
  bool madewell = false;
  uint32_t width = 0, height = 0;
  std::atomic<bool> anew{false};  // the device is to be told of a new screen
};
screenrequest& request = *new screenrequest;  // never destroyed, as the presenter's state

// Clears the screen, pixel by pixel, every row marked as changed.
void clearscreen(screen& s) {
  size_t n = static_cast<size_t>(s.width) * s.height;
  for (size_t i = 0; i < n; ++i) {  // only what is lit: pages never drawn on stay untouched
    std::atomic_ref<uint8_t> p(s.pixels[i]);
    if (p.load(std::memory_order_relaxed) != 0) p.store(0, std::memory_order_relaxed);
  }
  std::atomic_ref<uint64_t>(s.lit).store(0, std::memory_order_relaxed);
  for (uint32_t y = 0; y < s.height; ++y)
    std::atomic_ref<uint8_t>(s.dirty[y]).store(1, std::memory_order_release);
}

// Makes the screen width x height, blank; the old one stays when there is
// no memory for it. Only where no presenter reads it.
bool remakescreen(uint32_t width, uint32_t height) {
  screen old = screenmemory;
  if (!makescreen(width, height)) {
    screenmemory = old;
    return false;
  }
  std::free(old.pixels);
  std::free(old.dirty);
  return true;
}

// --- the presenter ----------------------------------------------------------

// The presenter: its thread, the request to end and the pipe that wakes
// it for that, and what it tells initgraph and closegraph.
struct presenterstate {
  std::thread thread;
  std::unique_ptr<device> dev;
  const char* name = "";
  std::atomic<bool> stopasked{false};
  int wake[2] = {-1, -1};
  std::mutex lock;
  std::condition_variable changed;
  enum { opening, running, failed, ended };  // ended: the device is closed
  std::atomic<int> state{opening};           // read by the stop handler too
  int code = grOk;
  std::string why;
  bool closedwell = true;  // the device's close went well
  std::string closewhy;    // and why not, when it did not
  // Each opening's own number: a presenter whose opening was given up
  // (it took too long, or its device gave it up from inside a library
  // that cannot go on) is left where it is and touches nothing after.
  unsigned generation = 0;
  bool givenup = false;  // the device gave its opening up from its thread
  bool parked = false;   // or, once open, its presenting
  bool opened = false;   // the device has opened: what is left of the opening is short
};
// Never destroyed: a library may end the program from the presenter's
// thread (Xlib does when the X server goes while the window opens), and
// destroying the condition variable that startpresenter waits on would
// then hang the exit.
presenterstate& presenter = *new presenterstate;

thread_local unsigned mygeneration = 0;   // the presenter's: the opening it is
thread_local device* mydevice = nullptr;  // and the device it shows the screen on

// Reports the presenter's state to startpresenter, which waits for it;
// false, and nothing reported, when its opening has been given up.
bool reportstate(int state, int code = grOk, std::string reason = {}) {
  std::lock_guard<std::mutex> hold(presenter.lock);
  if (mygeneration != presenter.generation) return false;
  presenter.code = code;
  presenter.why = std::move(reason);
  presenter.state = state;
  presenter.changed.notify_all();
  return true;
}

// Tells startpresenter that the device has opened, so that the opening is
// no longer given up; false when it already has been.
bool claimopened() {
  std::lock_guard<std::mutex> hold(presenter.lock);
  if (mygeneration != presenter.generation) return false;
  presenter.opened = true;
  return true;
}

// An abandoned presenter waits here for the end of the program, which
// does not wait for it: its device is left as it is.
[[noreturn]] void park() {
  for (;;) pause();
}

// Ends the program with its status and without the clean-up of the
// libraries: a presenter that was given up may still be inside one of
// them (Xlib waiting on a display that does not answer), and the
// library's own clean-up at exit would wait for it.
void endwithoutlibraries(int status, void*) {
  std::fflush(nullptr);
  _exit(status);
}

// Empties the pipe that wakes the presenter, unless it is to end: then
// the byte stays to wake every wait that follows.
void drainwake() {
  char bytes[64];
  if (!presenter.stopasked.load(std::memory_order_acquire))
    while (::read(presenter.wake[0], bytes, sizeof bytes) > 0) {
    }
}

// Waits until the monotonic clock reaches until, closegraph asks the
// presenter to end, something wakes it (presenterwake), or fd (when not
// -1) is ready for events; meanwhile a key typed on the controlling
// terminal is read and published, one at a time, and while the program is
// stopped nothing goes on. Returns fd's revents, 0 when it was not ready.
short presentwait(uint64_t until, int fd = -1, short events = 0) {
  for (;;) {
    // a device that waits for its descriptor is mid-frame: it finishes the
    // frame first, and says it is out of the way at its next wait
    if (pauseasked()) {
      if (fd >= 0) return 0;
      pauseready();
    }
    if (paused()) {
      while (paused() && !stopping()) {  // stopped: nothing goes to the terminal
        pauseready();                    // out of the way, when asked again meanwhile too
        pollfd p{presenter.wake[0], POLLIN, 0};
        poll(&p, 1, 100);
        drainwake();
      }
      return 0;  // continued: there is a repaint to look at
    }
    pollfd p[3];
    int n = 0, ttyslot = -1, fdslot = -1;
    p[n++] = {presenter.wake[0], POLLIN, 0};
    // one key at a time: the rest stay typed ahead; the mouse's gestures
    // waiting hold nothing back, so that a storm of them is read whole and
    // the drawing takes it at once
    int tty = endingwaiting() ? -1 : ttyopen();
    if (tty >= 0) {
      ttyslot = n;
      p[n++] = {tty, POLLIN, 0};
    }
    if (fd >= 0) {
      fdslot = n;
      p[n++] = {fd, events, 0};
    }
    uint64_t now = clocknow();
    uint64_t left = until > now ? until - now : 0;
    int ms = static_cast<int>(std::min<uint64_t>((left + config::ms - 1) / config::ms, 1000));
    if (poll(p, static_cast<nfds_t>(n), ms) < 0 && errno != EINTR) return 0;
    if (stopping()) return 0;
    if (p[0].revents) {  // a change to look at: a repaint, a pause, the drawing complete
      drainwake();
      return 0;
    }
    if (ttyslot >= 0 && p[ttyslot].revents) {
      std::string reply;
      int key = terminalkey(&reply);
      if (key >= 0) pushkey(key);  // not a late answer of the terminal's, nor the mouse
      if (key == mousereport && mydevice) {
        mydevice->pointerreport(reply);
        return 0;  // the device may want a frame for it
      }
    }
    if (fdslot >= 0 && p[fdslot].revents) return p[fdslot].revents;
    if (clocknow() >= until) return 0;
  }
}

// Rows that changed since the last call: their marks are cleared, and
// each is passed to row(y) in order.
template <class F>
void takedirty(const screen& s, F row) {
  for (uint32_t y = 0; y < s.height; ++y) {
    std::atomic_ref<uint8_t> mark(s.dirty[y]);
    if (mark.load(std::memory_order_relaxed) && mark.exchange(0, std::memory_order_acquire)) row(y);
  }
}

// Makes the screen that the drawing's thread waits for, when it asks for
// another size; true when the device is to be told of a new screen, which
// it then is.
bool takenewscreen(device* dev) {
  bool anew = request.anew.exchange(false, std::memory_order_acquire);
  {
    std::lock_guard<std::mutex> hold(request.lock);
    if (request.resize && !request.made) {
      request.madewell = remakescreen(request.width, request.height);
      request.made = true;
      anew = true;
      request.done.notify_all();
    }
  }
  if (anew && dev) dev->newscreen(screenmemory);
  return anew;
}

// Shows the screen on dev until closegraph asks the presenter to end: a
// frame when the device wants one, never while the last is still being
// written; the whole screen on the first frame and after the terminal was
// taken again.
void present(device& dev, const screen& s) {
  bool all = true, fresh = false;
  uint64_t next = 0;
  while (!stopping()) {
    uint64_t look = dev.look(s);
    if (int out = dev.writing(); out >= 0) {
      if (pauseasked())
        dev.writemore(true);  // stopped: no sequence left open
      else if (presentwait(look, out, POLLOUT) != 0)
        dev.writemore(false);
      continue;
    }
    if (takerepaint()) all = true;
    if (takenewscreen(&dev)) all = fresh = true;
    uint64_t now = clocknow();
    if (!pauseasked() && (all || now >= next || dev.due())) {
      bool everyrow = dev.prepare(all) || std::exchange(fresh, false);
      if (everyrow) {
        takedirty(s, [](uint32_t) {});
        for (uint32_t y = 0; y < s.height; ++y) dev.row(s, y);
      } else {
        takedirty(s, [&](uint32_t y) { dev.row(s, y); });
      }
      next = dev.draw(s, all || everyrow, now);
      all = false;
      continue;  // a frame may be on its way
    }
    presentwait(std::min(next, look));
  }
  if (dev.writing() >= 0) dev.writemore(true);
}

// Memory ran out while the device showed the picture (a frame, a key):
// the device has failed, the drawing ends as by a key, and the presenter
// waits to be asked to end, so that the picture is still saved.
void outofmemory() {
  try {
    devicefailed("not enough memory for a frame");
  } catch (const std::bad_alloc&) {  // the channel could not grow: an event waits in it already
  }
  while (!stopping()) {
    pollfd p{presenter.wake[0], POLLIN, 0};
    poll(&p, 1, 100);
    drainwake();
    takenewscreen(nullptr);
  }
}

// The presenter's thread: opens the device, makes the screen, takes the
// keyboard, looks once for a key typed ahead, and then presents until
// closegraph asks it to end. Memory that runs out while the device opens
// is a device that cannot start; while it shows the picture, a device
// that failed.
void presentermain(device& dev, unsigned generation, settings::screenmode mode) {
  // named, as ps -L and /proc show it: once it is there, the drawing has
  // begun and the signals that end it are caught
  pthread_setname_np(pthread_self(), "presenter");
  guardthread();
  mygeneration = generation;
  mydevice = &dev;
  std::string reason;
  bool opened = false;
  try {
    opened = dev.open(mode, reason);
  } catch (const std::bad_alloc&) {
    reason = "not enough memory to open it";
  }
  if (!opened) {
    if (!reportstate(presenterstate::failed, grNotDetected, reason)) park();
    return;
  }
  if (wish.map && !dev.pixels()) {
    dev.close(reason);
    reportstate(presenterstate::failed, grNotDetected,
                "it shows no pixels to point at, and the map needs them (the window, or a "
                "terminal with kitty graphics or sixels)");
    return;
  }
  if (!claimopened()) park();  // given up meanwhile: nothing more of it
  if (!makescreen(mode.width, mode.height)) {
    dev.close(reason);
    reportstate(presenterstate::failed, grNoLoadMem,
                "not enough memory for a screen of " + std::to_string(mode.width) + "x" +
                    std::to_string(mode.height));
    return;
  }
  ttyraw();
  presentwait(0);  // a key typed ahead is waiting before the first pass
  if (!reportstate(presenterstate::running)) park();
  try {
    present(dev, screenmemory);
  } catch (const std::bad_alloc&) {
    outofmemory();
  }
  std::string why;
  bool closed = false;
  try {
    closed = dev.close(why);
  } catch (const std::bad_alloc&) {
    why = "not enough memory to close it";
  }
  std::lock_guard<std::mutex> hold(presenter.lock);
  presenter.closedwell = closed;
  presenter.closewhy = std::move(why);
  presenter.state = presenterstate::ended;
  presenter.changed.notify_all();
}

// Gives the presenter's opening up (its lock held): the thread and its
// device are left as they are, and the program ends without the
// libraries' clean-up.
int abandon() {
  ++presenter.generation;
  presenter.thread.detach();
  static_cast<void>(presenter.dev.release());  // still in use by the thread left behind
  static bool once = false;
  if (!std::exchange(once, true)) on_exit(endwithoutlibraries, nullptr);
  return grNotDetected;
}

// Starts the presenter of dev and waits until it has opened the device or
// failed to. A device that has not opened within openwait is given up, and
// so is one that has not a secondsignal after a signal came to end the
// run. Its thread takes no signals but the faults of its own: they go to
// the plot loop's.
int startpresenter(const devicerow& row, const settings::screenmode& mode, std::string& reason) {
  presenter.dev = row.make();
  presenter.name = row.name;
  presenter.stopasked = false;
  presenter.state = presenterstate::opening;
  presenter.closedwell = true;
  presenter.closewhy.clear();
  presenter.givenup = false;
  presenter.parked = false;
  presenter.opened = false;
  sigset_t all = presentersignals(), before;
  pthread_sigmask(SIG_BLOCK, &all, &before);
  try {
    presenter.thread =
        std::thread(presentermain, std::ref(*presenter.dev), presenter.generation, mode);
  } catch (const std::system_error& e) {  // no thread to be had (ulimit -u)
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    presenter.dev.reset();
    reason = std::string("no thread for its presenter: ") + std::strerror(e.code().value());
    return grNoLoadMem;
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  std::unique_lock<std::mutex> hold(presenter.lock);
  uint64_t until = clocknow() + config::openwait;
  bool signalled = false;
  while (presenter.state == presenterstate::opening) {
    uint64_t now = clocknow();
    if (!presenter.opened) {  // still inside the device's open, which may never return
      if (endsignal && !signalled) {
        signalled = true;
        until = std::min(until, now + config::secondsignal);
      }
      if (now >= until) {
        reason = signalled ? "the opening was given up: a signal came to end the run"
                           : "it did not open within " +
                                 std::to_string(config::openwait / config::ms / 1000) + " s";
        return abandon();
      }
    }
    presenter.changed.wait_for(hold,
                               std::chrono::nanoseconds(std::min(until - now, config::keylook)));
  }
  // running, or already parked since: its device was lost as soon as it
  // ran (before this thread woke to see it run), and its failure, published,
  // ends the drawing at once; the thread is never joined
  if (presenter.state == presenterstate::running || presenter.parked) return grOk;
  if (presenter.givenup) {
    reason = presenter.why;
    return abandon();
  }
  hold.unlock();
  presenter.thread.join();
  presenter.dev.reset();
  reason = presenter.why;
  return presenter.code;
}

// Asks the presenter to end and waits for it; false with why when the
// device failed while it was open (its first failure's reason) or in
// closing.
bool stoppresenter(std::string& reason) {
  presenter.stopasked.store(true, std::memory_order_release);
  presenterwake();
  std::unique_lock<std::mutex> hold(presenter.lock);
  presenter.changed.wait(
      hold, [] { return presenter.state == presenterstate::ended || presenter.parked; });
  if (presenter.parked) {  // its device gave it up, and published why
    abandon();
    reason = devicefailure();
    return false;
  }
  hold.unlock();
  presenter.thread.join();
  presenter.dev.reset();
  if (std::string failed = devicefailure(); !failed.empty()) {
    reason = std::move(failed);
    return false;
  }
  reason = presenter.closewhy;
  return presenter.closedwell;
}

// --- starting and ending graphics ------------------------------------------

// Opens the device that JULIAPLOT_DEVICE names, or the first in the table
// that auto may take and that opens; when none does, queues why.
int opendevice(const settings::screenmode& mode) {
  const std::string& wanted = setting().device;
  std::string reason, tried;
  for (const devicerow& row : devices) {
    if (wanted != row.name) continue;
    int code = startpresenter(row, mode, reason);
    if (code == grOk) return grOk;
    return queuefailure(code, wanted + " device: " + reason);
  }
  for (const devicerow& row : devices) {
    if (!tried.empty()) tried += "; ";
    if (const char* why = row.whynotauto()) {
      tried += std::string(row.name) + ": " + why;
      continue;
    }
    int code = startpresenter(row, mode, reason);
    if (code == grOk) return grOk;
    if (code == grNoLoadMem) return queuefailure(code, reason);
    if (endsignal) return queuefailure(code, std::string(row.name) + " device: " + reason);
    tried += std::string(row.name) + ": " + reason;
  }
  return queuefailure(grNotDetected, "no device could be opened (" + tried + ")");
}

// Ends graphics as far as start took it: the presenter stopped when it
// runs, the terminal given back, the screen freed and the signals that
// end the drawing released. False with why when the device failed while
// it was open.
bool endgraphics(std::string& why) {
  bool closed = !presenter.thread.joinable() || stoppresenter(why);
  ttyrestore();
  freescreen();
  releasesignals();
  return closed;
}

// Starts graphics; when it cannot, queues why and leaves nothing started.
int start() {
  keysetup();
  keyreset();
  gesturereset();
  ttyopen();
  if (presenter.wake[0] < 0 && pipe2(presenter.wake, O_CLOEXEC | O_NONBLOCK) != 0)
    return queuefailure(grNoLoadMem,
                        std::string("no pipe for the presenter: ") + std::strerror(errno));

  // caught from here on: opening a terminal already changes its modes
  if (!catchsignals()) return queuefailure(grNoLoadMem, holdsignals());
  // no echo from the sixth number on: a key typed while a device opens (a
  // window takes a tenth of a second) is not written over the dialogue
  ttyraw();
  settings::screenmode mode = setting().mode;
  if (wish.map && !mode.given) mode.width *= 2;  // two halves of the default
  int code = opendevice(mode);
  if (code == grOk && !presenter.dev->haskeys() && ttyopen() < 0 && !havescriptedkey())
    code = queuefailure(grNoKeyboard,
                        std::string("no keyboard: ") + whynotty() +
                            ", no window to press a key in, and no JULIAPLOT_KEY_AFTER, so the "
                            "drawing could never end");
  if (code != grOk) {
    std::string ignored;
    endgraphics(ignored);
  }
  return code;
}

}  // namespace

namespace detail {

std::string whynotdevice(const std::string& name) {
  std::string names = "auto";
  for (const devicerow& row : devices) {
    if (name == row.name) return {};
    names += std::string(", ") + row.name;
  }
  if (name == "auto") return {};
  return "is not one of " + names;
}

std::string devicechoices() {
  std::string names;
  for (const devicerow& row : devices) {
    if (!names.empty()) names += &row == std::end(devices) - 1 ? " or " : ", ";
    names += row.name;
  }
  return names;
}

bool followsmoves() {
  return wish.map;
}

bool hasdisplay() {
  return !setting().display.empty() || !setting().wayland.empty();
}

bool stopping() {
  return presenter.stopasked.load(std::memory_order_acquire);
}

void presenterwake() {
  if (presenter.wake[1] < 0) return;
  char byte = 1;
  while (::write(presenter.wake[1], &byte, 1) < 0 && errno == EINTR) {
  }
}

bool presenting() {
  return presenter.state == presenterstate::running;
}

void giveup(std::string why) {
  {
    std::lock_guard<std::mutex> hold(presenter.lock);
    if (mygeneration == presenter.generation) {
      if (presenter.state == presenterstate::opening) {
        presenter.givenup = true;
        presenter.code = grNotDetected;
        presenter.why = std::move(why);
        presenter.state = presenterstate::failed;
      } else {
        presenter.parked = true;
        presenter.state = presenterstate::ended;  // nothing more to wait for
        devicefailed(std::move(why));             // the drawing ends as by a key
      }
      presenter.changed.notify_all();
    }
  }
  park();
}

}  // namespace detail

// --- graphics, as platform.h gives it --------------------------------------

const char* deviceshelp() {
  static const std::string text = [] {
    std::vector<std::pair<std::string, std::string>> rows;
    for (const devicerow& row : devices) rows.emplace_back(row.name, row.help);
    rows.emplace_back("auto", autohelp);
    return helpcolumns(rows);
  }();
  return text.c_str();
}

void initgraph(int16_t* driver, int16_t* mode, const char* /*path: no driver files here*/) {
  std::fflush(stdout);
  untold.clear();
  if (start() == grOk) {
    *driver = 0;
    *mode = 0;
  }
}

const char* mapscreen() {
  wish.map = true;
  const std::string& named = setting().device;
  bool image =
      named == "image" || ((named.empty() || named == "auto") && !hasdisplay() && ttyopen() < 0);
  if (image)
    return "--map: the image device shows no pixels to point at; the map needs the "
           "window, or a terminal with kitty graphics or sixels";
  const settings::screenmode& mode = setting().mode;
  if (mode.given && (mode.width < 8 || mode.height < 4))
    return "--map: JULIAPLOT_MODE is too small for the map's two halves (8x4 at least)";
  return nullptr;
}

void savepart(uint32_t left, uint32_t width) {
  wish.left = left;
  wish.width = width;
}

int graphresult() {
  if (untold.empty()) return grOk;
  int code = untold.front().first;
  toldline = std::move(untold.front().second);
  untold.pop_front();
  return code;
}

const char* grapherrormsg(int code) {
  return code == grOk ? "no error" : toldline.c_str();
}

namespace {
struct keeping {
  bool asked = false;
  double cx = 0, cy = 0;
} kept;
}  // namespace

void keepinpictures(double cx, double cy) {
  kept = {true, cx, cy};
}

void newdrawing() {
  drawinganew();
}

bool newscreen(uint32_t width, uint32_t height) {
  drawinganew();
  screen& s = screenmemory;
  if (width != s.width || height != s.height) {
    std::unique_lock<std::mutex> hold(request.lock);
    request.resize = true;
    request.made = false;
    request.width = width;
    request.height = height;
    presenterwake();
    bool made = request.done.wait_for(hold, std::chrono::seconds(1), [] { return request.made; });
    request.resize = false;
    if (made && request.madewell) return true;
  }
  clearscreen(s);
  request.anew.store(true, std::memory_order_release);
  presenterwake();
  return width == s.width && height == s.height;
}

void closegraph() {
  if (!presenter.thread.joinable()) return;
  untold.clear();
  // the picture first: the drawing is over, and a device that takes long
  // to close (a terminal that takes nothing for seconds) must not hold it
  // back from a second signal that ends the program at once
  const std::string& save = setting().save;
  std::string unsaved, reason;
  bool saved = true;
  try {
    if (!save.empty()) {
      saved = savepng(save.c_str(), savedscreen(), unsaved);
    } else if (kept.asked) {
      std::string folder = picturesfolder(), name;
      saved = !folder.empty() && makefolder(folder, unsaved) &&
              keeppng(folder, picturename(kept.cx, kept.cy), savedscreen(), name, unsaved);
      if (folder.empty()) unsaved = "the pictures folder: no home folder (HOME is not set)";
    }
  } catch (const std::bad_alloc&) {
    dropunfinished();
    saved = false;
    unsaved = save + ": not enough memory to encode the picture";
  }
  std::string name = presenter.name;
  if (!endgraphics(reason)) queuefailure(grDeviceFailed, name + " device: " + reason);
  if (!saved) queuefailure(grIOError, unsaved);
  // the terminal took nothing of the leave sequence, or of the device's
  // frames before it: the run ends as a failed device, told last and once,
  // even where the device already said so before a failed save
  if (ttygivenup()) {
    std::pair<int, std::string> stuck{grDeviceFailed,
                                      name + " device: writing to the terminal: " + whystuck()};
    std::erase(untold, stuck);
    untold.push_back(std::move(stuck));
  }
}

}  // namespace platform
