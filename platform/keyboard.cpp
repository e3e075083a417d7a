// The keyboard: keys that the device's presenter publishes (its own and
// the controlling terminal's) and one scripted key, behind kbhit's cheap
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
#include <mutex>
#include <string>

#include "platform/config.h"
#include "platform/machine.h"

namespace platform {

namespace detail {
long kbskip = 0;
}

namespace {

using namespace detail;

// --- what the keyboard holds -----------------------------------------------

// The scripted key: waiting after a number of passes or of nanoseconds.
bool scripted = false, scriptedbytime = false, scriptedtaken = false;
uint64_t scriptedat = 0;

// keys published by the presenter, read by the plot loop's thread
std::mutex keylock;
std::condition_variable keyarrived;  // getch waits on it
std::deque<int> devicekeys;
std::atomic<bool> keyready{false};
std::atomic<uint64_t> published{0};  // passes, for the presenter

bool waiting = false;                     // a key is known to be waiting
uint64_t calls = 0;                       // kbhit calls up to and including the last look
uint64_t hits = 0;                        // kbhit calls that found a key
long batch = 0;                           // kbhit calls skipped before the next look
uint64_t drawingbegan = 0, lastlook = 0;  // the clock at the first look and the last
std::atomic<int> completionstate{0};      // completion()

bool scriptedwaiting(uint64_t passes, uint64_t now) {
  if (!scripted || scriptedtaken) return false;
  return scriptedbytime ? now - drawingbegan >= scriptedat : passes >= scriptedat;
}

// --- the controlling terminal's keys ---------------------------------------

// The terminal was asked what it has and has not answered yet.
std::atomic<bool> replyawaited{false};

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

// No key sends ESC [ ? ... c nor ESC _ G ... ESC \: those are only ever
// the terminal's answers to a question, and one that comes late must not
// end the drawing.
int terminalkey(std::string* reply) {
  int ch = terminalbyte(0);
  if (ch < 0) return 0;
  if (ch == 0x1B) {
    // while an answer is awaited, an ESC may be its start, the rest on its
    // way (a slow link splits it): that is waited for longer
    uint64_t wait = replyawaited ? config::replywait : config::escapewait;
    int next = terminalbyte(wait);
    if (next == '[') {  // CSI: parameters and intermediates up to a final byte
      std::string params;
      int final = -1;
      for (int i = 0; i < 64 && final < 0; ++i) {
        int b = terminalbyte(wait);
        if (b < 0) break;
        if (b >= 0x40 && b <= 0x7E)
          final = b;
        else
          params += static_cast<char>(b);
      }
      if (final == 'c' && params.size() > 1 && params[0] == '?') {
        replyawaited = false;
        if (reply) *reply = params.substr(1);
        return -1;
      }
    } else if (next == '_') {  // APC: a string up to its terminator, ESC \ .
      std::string text;
      bool ended = false;
      for (int i = 0; i < 256; ++i) {
        int b = terminalbyte(wait);
        if (b < 0) break;
        if (b == 0x1B) {
          ended = terminalbyte(wait) == '\\';
          break;
        }
        text += static_cast<char>(b);
      }
      if (ended && text.size() > 1 && text[0] == 'G') {  // kitty's graphics answer
        if (reply) *reply = text.substr(1);
        return -2;
      }
    } else if (next == 'O') {  // SS3: one more byte
      terminalbyte(wait);
    }
    return 0x1B;
  }
  int more = ch >= 0xF0 ? 3 : ch >= 0xE0 ? 2 : ch >= 0xC0 ? 1 : 0;
  while (more-- > 0) terminalbyte(config::escapewait);
  return ch;
}

void awaitreply() {
  replyawaited = true;
}

// --- the run's keys --------------------------------------------------------

uint64_t clocknow() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000000000u + static_cast<uint64_t>(t.tv_nsec);
}

void keysetup() {
  const settings::scriptedkey& key = setting().key;
  scripted = key.scripted;
  scriptedbytime = key.bytime;
  scriptedat = key.at;
  scriptedtaken = false;
}

bool havescriptedkey() {
  return scripted;
}

void pushkey(int code) {
  std::lock_guard<std::mutex> hold(keylock);
  devicekeys.push_back(code);
  keyready.store(true, std::memory_order_release);
  keyarrived.notify_all();
}

bool keywaiting() {
  return keyready.load(std::memory_order_acquire);
}

uint64_t passesseen() {
  return published.load(std::memory_order_relaxed);
}

uint64_t passesrun() {
  return calls + static_cast<uint64_t>(batch - kbskip) - hits;
}

void keyreset() {
  std::lock_guard<std::mutex> hold(keylock);
  devicekeys.clear();
  keyready.store(false);
  published.store(0);
  waiting = false;
  calls = hits = 0;
  batch = 0;
  kbskip = 0;
  drawingbegan = lastlook = 0;
  completionstate.store(0);
}

int completion() {
  return completionstate.load(std::memory_order_relaxed);
}

std::string progress(uint64_t passes, uint64_t lit) {
  std::string counts =
      grouped(passes) + (setting().complete ? " nodes, " : " passes, ") + grouped(lit) + " pixels";
  int how = completion();
  return how == endcomplete ? "complete: " + counts
         : how != 0         ? std::string(endwords(how)) + ": " + counts
                            : counts;
}

const char* endwords(int how) {
  switch (how) {
    case endcomplete:
      return "picture complete";
    case endceiling:
      return "as fine as the walk goes";
    case endmemory:
      return "as fine as memory allows";
    case enddoubles:
      return "too deep for doubles";
    default:
      return "";
  }
}

std::string progresstitle(uint64_t passes, uint64_t lit) {
  return "juliaplot - " + progress(passes, lit);
}

// --- kbhit's look and the plot loop's side ---------------------------------

// The real look behind kbhit, about every kbpollinterval: the number of
// passes skipped until the next one is tuned to the loop's speed, and it
// never skips past the scripted key's pass.
int kbpoll() {
  calls += static_cast<uint64_t>(batch) + 1;
  uint64_t passes = calls - 1;  // passes run before this call
  uint64_t now = clocknow();
  bool first = drawingbegan == 0;
  if (first) drawingbegan = lastlook = now;

  if (!waiting) {
    published.store(passes, std::memory_order_relaxed);
    waiting = endsignal || keywaiting() || scriptedwaiting(passes, now);
  }
  if (waiting) {
    ++hits;
    batch = kbskip = 0;
    return 1;
  }

  if (!first) {
    uint64_t took = now - lastlook;
    if (took < config::kbpollinterval / 2 && batch < (1L << 24))
      batch = batch * 2 + 1;
    else if (took > config::kbpollinterval * 2)
      batch /= 2;
  }
  lastlook = now;
  if (scripted && !scriptedbytime && !scriptedtaken &&
      scriptedat - calls < static_cast<uint64_t>(batch))
    batch = static_cast<long>(scriptedat - calls);
  kbskip = batch;
  return 0;
}

}  // namespace detail

int kbhitafter(uint64_t passes) {
  calls += passes;
  batch = kbskip = 0;
  int hit = kbpoll();
  if (!hit) --calls;  // the look was no pass; a look that finds the key is kept, as kbhit's
  batch = kbskip = 0;
  return hit;
}

uint64_t passesbeforekey() {
  if (!scripted || scriptedbytime || scriptedtaken) return UINT64_MAX;
  uint64_t run = passesrun();
  return scriptedat > run ? scriptedat - run : 0;
}

void drawingcomplete(drawing_end how) {
  completionstate.store(how, std::memory_order_relaxed);
  // nothing more will be drawn: a scripted key still to come, after nodes
  // the walk will never visit or after drawing time, is due now
  if (scripted) scriptedat = 0;
  presenterwake();
}

int getch() {
  for (;;) {
    {
      std::lock_guard<std::mutex> hold(keylock);
      if (!devicekeys.empty()) {
        int key = devicekeys.front();
        devicekeys.pop_front();
        keyready.store(!devicekeys.empty(), std::memory_order_release);
        waiting = false;
        return key;
      }
    }
    if (scriptedwaiting(calls ? calls - 1 : 0, clocknow())) {
      scriptedtaken = true;
      waiting = false;
      return '\r';
    }
    if (endsignal) return 0;
    // a key the presenter publishes wakes this at once; the scripted key's
    // time and a caught signal are looked at every keylook, so that a
    // long wait (a complete picture) costs next to no processor time
    uint64_t wait = config::keylook;
    if (scripted && scriptedbytime && !scriptedtaken) {
      uint64_t now = clocknow(), due = drawingbegan + scriptedat;
      wait = std::min(wait, due > now ? due - now : 0);
    }
    std::unique_lock<std::mutex> hold(keylock);
    keyarrived.wait_for(hold, std::chrono::nanoseconds(wait), [] { return !devicekeys.empty(); });
  }
}

}  // namespace platform
