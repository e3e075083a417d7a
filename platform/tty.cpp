// The controlling terminal: its modes while graphics is on, and the one
// function that puts it back, from closegraph, at exit and from signals,
// fatal ones and an uncaught exception included.

#include <fcntl.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>

#include "platform/machine.h"

namespace platform::detail {
namespace {

int fd = -2;                                      // -2: not looked for yet
const char* missing = "no controlling terminal";  // why fd is -1
termios saved;
volatile sig_atomic_t raw = 0, alternate = 0, status = 0;

void writeall(int to, const char* text, size_t len) {
  while (len > 0) {
    ssize_t n = ::write(to, text, len);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    len -= static_cast<size_t>(n);
  }
}

constexpr int endsignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction before[4];  // what each was before graphics

volatile sig_atomic_t caughtat = 0;  // seconds of the monotonic clock

int seconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);  // safe in a handler
  return static_cast<int>(t.tv_sec);
}

// The first signal asks the loop to end (kbhit and getch see it), so the
// picture is still saved and the terminal restored on the normal way out.
// One more a second or so later (the save is stuck) does not wait; the
// copies that come together when a terminal hangs up (from the kernel and
// from the shell) do not count as that.
void onsignal(int sig) {
  if (caught && seconds() - caughtat >= 1) {
    int saved = errno;
    // a terminal that reads nothing must not hold this up: what it cannot
    // take now is left out, the modes are put back all the same
    if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    status = 0;
    ttyrestore();
    dropunfinished();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
    errno = saved;
    return;
  }
  if (!caught) caughtat = seconds();
  caught = sig;
}

// Stopped from outside (kill -TSTP; in raw mode Ctrl-Z is only a key): the
// presenter finishes what it is writing, the terminal is given back, the
// program stops as it would have; continued, it takes the terminal again
// (a job continued in the background waits for the foreground, as a mode
// change there stops it) and the presenter draws it all anew.
std::atomic<int> pausing{0};  // 1: asked, 2: the presenter is out of the way
std::atomic<bool> repaint{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);
struct sigaction stopbefore;

void onstop(int) {
  int saved = errno;
  bool wasraw = raw, wasalternate = alternate;
  pausing = 1;
  presenterwake();
  // a frame on its way to a slow terminal is finished first, for two
  // seconds at the most
  for (int i = 0; i < 400 && pausing != 2 && presenting(); ++i) {
    timespec t{0, 5000000};
    nanosleep(&t, nullptr);
  }
  ttyrestore();
  struct sigaction dfl {
  }, mine;
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTSTP, &dfl, &mine);
  sigset_t only, old;
  sigemptyset(&only);
  sigaddset(&only, SIGTSTP);
  std::raise(SIGTSTP);  // pending until unblocked: then the process stops
  pthread_sigmask(SIG_UNBLOCK, &only, &old);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  sigaction(SIGTSTP, &mine, nullptr);
  if (wasraw) ttyraw();
  if (wasalternate) ttyalternate();
  repaint = true;
  pausing = 0;
  presenterwake();
  errno = saved;
}

constexpr int fatalsignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction fatalbefore[5];  // the default, or a sanitizer's handler

// A fatal signal gives the terminal back and then does what it would have
// done without this handler. A fault of the machine itself (si_code above
// 0) comes again when its instruction is retried on return; one that a
// process sent (kill, abort) is sent again.
void onfatal(int sig, siginfo_t* info, void*) {
  int saved = errno;
  ttyrestore();
  dropunfinished();
  for (int i = 0; i < 5; ++i)
    if (fatalsignals[i] == sig) sigaction(sig, &fatalbefore[i], nullptr);
  if (info->si_code <= 0) std::raise(sig);  // SA_NODEFER: delivered at once
  errno = saved;
}

// A stack overflow is a SIGSEGV with no stack left to handle it on: the
// plot loop's thread and the presenter's each get one of their own.
alignas(16) char altstack[64 * 1024];
alignas(16) char presenterstack[64 * 1024];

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
  for (int i = 0; i < 5; ++i) {
    sigaction(fatalsignals[i], nullptr, &fatalbefore[i]);
    if (fatalbefore[i].sa_handler != SIG_IGN) sigaction(fatalsignals[i], &sa, nullptr);
  }
}

// From the start of the run, an exception that nothing catches (an
// allocation that failed) ends the program with one line on standard error
// and the terminal given back, then by SIGABRT as it would have.
[[noreturn]] void onterminate() {
  ttyrestore();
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
  writeall(2, lead, sizeof lead - 1);
  writeall(2, what, std::strlen(what));
  writeall(2, "\n", 1);
  std::abort();
}
[[maybe_unused]] const std::terminate_handler installed = std::set_terminate(onterminate);

}  // namespace

volatile sig_atomic_t caught = 0;

int ttyopen() {
  if (fd != -2) return fd;
  fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  // in the background a read or a mode change would stop the process
  pid_t foreground = fd >= 0 ? tcgetpgrp(fd) : -1;
  if (fd >= 0 && foreground != getpgrp()) {
    if (foreground >= 0) missing = "running in the background of its terminal";
    ::close(fd);
    fd = -1;
  }
  if (fd >= 0 && tcgetattr(fd, &saved) != 0) {
    ::close(fd);
    fd = -1;
  }
  if (fd >= 0) {
    std::atexit(ttyrestore);
    guardfatal();
  }
  return fd;
}

const char* ttymissing() {
  return missing;
}

void ttyraw() {
  if (ttyopen() < 0 || raw) return;
  termios t = saved;
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  // TCSANOW, not TCSAFLUSH: a key typed ahead must stay to end the drawing
  if (tcsetattr(fd, TCSANOW, &t) == 0) raw = 1;
}

void ttyalternate() {
  if (ttyopen() < 0 || alternate) return;
  alternate = 1;
  static const char enter[] = "\033[?1049h\033[?25l\033[H\033[2J";
  writeall(fd, enter, sizeof enter - 1);
}

void ttystatus(const char* text) {
  guardfatal();
  // with the input piped no line end was echoed, and the last prompt is
  // still on the line: the status goes on the next
  if (!status && !isatty(0)) writeall(2, "\n", 1);
  status = 1;
  writeall(2, "\r", 1);
  writeall(2, text, std::strlen(text));
  writeall(2, "\033[K", 3);
}

void ttywrite(const char* text, size_t len) {
  if (fd >= 0) writeall(fd, text, len);
}

void ttyrestore() {
  if (status) {
    status = 0;
    writeall(2, "\r\033[K", 4);
  }
  if (alternate) {
    alternate = 0;
    static const char leave[] = "\033[0m\033[?25h\033[?1049l";
    writeall(fd, leave, sizeof leave - 1);
  }
  if (raw) {
    raw = 0;
    tcsetattr(fd, TCSANOW, &saved);
  }
}

void catchsignals() {
  caught = 0;
  struct sigaction sa {};
  sa.sa_handler = onsignal;
  sa.sa_flags = SA_RESTART;  // a save or a write under way is not cut short by EINTR
  sigemptyset(&sa.sa_mask);
  for (int i = 0; i < 4; ++i) {
    sigaction(endsignals[i], nullptr, &before[i]);
    // a signal ignored on purpose (nohup) stays ignored
    if (before[i].sa_handler != SIG_IGN) sigaction(endsignals[i], &sa, nullptr);
  }
  sigaction(SIGTSTP, nullptr, &stopbefore);
  if (ttyopen() >= 0 && stopbefore.sa_handler == SIG_DFL) {
    struct sigaction stop {};
    stop.sa_handler = onstop;
    stop.sa_flags = SA_RESTART;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, nullptr);
  }
}

void releasesignals() {
  for (int i = 0; i < 4; ++i) sigaction(endsignals[i], &before[i], nullptr);
  sigaction(SIGTSTP, &stopbefore, nullptr);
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

void endbysignal() {
  int sig = detail::caught;
  if (!sig) return;
  detail::ttyrestore();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

}  // namespace platform
