// The controlling terminal: its modes while graphics is on, owned here and
// nowhere else, and the writes to it and to standard output and error.
// Once graphics has started, no write to a terminal waits for it for ever.

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "platform/clock.h"
#include "platform/config.h"
#include "platform/signals.h"
#include "platform/tty.h"

namespace platform::detail {
namespace {

// Standard output and error, when they are terminals, each with a
// descriptor of its own that never blocks. Opened once graphics starts,
// never in a signal handler.
struct stream {
  int nonblocking = -2;      // -2: not looked at yet, -1: not a terminal
  bool controlling = false;  // it is the controlling terminal
};

// The controlling terminal's state, and standard output's and error's.
// What graphics asks of the terminal is asked for and given back under
// lock, by the presenter, closegraph and the signal thread; what the
// terminal has are atomics, which the fatal signals' handlers read and
// change too.
struct ttystate {
  int fd = -2;       // for modes and keys; -2: not looked for yet
  int out = -1;      // the same terminal, written without blocking
  int outerror = 0;  // why out is -1
  const char* missingwhy = "no controlling terminal";  // why fd is -1
  termios saved{};                                     // its modes before, given back at the end
  std::mutex lock;                                     // over wantraw, wantalternate and held
  bool wantraw = false, wantalternate = false;         // what graphics asks for
  bool wantmouse = false;                              // and the terminal device
  bool held = false;  // stopped, so nothing is taken until continued
  std::atomic<bool> raw{false}, alternate{false}, mouse{false};  // what the terminal has now
  // The mouse's modes, on and off again: set before wantmouse, never
  // changed while the terminal has them, read by the fatal signals' handlers
  char mouseon[64] = "", mouseoff[64] = "";
  size_t mouseonlength = 0, mouseofflength = 0;
  std::atomic<bool> statusshown{false};  // a status line is on standard error
  // A fatal signal is giving the terminal back, and the frames being
  // written by the presenter meanwhile (seq_cst: each side sees the other)
  std::atomic<bool> dying{false};
  std::atomic<int> framewrites{0};
  std::atomic<bool> givenup{false};  // the terminal took nothing for stuckwait
  // The alternate screen was asked for and its leave sequence not yet
  // taken whole: a terminal given up gets it in place of what it had not read
  std::atomic<bool> leavepending{false};
  std::atomic<bool> mousepending{false};  // and so the mouse's modes off
  std::atomic<bool> bounded{false};       // graphics has started: terminal writes have a deadline
  stream streams[3];                      // standard output and error, at 1 and 2
} T;
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

// --- writing to the terminal ------------------------------------------------

// Around each write of a frame: false, and nothing to end, once a fatal
// signal is giving the terminal back or the terminal has been given up, so
// that no frame lands after what ends it.
bool framewritebegin() {
  ++T.framewrites;
  if (!T.dying && !T.givenup) return true;
  --T.framewrites;
  return false;
}

void framewriteend() {
  --T.framewrites;
}

// The one write loop: writes what to takes of text now, in writes of 64 KB
// at most, and returns the bytes taken; err is then 0 when all of it was,
// EAGAIN when a descriptor that never blocks takes no more now, otherwise
// why to failed. frame: each write is a frame's, which a fatal signal lets
// finish and which none follows once it strikes. Safe in a signal handler.
size_t writenow(int to, const char* text, size_t len, int& err, bool frame = false) {
  size_t done = 0;
  err = 0;
  while (done < len) {
    if (frame && !framewritebegin()) {
      err = EAGAIN;
      break;
    }
    ssize_t n = ::write(to, text + done, std::min<size_t>(len - done, 1 << 16));
    int why = n < 0 ? errno : EIO;
    if (frame) framewriteend();
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && why == EINTR) continue;
    err = why;  // EWOULDBLOCK is EAGAIN on Linux
    break;
  }
  return done;
}

// Writes all of text to to, a descriptor that blocks.
void writeall(int to, const char* text, size_t len) {
  int err;
  writenow(to, text, len, err);
}

// Writes text to to, a descriptor that never blocks, waiting for it to
// take more for patience nanoseconds at most since it last took some;
// false when it did not, or failed. Safe in a signal handler.
bool putall(int to, const char* text, size_t len, uint64_t patience) {
  uint64_t progress = clocknow();
  for (;;) {
    int err;
    size_t n = writenow(to, text, len, err);
    text += n;
    len -= n;
    if (len == 0) return true;
    if (n > 0) progress = clocknow();
    uint64_t waited = clocknow() - progress;
    if (err != EAGAIN || waited >= patience) return false;
    pollfd p{to, POLLOUT, 0};
    poll(&p, 1, static_cast<int>((patience - waited + config::ms - 1) / config::ms));
  }
}

const char leave[] = "\033[0m\033[?25h\033[?1049l";
const char enter[] = "\033[?1049h\033[?25l\033[H\033[2J";

// Gives the controlling terminal up, once: nothing more is written to it.
// What it has not read yet is dropped from its output queue, and in its
// place go the few bytes that end a picture's string (a sixel's or
// kitty's, ESC \) and give the screen back, without waiting, so that a
// terminal that thaws later shows the shell, not the inside of a picture.
// Safe in a signal handler.
void giveupterminal() {
  if (T.givenup.exchange(true)) return;
  // a frame's write under way never blocks: it is let finish, and none
  // follows (framewritebegin)
  for (int i = 0; i < 100 && T.framewrites != 0; ++i) {
    timespec t{0, 1000000};
    nanosleep(&t, nullptr);
  }
  if (T.fd < 0 || T.out < 0) return;
  tcflush(T.fd, TCOFLUSH);
  static const char ended[] = "\033\\";
  int err;
  writenow(T.out, ended, sizeof ended - 1, err);
  if (T.mousepending.exchange(false)) writenow(T.out, T.mouseoff, T.mouseofflength, err);
  if (T.leavepending.exchange(false)) writenow(T.out, leave, sizeof leave - 1, err);
}

// To the controlling terminal, within patience; a terminal that does not
// take it is given up, and nothing more is written to it.
bool terminalput(const char* text, size_t len, uint64_t patience = config::stuckwait) {
  if (T.fd < 0 || T.givenup) return false;
  if (T.out < 0) {
    writeall(T.fd, text, len);
    return true;
  }
  if (putall(T.out, text, len, patience)) return true;
  giveupterminal();
  return false;
}

// Looks once at standard output or error (which: 1, 2) and, when it is a
// terminal, opens its descriptor that never blocks.
void openstream(int which) {
  stream& s = T.streams[which];
  if (s.nonblocking != -2) return;
  s.nonblocking = -1;
  if (!isatty(which)) return;
  // a new open of the same terminal: O_NONBLOCK here leaves the shell's
  // own descriptor alone
  std::string path = "/proc/self/fd/" + std::to_string(which);
  s.nonblocking = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  // a terminal that tells its session is this process's controlling one
  s.controlling = s.nonblocking >= 0 && T.fd >= 0 && tcgetsid(which) >= 0;
}

// Writes to standard output or error: to a terminal, once graphics has
// started, within patience nanoseconds. False when it was not taken, and
// when that stream is the controlling terminal, that is given up.
bool streamput(int which, const char* text, size_t len, uint64_t patience) {
  const stream& s = T.streams[which];
  if (!T.bounded || s.nonblocking < 0) {
    writeall(which, text, len);
    return true;
  }
  if (s.controlling && T.givenup) return false;
  if (putall(s.nonblocking, text, len, patience)) return true;
  if (s.controlling) giveupterminal();
  return false;
}

// --- the terminal's modes ---------------------------------------------------

// How many bytes at the start of text, n bytes, are a mouse report, whole
// or cut off by the end of text: ESC [ < b ; x ; y M or m, ESC [ M and
// three bytes, the rest of a report whose ESC the keys took ([ < ... or
// < b ; x ; y M); 0 when it is none.
size_t reportlength(const char* text, size_t n) {
  size_t i = 0;
  bool escape = text[0] == '\033';
  if (escape && ++i == n) return n;
  if (i < n && text[i] == '[' && ++i == n) return escape ? n : 0;
  if (escape && i == 1) return 0;  // ESC and no [: a key
  if (escape && text[i] == 'M') {  // the old form
    size_t end = std::min(n, i + 4);
    while (++i < end && static_cast<unsigned char>(text[i]) >= 32) {
    }
    return i;
  }
  if (text[i] != '<') return 0;
  int fields = 1;
  bool digits = false;
  for (++i; i < n; ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (c == ';' && digits && fields < 3) {
      ++fields;
      digits = false;
    } else {
      // without its ESC a report is dropped only when its shape is whole
      bool whole = (c == 'M' || c == 'm') && fields == 3 && digits;
      return whole || (escape && (c == 'M' || c == 'm')) ? i + 1 : 0;
    }
  }
  return escape ? n : 0;
}

// The mouse's reports have just been turned off: those the terminal sent
// before it took that, after the key that ended the drawing, are taken
// out of its input, waiting for them mousedrain at most, so that none
// reaches the shell. What else was typed ahead is put back, where the
// system lets a program do that (TIOCSTI); where it does not, it goes
// with the reports, as there is no reading it without taking it. Needs
// raw mode, whose reads never wait. Safe in a signal handler.
void dropreports() {
  static char pending[4096];
  size_t n = 0;
  uint64_t began = clocknow(), last = began;
  while (n < sizeof pending) {
    ssize_t got = ::read(T.fd, pending + n, sizeof pending - n);
    uint64_t now = clocknow();
    if (got > 0) {
      n += static_cast<size_t>(got);
      last = now;
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 || now - last >= config::mousequiet || now - began >= config::mousedrain) break;
    uint64_t left = std::min(config::mousequiet - (now - last), config::mousedrain - (now - began));
    pollfd p{T.fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>((left + config::ms - 1) / config::ms)) < 0 && errno != EINTR)
      break;
  }
  // a null byte to TIOCSTI fails on the address where putting back is
  // allowed, and on the permission where it is not
  if (n == 0 || ioctl(T.fd, TIOCSTI, nullptr) == 0 || errno != EFAULT) return;
  for (size_t i = 0; i < n;) {
    size_t report = reportlength(pending + i, n - i);
    if (report > 0) {
      i += report;
      continue;
    }
    if (ioctl(T.fd, TIOCSTI, pending + i) != 0) return;
    ++i;
  }
}

// Gives the terminal back: the status line cleared, the main screen, the
// modes as they were. Each is done once, whoever comes first; what the
// terminal does not take within patience is left out. Safe in a signal
// handler, and needs no lock.
void giveback(uint64_t patience) {
  if (T.statusshown.exchange(false)) streamput(2, "\r\033[K", 4, patience);
  // the mouse's reports end before the screen does: none reaches the shell
  bool mouse = T.mouse.exchange(false);
  if (mouse && terminalput(T.mouseoff, T.mouseofflength, patience)) T.mousepending = false;
  if (T.alternate.exchange(false) && terminalput(leave, sizeof leave - 1, patience))
    T.leavepending = false;
  if (mouse && T.raw) dropreports();
  if (T.raw.exchange(false)) tcsetattr(T.fd, TCSANOW, &T.saved);
}

// Under T.lock: what graphics asks for, once it is not yet so. force:
// the terminal may have lost it while stopped from outside.
void takeraw(bool force) {
  if (!T.wantraw || (T.raw && !force)) return;
  termios t = T.saved;
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  // TCSANOW, not TCSAFLUSH: a key typed ahead must stay to end the drawing
  if (tcsetattr(T.fd, TCSANOW, &t) == 0) T.raw = true;
}

// Enters the alternate screen when graphics wants it; force: even when
// it is thought to be there (the terminal may have been changed while the
// program was stopped).
void takealternate(bool force) {
  if (!T.wantalternate || (T.alternate && !force)) return;
  T.alternate = true;
  T.leavepending = true;
  terminalput(enter, sizeof enter - 1);
}

// Turns the mouse's reports on when the terminal device wants them; force:
// even when the terminal is thought to have them.
void takemouse(bool force) {
  if (!T.wantmouse || (T.mouse && !force)) return;
  T.mouse = true;
  T.mousepending = true;
  terminalput(T.mouseon, T.mouseonlength);
}

// Appends text to the mode sequence to, of room for size bytes.
void addmode(char* to, size_t& length, size_t size, const char* text) {
  size_t n = std::strlen(text);
  if (length + n >= size) return;
  std::memcpy(to + length, text, n + 1);
  length += n;
}

}  // namespace

int ttyopen() {
  if (T.fd != -2) return T.fd;
  T.fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  // in the background a read or a mode change would stop the process
  pid_t foreground = T.fd >= 0 ? tcgetpgrp(T.fd) : -1;
  if (T.fd >= 0 && foreground != getpgrp()) {
    if (foreground >= 0) T.missingwhy = "running in the background of its terminal";
    ::close(T.fd);
    T.fd = -1;
  }
  if (T.fd >= 0 && tcgetattr(T.fd, &T.saved) != 0) {
    ::close(T.fd);
    T.fd = -1;
  }
  if (T.fd >= 0) {
    // writes go out on a descriptor of their own that never blocks; the
    // terminal's modes and keys stay on fd
    T.out = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    T.outerror = T.out < 0 ? errno : 0;
    std::atexit(ttyrestore);
    guardfatal();
  }
  return T.fd;
}

const char* whynotty() {
  return T.missingwhy;
}

void ttyraw() {
  if (ttyopen() < 0) return;
  std::lock_guard<std::mutex> hold(T.lock);
  T.wantraw = true;
  if (!T.held) takeraw(false);
}

void ttyalternate() {
  if (ttyopen() < 0) return;
  std::lock_guard<std::mutex> hold(T.lock);
  T.wantalternate = true;
  if (!T.held) takealternate(false);
}

void ttymouse(bool pixels, int altscroll, bool everymove) {
  if (ttyopen() < 0) return;
  std::lock_guard<std::mutex> hold(T.lock);
  if (T.mouse) return;  // its sequences stay as the terminal was given them
  T.mouseonlength = T.mouseofflength = 0;
  T.mouseon[0] = T.mouseoff[0] = 0;
  // 1002: presses, releases and moves while a button is held; 1006: in
  // SGR's form, whose coordinates have no limit; 1016: the same, in pixels
  // (it stands in for 1006, and its end leaves 1006's form)
  addmode(T.mouseon, T.mouseonlength, sizeof T.mouseon,
          everymove ? "\033[?1003h\033[?1006h" : "\033[?1002h\033[?1006h");
  if (pixels) addmode(T.mouseon, T.mouseonlength, sizeof T.mouseon, "\033[?1016h");
  if (pixels) addmode(T.mouseoff, T.mouseofflength, sizeof T.mouseoff, "\033[?1016l");
  addmode(T.mouseoff, T.mouseofflength, sizeof T.mouseoff,
          everymove ? "\033[?1006l\033[?1003l" : "\033[?1006l\033[?1002l");
  // alternate scroll sends the wheel as arrow keys where the mouse is not
  // reported, and an arrow key ends the drawing; off while drawing where it
  // is known to be on, and left alone where the terminal did not say (the
  // wheel is reported as the mouse then, not as arrows, by a terminal
  // that has the mouse's reports)
  if (altscroll == 1) {
    addmode(T.mouseon, T.mouseonlength, sizeof T.mouseon, "\033[?1007l");
    addmode(T.mouseoff, T.mouseofflength, sizeof T.mouseoff, "\033[?1007h");
  }
  T.wantmouse = true;
  if (!T.held) takemouse(false);
}

bool ttymousereported() {
  return T.mouse;
}

void ttystatus(const char* text) {
  guardfatal();
  openstream(2);
  // a terminal that takes nothing now gets no status line this time
  pollfd p{T.streams[2].nonblocking, POLLOUT, 0};
  if (T.streams[2].nonblocking >= 0 && (T.givenup || poll(&p, 1, 0) <= 0)) return;
  // with the input piped no line end was echoed, and the last prompt is
  // still on the line: the status goes on the next
  std::string line = !T.statusshown && !isatty(0) ? "\n\r" : "\r";
  line += text;
  line += "\033[K";
  T.statusshown = true;
  streamput(2, line.data(), line.size(), config::stuckwait);
}

void ttywrite(const char* text, size_t len) {
  terminalput(text, len);
}

void ttyrestore() {
  std::lock_guard<std::mutex> hold(T.lock);
  T.wantraw = T.wantalternate = T.wantmouse = false;
  giveback(config::stuckwait);
}

bool ttygivenup() {
  return T.givenup;
}

int ttyoutput(std::string& why) {
  if (T.out < 0) why = std::string("/dev/tty: ") + std::strerror(T.outerror);
  return T.out;
}

size_t ttyframewrite(const char* text, size_t len, int& err) {
  return writenow(T.out, text, len, err, true);
}

void ttygiveup() {
  giveupterminal();
}

std::string whystuck() {
  return "it took nothing for " + std::to_string(config::stuckwait / config::ms / 1000) +
         " seconds";
}

bool terminalstream(int which) {
  return T.bounded && T.streams[which].nonblocking >= 0;
}

bool consolewrite(int which, const char* text, size_t len) {
  return streamput(which, text, len, config::stuckwait);
}

bool ttywanted() {
  std::lock_guard<std::mutex> hold(T.lock);
  return T.wantraw || T.wantalternate || T.wantmouse;
}

void ttyhold() {
  std::lock_guard<std::mutex> hold(T.lock);
  T.held = true;
  giveback(config::stuckwait);
}

void ttyunhold() {
  std::lock_guard<std::mutex> hold(T.lock);
  T.held = false;
}

void ttyretake(bool force) {
  std::lock_guard<std::mutex> hold(T.lock);
  T.held = false;
  takeraw(force);
  takealternate(force);
  takemouse(force);
}

void ttygiveback(uint64_t patience) {
  giveback(patience);
}

void ttydying() {
  T.dying = true;
  for (int i = 0; i < 100 && T.framewrites != 0; ++i) {
    timespec t{0, 1000000};
    nanosleep(&t, nullptr);
  }
}

void ttydeadlines() {
  openstream(1);
  openstream(2);
  T.bounded = true;
}

}  // namespace platform::detail
