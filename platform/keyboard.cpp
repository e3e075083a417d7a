// The keyboard: the channel from the devices to the drawing (the keys the
// device's presenter publishes, its own and the controlling terminal's,
// and a device's failure) and one scripted key, behind kbhit's cheap
// countdown.

#include <poll.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "platform/clock.h"
#include "platform/config.h"
#include "platform/device.h"
#include "platform/drawing.h"
#include "platform/keyboard.h"
#include "platform/presenter.h"
#include "platform/settings.h"
#include "platform/signals.h"
#include "platform/tty.h"

namespace platform {

namespace detail {
long kbskip = 0;
}

namespace {

using namespace detail;

// --- what the keyboard holds -----------------------------------------------

// The keyboard's state. The devices publish their events under keylock;
// the rest is the plot loop's thread's own (the passes its looks see go to
// the drawing's state, drawing.cpp).
// kbhit's countdown, kbskip, is apart (detail), as platform.h's inline
// kbhit reads it on every pass.
struct keyboardstate {
  // The scripted key: waiting after a number of passes or of nanoseconds.
  bool scripted = false, scriptedbytime = false;
  bool scriptedtaken = false;  // getch has returned it
  uint64_t scriptedat = 0;     // passes, or nanoseconds of drawing

  std::mutex keylock;                  // over devicekeys and failedwhy
  std::condition_variable keyarrived;  // getch waits on it
  std::deque<event> devicekeys;        // what the devices published, in order, read by getch
  std::atomic<bool> keyready{false};   // devicekeys is not empty
  std::string failedwhy;               // the run's first failure, told at its end

  bool waiting = false;                     // a key is known to be waiting
  uint64_t calls = 0;                       // kbhit calls up to and including the last look
  uint64_t hits = 0;                        // kbhit calls that found a key
  long batch = 0;                           // kbhit calls skipped before the next look
  uint64_t drawingbegan = 0, lastlook = 0;  // the clock at the first look and the last

  // The terminal was asked what it has and has not answered yet.
  std::atomic<bool> replyawaited{false};
} K;

bool scriptedwaiting(uint64_t passes, uint64_t now) {
  if (!K.scripted || K.scriptedtaken) return false;
  return K.scriptedbytime ? now - K.drawingbegan >= K.scriptedat : passes >= K.scriptedat;
}

// --- the controlling terminal's keys ---------------------------------------

// One byte from the terminal, if it comes within wait nanoseconds.
int terminalbyte(uint64_t wait) {
  int fd = ttyopen();
  pollfd p{fd, POLLIN, 0};
  if (fd < 0 || (wait && poll(&p, 1, static_cast<int>(wait / config::ms)) <= 0)) return -1;
  unsigned char ch;
  ssize_t n = ::read(fd, &ch, 1);
  return n == 1 ? ch : -1;
}

}  // namespace

namespace detail {

// No key sends ESC [ ? ... c nor ESC _ G ... ESC \ nor ESC [ ? ... $ y:
// those are only ever the terminal's answers to a question, and one that
// comes late must not end the drawing; nor ESC [ < ... M or m, nor ESC [
// M and three bytes: those are the mouse.
int readkey(const std::function<int(uint64_t)>& byte, bool& awaited, std::string* reply,
            bool mouse) {
  int ch = byte(0);
  if (ch < 0) return 0;
  if (ch == 0x1B) {
    // while an answer is awaited, an ESC may be its start, the rest on its
    // way (a slow link splits it): that is waited for longer
    uint64_t wait = awaited ? config::replywait : config::escapewait;
    int next = byte(wait);
    if (next == '[') {  // CSI: parameters and intermediates up to a final byte
      // while the mouse is reported, ESC [ may be a report's start whose
      // rest a slow link holds back: an arrow key comes whole
      if (mouse) wait = std::max(wait, config::replywait);
      std::string params;
      int final = -1;
      for (int i = 0; i < 64 && final < 0; ++i) {
        int b = byte(wait);
        if (b < 0) break;
        if (b >= 0x40 && b <= 0x7E)
          final = b;
        else
          params += static_cast<char>(b);
        // no key begins ESC [ <: it is the mouse, and the rest is on its way
        if (params == "<") wait = std::max(wait, config::replywait);
      }
      if (final == 'c' && params.size() > 1 && params[0] == '?') {
        awaited = false;
        if (reply) *reply = params.substr(1);
        return -1;
      }
      // the mouse's, whole or broken off (which the device finds no report)
      if (!params.empty() && params[0] == '<') {
        if (reply) *reply = params + (final >= 0 ? std::string(1, static_cast<char>(final)) : "");
        return mousereport;
      }
      // the answer to a mode's question (DECRQM): ESC [ ? mode ; state $ y
      if (final == 'y' && params.size() > 2 && params[0] == '?' && params.back() == '$') {
        if (reply) *reply = params.substr(1, params.size() - 2);
        return modeanswer;
      }
      // the old form of a mouse report, ESC [ M and three bytes of 32 and
      // more: a button, a column and a row
      if (final == 'M' && params.empty()) {
        std::string report = "M";
        for (int i = 0; i < 3; ++i) {
          int b = byte(config::replywait);
          if (b < 32) break;
          report += static_cast<char>(b);
        }
        if (report.size() == 4) {
          if (reply) *reply = report;
          return mousereport;
        }
      }
    } else if (next == '_') {  // APC: a string up to its terminator, ESC \ .
      std::string text;
      bool ended = false;
      for (int i = 0; i < 256; ++i) {
        int b = byte(wait);
        if (b < 0) break;
        if (b == 0x1B) {
          ended = byte(wait) == '\\';
          break;
        }
        text += static_cast<char>(b);
      }
      if (ended && text.size() > 1 && text[0] == 'G') {  // kitty's graphics answer
        if (reply) *reply = text.substr(1);
        return -2;
      }
    } else if (next == 'O') {  // SS3: one more byte
      byte(wait);
    }
    return 0x1B;
  }
  int more = ch >= 0xF0 ? 3 : ch >= 0xE0 ? 2 : ch >= 0xC0 ? 1 : 0;
  while (more-- > 0) byte(config::escapewait);
  return ch;
}

int terminalkey(std::string* reply) {
  bool asked = K.replyawaited, awaited = asked;
  int key = readkey(terminalbyte, awaited, reply, ttymousereported());
  if (asked && !awaited) K.replyawaited = false;  // the answer came
  return key;
}

void awaitreply() {
  K.replyawaited = true;
}

// --- the run's keys --------------------------------------------------------

uint64_t clocknow() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000000000u + static_cast<uint64_t>(t.tv_nsec);
}

void keysetup() {
  const settings::scriptedkey& key = setting().key;
  K.scripted = key.scripted;
  K.scriptedbytime = key.bytime;
  K.scriptedat = key.at;
  K.scriptedtaken = false;
}

bool havescriptedkey() {
  return K.scripted;
}

void publish(event e) {
  std::lock_guard<std::mutex> hold(K.keylock);
  if (e.what == event::failed) {
    if (!K.failedwhy.empty()) return;  // a device fails once: its first reason is the one told
    K.failedwhy = e.why;
  }
  K.devicekeys.push_back(std::move(e));
  K.keyready.store(true, std::memory_order_release);
  K.keyarrived.notify_all();
}

void pushkey(int code) {
  publish({event::key, code, {}});
}

void devicefailed(std::string why) {
  publish({event::failed, 0, std::move(why)});
}

std::string devicefailure() {
  std::lock_guard<std::mutex> hold(K.keylock);
  return K.failedwhy;
}

bool endingwaiting() {
  std::lock_guard<std::mutex> hold(K.keylock);
  return std::any_of(K.devicekeys.begin(), K.devicekeys.end(),
                     [](const event& e) { return e.what != event::gesture; });
}

bool keywaiting() {
  return K.keyready.load(std::memory_order_acquire);
}

uint64_t passesrun() {
  return K.calls + static_cast<uint64_t>(K.batch - kbskip) - K.hits;
}

void keyreset() {
  std::lock_guard<std::mutex> hold(K.keylock);
  K.devicekeys.clear();
  K.failedwhy.clear();
  K.keyready.store(false);
  K.waiting = false;
  K.calls = K.hits = 0;
  K.batch = 0;
  kbskip = 0;
  K.drawingbegan = K.lastlook = 0;
  drawingbegins();
}

void drawinganew() {
  K.calls = K.hits = 0;
  K.batch = 0;
  kbskip = 0;
  K.waiting = false;
  K.scriptedat = setting().key.at;
  drawingbegins();
}

// --- kbhit's look and the plot loop's side ---------------------------------

// The real look behind kbhit, about every kbpollinterval: the number of
// passes skipped until the next one is tuned to the loop's speed, and it
// never skips past the scripted key's pass.
int kbpoll() {
  K.calls += static_cast<uint64_t>(K.batch) + 1;
  uint64_t passes = K.calls - 1;  // passes run before this call
  uint64_t now = clocknow();
  bool first = K.drawingbegan == 0;
  if (first) K.drawingbegan = K.lastlook = now;

  if (!K.waiting) {
    drawingseen(passes);
    K.waiting = endsignal || keywaiting() || scriptedwaiting(passes, now);
  }
  if (K.waiting) {
    ++K.hits;
    K.batch = kbskip = 0;
    return 1;
  }

  if (!first) {
    uint64_t took = now - K.lastlook;
    if (took < config::kbpollinterval / 2 && K.batch < (1L << 24))
      K.batch = K.batch * 2 + 1;
    else if (took > config::kbpollinterval * 2)
      K.batch /= 2;
  }
  K.lastlook = now;
  if (K.scripted && !K.scriptedbytime && !K.scriptedtaken &&
      K.scriptedat - K.calls < static_cast<uint64_t>(K.batch))
    K.batch = static_cast<long>(K.scriptedat - K.calls);
  kbskip = K.batch;
  return 0;
}

}  // namespace detail

int kbhitafter(uint64_t passes) {
  K.calls += passes;
  K.batch = kbskip = 0;
  int hit = kbpoll();
  if (!hit) --K.calls;  // the look was no pass; a look that finds the key is kept, as kbhit's
  K.batch = kbskip = 0;
  return hit;
}

uint64_t passesbeforekey() {
  if (!K.scripted || K.scriptedbytime || K.scriptedtaken) return UINT64_MAX;
  uint64_t run = passesrun();
  return K.scriptedat > run ? K.scriptedat - run : 0;
}

void drawingcomplete(drawing_end how) {
  drawingended(how);
  // nothing more will be drawn: a scripted key still to come, after nodes
  // the walk will never visit or after drawing time, is due now
  if (K.scripted) K.scriptedat = 0;
  presenterwake();
}

bool getgesture(gesture& g) {
  // a signal or the scripted key ends the drawing, whatever the mouse did
  if (endsignal || scriptedwaiting(K.calls ? K.calls - 1 : 0, clocknow())) return false;
  std::lock_guard<std::mutex> hold(K.keylock);
  auto& q = K.devicekeys;
  // a key, a close or a failure behind gestures ends the drawing now: the
  // views asked for before it are not drawn first
  auto ending =
      std::find_if(q.begin(), q.end(), [](const event& e) { return e.what != event::gesture; });
  if (ending != q.end()) {
    q.erase(q.begin(), ending);
    return false;
  }
  if (q.empty()) return false;
  g = q.front().move;
  q.pop_front();
  // what the pointer did while the last view was drawn: of a run of moves
  // only the last counts, and a run of pans is one
  while (!q.empty() && q.front().what == event::gesture && q.front().move.what == g.what &&
         (g.what == gesture::moved || g.what == gesture::pan)) {
    const gesture& next = q.front().move;
    if (g.what == gesture::moved) {
      g = next;
    } else {
      g.x1 += next.x1 - next.x0;
      g.y1 += next.y1 - next.y0;
    }
    q.pop_front();
  }
  K.keyready.store(!q.empty(), std::memory_order_release);
  K.waiting = false;
  return true;
}

namespace {

// Waits for what the devices publish, keylook at the most, or less when
// the scripted key's time comes sooner: a key the presenter publishes wakes
// this at once; the scripted key's time and a caught signal are looked at
// every keylook, so that a long wait (a complete picture) costs next to no
// processor time.
void waitawhile() {
  uint64_t wait = config::keylook;
  if (K.scripted && K.scriptedbytime && !K.scriptedtaken) {
    uint64_t now = clocknow(), due = K.drawingbegan + K.scriptedat;
    wait = std::min(wait, due > now ? due - now : 0);
  }
  std::unique_lock<std::mutex> hold(K.keylock);
  K.keyarrived.wait_for(hold, std::chrono::nanoseconds(wait), [] { return !K.devicekeys.empty(); });
}

}  // namespace

void waitevent() {
  while (!keywaiting() && !endsignal && !scriptedwaiting(K.calls ? K.calls - 1 : 0, clocknow()))
    waitawhile();
}

int getch() {
  for (;;) {
    {
      std::lock_guard<std::mutex> hold(K.keylock);
      if (!K.devicekeys.empty()) {
        event e = std::move(K.devicekeys.front());
        K.devicekeys.pop_front();
        K.keyready.store(!K.devicekeys.empty(), std::memory_order_release);
        K.waiting = false;
        // a failure ends the drawing as a key does; its reason is told
        // when graphics closes
        return e.what == event::key ? e.code : 0;
      }
    }
    if (scriptedwaiting(K.calls ? K.calls - 1 : 0, clocknow())) {
      K.scriptedtaken = true;
      K.waiting = false;
      return '\r';
    }
    if (endsignal) return 0;
    waitawhile();
  }
}

}  // namespace platform
