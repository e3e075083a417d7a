// The controlling terminal: its modes while graphics is on, owned here and
// nowhere else, and the thread that takes the signals which end, stop and
// continue the run. Fatal signals and an uncaught exception give the
// terminal back from wherever they strike. Once graphics has started, no
// write to a terminal waits for it for ever.

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "platform/config.h"
#include "platform/machine.h"

namespace platform::detail {
namespace {

int fd = -2;                                         // -2: not looked for yet
int out = -1;                                        // the same terminal, written without blocking
int outerror = 0;                                    // why out is -1
const char* missingwhy = "no controlling terminal";  // why fd is -1
termios saved;

// What graphics asks of the terminal, and what the terminal has now. The
// presenter, closegraph and the signal thread ask and give back under
// statelock; what it has are atomics, for the fatal signals too.
std::mutex statelock;
bool wantraw = false, wantalternate = false;  // under statelock
bool held = false;  // under statelock: stopped, so nothing is taken until continued
std::atomic<bool> raw{false}, alternate{false}, statusshown{false};
// A fatal signal is giving the terminal back, and the frames being
// written by the presenter meanwhile (seq_cst: each side sees the other)
std::atomic<bool> dying{false};
std::atomic<int> framewrites{0};
std::atomic<bool> givenup{false};  // the terminal took nothing for stuckwait
// The alternate screen was asked for and its leave sequence not yet taken
// whole: a terminal given up gets it in place of what it had not read
std::atomic<bool> leavepending{false};
std::atomic<bool> bounded{false};  // graphics has started: terminal writes have a deadline
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

// --- writing to the terminal ------------------------------------------------

// Around each write of a frame: false, and nothing to end, once a fatal
// signal is giving the terminal back or the terminal has been given up, so
// that no frame lands after what ends it.
bool framewritebegin() {
  ++framewrites;
  if (!dying && !givenup) return true;
  --framewrites;
  return false;
}

void framewriteend() {
  --framewrites;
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
  if (givenup.exchange(true)) return;
  // a frame's write under way never blocks: it is let finish, and none
  // follows (framewritebegin)
  for (int i = 0; i < 100 && framewrites != 0; ++i) {
    timespec t{0, 1000000};
    nanosleep(&t, nullptr);
  }
  if (fd < 0 || out < 0) return;
  tcflush(fd, TCOFLUSH);
  static const char ended[] = "\033\\";
  int err;
  writenow(out, ended, sizeof ended - 1, err);
  if (leavepending.exchange(false)) writenow(out, leave, sizeof leave - 1, err);
}

// To the controlling terminal, within patience; a terminal that does not
// take it is given up, and nothing more is written to it.
bool terminalput(const char* text, size_t len, uint64_t patience = config::stuckwait) {
  if (fd < 0 || givenup) return false;
  if (out < 0) {
    writeall(fd, text, len);
    return true;
  }
  if (putall(out, text, len, patience)) return true;
  giveupterminal();
  return false;
}

// Standard output and error, when they are terminals, each with a
// descriptor of its own that never blocks; controlling: it is the
// controlling terminal. Opened once graphics starts, never in a signal handler.
struct stream {
  int nonblocking = -2;  // -2: not looked at yet, -1: not a terminal
  bool controlling = false;
} streams[3];

// Looks once at standard output or error (which: 1, 2) and, when it is a
// terminal, opens its descriptor that never blocks.
void openstream(int which) {
  stream& s = streams[which];
  if (s.nonblocking != -2) return;
  s.nonblocking = -1;
  if (!isatty(which)) return;
  // a new open of the same terminal: O_NONBLOCK here leaves the shell's
  // own descriptor alone
  std::string path = "/proc/self/fd/" + std::to_string(which);
  s.nonblocking = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  // a terminal that tells its session is this process's controlling one
  s.controlling = s.nonblocking >= 0 && fd >= 0 && tcgetsid(which) >= 0;
}

// Writes to standard output or error: to a terminal, once graphics has
// started, within patience nanoseconds. False when it was not taken, and
// when that stream is the controlling terminal, that is given up.
bool streamput(int which, const char* text, size_t len, uint64_t patience) {
  const stream& s = streams[which];
  if (!bounded || s.nonblocking < 0) {
    writeall(which, text, len);
    return true;
  }
  if (s.controlling && givenup) return false;
  if (putall(s.nonblocking, text, len, patience)) return true;
  if (s.controlling) giveupterminal();
  return false;
}

// --- the terminal's modes ---------------------------------------------------

// Gives the terminal back: the status line cleared, the main screen, the
// modes as they were. Each is done once, whoever comes first; what the
// terminal does not take within patience is left out. Safe in a signal
// handler, and needs no lock.
void giveback(uint64_t patience) {
  if (statusshown.exchange(false)) streamput(2, "\r\033[K", 4, patience);
  if (alternate.exchange(false) && terminalput(leave, sizeof leave - 1, patience))
    leavepending = false;
  if (raw.exchange(false)) tcsetattr(fd, TCSANOW, &saved);
}

// Under statelock: what graphics asks for, once it is not yet so. force:
// the terminal may have lost it while stopped from outside.
void takeraw(bool force) {
  if (!wantraw || (raw && !force)) return;
  termios t = saved;
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  // TCSANOW, not TCSAFLUSH: a key typed ahead must stay to end the drawing
  if (tcsetattr(fd, TCSANOW, &t) == 0) raw = true;
}

// Enters the alternate screen when graphics wants it; force: even when
// it is thought to be there (the terminal may have been changed while the
// program was stopped).
void takealternate(bool force) {
  if (!wantalternate || (alternate && !force)) return;
  alternate = true;
  leavepending = true;
  terminalput(enter, sizeof enter - 1);
}

// --- the signals that end, stop and continue the run -----------------------
// Blocked first thing in main, before any thread exists, so that every
// thread started later (the presenter, the tree walk's, those of SDL, Mesa
// and GLib) blocks them too, and taken by a thread of their own, where
// giving the terminal back, stopping and taking it again are ordinary code.
// A SIGPIPE that a write into a pipe nobody reads raises is the writing
// thread's own: blocked there, it only lets the write fail with EPIPE.

// Every signal whose default is to end the process, but the faults (which
// keep a handler, below) and SIGXFSZ (which the save takes as a full
// disk); then the real-time signals, SIGRTMIN to SIGRTMAX.
constexpr int endingsignals[] = {SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1,
                                 SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,   SIGPWR,  SIGSTKFLT};
sigset_t taken;                    // what the signal thread takes
std::atomic<bool> drawing{false};  // between catchsignals and releasesignals
uint64_t endsignalat = 0;          // the signal thread's: when endsignal came

// Stopped from outside (kill -TSTP; in raw mode Ctrl-Z is only a key): the
// presenter is to get out of the terminal's way, and says when it has.
std::atomic<int> pausing{0};  // 1: asked, 2: the presenter is out of the way
std::atomic<bool> repaint{false};

// The set that holds sig alone.
sigset_t only(int sig) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  return set;
}

// Whether sig does what it does by default: not ignored on purpose
// (nohup), not handled by anyone else.
bool bydefault(int sig) {
  struct sigaction now {};
  sigaction(sig, nullptr, &now);
  return now.sa_handler == SIG_DFL;
}

// Sends sig to the calling thread, which blocks it, and lets it in: it
// does there what it does by default before this returns.
void deliverhere(int sig) {
  sigset_t set = only(sig);
  pthread_kill(pthread_self(), sig);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

[[noreturn]] void endby(int sig) {
  std::signal(sig, SIG_DFL);
  deliverhere(sig);  // the program ends
  _exit(128 + sig);
}

// A frame on its way to a slow terminal is finished first, and once the
// drawing has ended the device is closed first, so that nothing of theirs
// lands after what gives the terminal back or takes it again. The
// presenter gives up a terminal that takes nothing of a frame for
// stuckwait; a device that is not done in twice that is waited for no
// more.
void pausepresenter() {
  pausing = 1;
  presenterwake();
  uint64_t asked = clocknow();
  while (pausing != 2 && presenting() && !givenup && clocknow() - asked < 2 * config::stuckwait) {
    timespec t{0, 5000000};
    nanosleep(&t, nullptr);
  }
}

// Lets the presenter go on after a pause, and has it draw the whole
// screen anew.
void resumepresenter() {
  repaint = true;
  pausing = 0;
  presenterwake();
}

// Whether graphics has asked for the terminal's modes, so that a stop
// gives them back and a continue takes them again.
bool graphicswants() {
  std::lock_guard<std::mutex> hold(statelock);
  return wantraw || wantalternate;
}

// Takes the terminal again after a stop, and the presenter draws it anew.
// A job continued in the background waits at the mode change, as a mode
// change there stops it.
void retake(bool force) {
  {
    std::lock_guard<std::mutex> hold(statelock);
    held = false;
    takeraw(force);
    takealternate(force);
  }
  resumepresenter();
}

// The terminal given back, the program stopped as it would have been;
// continued, the terminal taken again. A terminal that takes nothing of
// the leave sequence is given up instead, and the drawing ends.
void stop() {
  bool mine = graphicswants();
  if (mine) {
    pausepresenter();
    std::lock_guard<std::mutex> hold(statelock);
    held = true;
    giveback(config::stuckwait);
  }
  if (givenup) {
    {
      std::lock_guard<std::mutex> hold(statelock);
      held = false;
    }
    resumepresenter();
    pushkey(0);  // the drawing ends, as when the terminal fails a frame
    return;
  }
  deliverhere(SIGTSTP);  // stopped here, until continued
  sigset_t tstp = only(SIGTSTP), cont = only(SIGCONT);
  pthread_sigmask(SIG_BLOCK, &tstp, nullptr);
  timespec none{0, 0};
  sigtimedwait(&cont, nullptr, &none);  // the continue that woke it is this one's
  if (mine) retake(false);
}

// Continued after a stop that was not asked for (SIGSTOP): the terminal
// may have been changed meanwhile, so it is taken again whatever it says.
void continued() {
  if (!graphicswants()) return;
  pausepresenter();
  retake(true);
}

// The first signal while graphics is on ends the drawing the way a key
// does (kbhit and getch see it), so the picture is still saved and the
// terminal given back; the program ends by it once all is said. Another
// one secondsignal or more after it (the save is stuck) ends the program
// by the first at once, without waiting for the terminal; one sooner is
// the same request again, as when a terminal hangs up and the kernel and
// the shell both send SIGHUP. Without graphics, a signal ends the program
// as it would have.
void ending(int sig) {
  uint64_t now = clocknow();
  int first = endsignal;
  if (!first && drawing) {
    endsignalat = now;
    endsignal = sig;
    return;
  }
  if (!first) {
    ttyrestore();
    endby(sig);
  }
  if (now - endsignalat < config::secondsignal) return;
  giveback(0);
  dropunfinished();
  endby(first);
}

// The signal thread: takes the blocked signals one at a time, for ever.
void signalthread() {
  pthread_setname_np(pthread_self(), "signals");  // as ps -L and /proc show it
  for (;;) {
    int sig = sigwaitinfo(&taken, nullptr);
    if (sig == SIGTSTP)
      stop();
    else if (sig == SIGCONT)
      continued();
    else if (sig > 0)
      ending(sig);
  }
}

// --- fatal signals ---------------------------------------------------------

constexpr int fatalsignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
constexpr int fatalcount = sizeof fatalsignals / sizeof fatalsignals[0];
struct sigaction fatalbefore[fatalcount];  // the default, or a sanitizer's handler

// A fatal signal gives the terminal back and then does what it would have
// done without this handler. A fault of the machine itself (si_code above
// 0) comes again when its instruction is retried on return; one that a
// process sent (kill, abort), a breakpoint (GLib's g_error) and a refused
// system call, which are not retried, are raised again.
void onfatal(int sig, siginfo_t* info, void*) {
  int saved = errno;
  // a signal from outside may strike another thread while the presenter
  // writes a frame: that write is let finish, a tenth of a second at the
  // most, and no other follows it onto the main screen
  dying = true;
  for (int i = 0; i < 100 && framewrites != 0; ++i) {
    timespec t{0, 1000000};
    nanosleep(&t, nullptr);
  }
  giveback(config::stuckwait);
  dropunfinished();
  for (int i = 0; i < fatalcount; ++i)
    if (fatalsignals[i] == sig) sigaction(sig, &fatalbefore[i], nullptr);
  if (info->si_code <= 0 || sig == SIGTRAP || sig == SIGSYS)
    std::raise(sig);  // SA_NODEFER: delivered at once
  errno = saved;
}

// A stack overflow is a SIGSEGV with no stack left to handle it on: the
// plot loop's thread and the presenter's each get one of their own.
alignas(16) char altstack[64 * 1024];
alignas(16) char presenterstack[64 * 1024];

// Gives the calling thread memory as the stack of its fault handlers,
// unless it has one already.
void ownstack(char* memory, size_t size) {
  stack_t current;
  if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
    stack_t st{};
    st.ss_sp = memory;
    st.ss_size = size;
    sigaltstack(&st, nullptr);
  }
}

// Installs the fatal signals' handlers, once, before the terminal is
// changed.
void guardfatal() {
  static bool done = false;
  if (done) return;
  done = true;
  ownstack(altstack, sizeof altstack);
  struct sigaction sa {};
  sa.sa_sigaction = onfatal;
  sa.sa_flags = SA_SIGINFO | SA_NODEFER | SA_RESETHAND | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  for (int i = 0; i < fatalcount; ++i) {
    sigaction(fatalsignals[i], nullptr, &fatalbefore[i]);
    if (fatalbefore[i].sa_handler != SIG_IGN) sigaction(fatalsignals[i], &sa, nullptr);
  }
}

// From the start of the run, an exception that nothing catches (an
// allocation that failed) ends the program with one line on standard error
// and the terminal given back, then by SIGABRT as it would have.
[[noreturn]] void onterminate() {
  giveback(config::stuckwait);
  const char* what = "std::terminate";
  if (std::exception_ptr e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      what = x.what();
    } catch (...) {
      what = "an exception of unknown type";
    }
  }
  static const char lead[] = "juliaplot: ended by an uncaught exception: ";
  streamput(2, lead, sizeof lead - 1, config::stuckwait);  // nothing allocated: memory may be out
  streamput(2, what, std::strlen(what), config::stuckwait);
  streamput(2, "\n", 1, config::stuckwait);
  std::abort();
}
[[maybe_unused]] const std::terminate_handler installed = std::set_terminate(onterminate);

}  // namespace

std::atomic<int> endsignal{0};

int ttyopen() {
  if (fd != -2) return fd;
  fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  // in the background a read or a mode change would stop the process
  pid_t foreground = fd >= 0 ? tcgetpgrp(fd) : -1;
  if (fd >= 0 && foreground != getpgrp()) {
    if (foreground >= 0) missingwhy = "running in the background of its terminal";
    ::close(fd);
    fd = -1;
  }
  if (fd >= 0 && tcgetattr(fd, &saved) != 0) {
    ::close(fd);
    fd = -1;
  }
  if (fd >= 0) {
    // writes go out on a descriptor of their own that never blocks; the
    // terminal's modes and keys stay on fd
    out = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    outerror = out < 0 ? errno : 0;
    std::atexit(ttyrestore);
    guardfatal();
  }
  return fd;
}

const char* whynotty() {
  return missingwhy;
}

void ttyraw() {
  if (ttyopen() < 0) return;
  std::lock_guard<std::mutex> hold(statelock);
  wantraw = true;
  if (!held) takeraw(false);
}

void ttyalternate() {
  if (ttyopen() < 0) return;
  std::lock_guard<std::mutex> hold(statelock);
  wantalternate = true;
  if (!held) takealternate(false);
}

void ttystatus(const char* text) {
  guardfatal();
  openstream(2);
  // a terminal that takes nothing now gets no status line this time
  pollfd p{streams[2].nonblocking, POLLOUT, 0};
  if (streams[2].nonblocking >= 0 && (givenup || poll(&p, 1, 0) <= 0)) return;
  // with the input piped no line end was echoed, and the last prompt is
  // still on the line: the status goes on the next
  std::string line = !statusshown && !isatty(0) ? "\n\r" : "\r";
  line += text;
  line += "\033[K";
  statusshown = true;
  streamput(2, line.data(), line.size(), config::stuckwait);
}

void ttywrite(const char* text, size_t len) {
  terminalput(text, len);
}

void ttyrestore() {
  std::lock_guard<std::mutex> hold(statelock);
  wantraw = wantalternate = false;
  giveback(config::stuckwait);
}

bool ttygivenup() {
  return givenup;
}

int ttyoutput(std::string& why) {
  if (out < 0) why = std::string("/dev/tty: ") + std::strerror(outerror);
  return out;
}

size_t ttyframewrite(const char* text, size_t len, int& err) {
  return writenow(out, text, len, err, true);
}

void ttygiveup() {
  giveupterminal();
}

std::string whystuck() {
  return "it took nothing for " + std::to_string(config::stuckwait / config::ms / 1000) +
         " seconds";
}

bool terminalstream(int which) {
  return bounded && streams[which].nonblocking >= 0;
}

bool consolewrite(int which, const char* text, size_t len) {
  return streamput(which, text, len, config::stuckwait);
}

// The signals blocked in the calling thread and the thread that takes
// them started, once; null, or why there is no such thread.
const char* startsignals() {
  static bool tried = false;
  static std::string failed;  // why the thread could not be made
  if (tried) return failed.empty() ? nullptr : failed.c_str();
  tried = true;
  sigemptyset(&taken);
  // a signal ignored on purpose (nohup) stays ignored: blocked, it would
  // be kept for the thread instead
  for (int sig : endingsignals)
    if (bydefault(sig)) sigaddset(&taken, sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
    if (bydefault(sig)) sigaddset(&taken, sig);
  // a stop and a continue without graphics do what they would have done
  if (bydefault(SIGTSTP)) {
    sigaddset(&taken, SIGTSTP);
    sigaddset(&taken, SIGCONT);
  }
  pthread_sigmask(SIG_BLOCK, &taken, nullptr);
  try {
    std::thread(signalthread).detach();
  } catch (const std::system_error& e) {
    // no thread to be had (ulimit -u): nobody could take them, so they do
    // what they would have done
    pthread_sigmask(SIG_UNBLOCK, &taken, nullptr);
    failed = std::string("signals: no thread to take them: ") + std::strerror(e.code().value());
    return failed.c_str();
  }
  return nullptr;
}

bool catchsignals() {
  if (startsignals()) return false;
  openstream(1);
  openstream(2);
  endsignal = 0;
  bounded = true;
  drawing = true;
  return true;
}

void releasesignals() {
  drawing = false;
}

sigset_t presentersignals() {
  sigset_t all;
  sigfillset(&all);
  for (int sig : fatalsignals) sigdelset(&all, sig);
  return all;
}

void guardthread() {
  ownstack(presenterstack, sizeof presenterstack);
}

bool pauseasked() {
  return pausing == 1;
}

void pauseready() {
  int asked = 1;
  pausing.compare_exchange_strong(asked, 2);
}

bool paused() {
  return pausing != 0;
}

bool takerepaint() {
  return repaint.exchange(false);
}

}  // namespace platform::detail

namespace platform {

const char* holdsignals() {
  return detail::startsignals();
}

void endbysignal() {
  int sig = detail::endsignal;
  if (!sig) return;
  detail::ttyrestore();
  detail::endby(sig);
}

}  // namespace platform
