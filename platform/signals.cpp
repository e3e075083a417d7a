// Signals: the thread that takes those that end, stop and continue the
// run, where giving the terminal back, stopping and taking it again are
// ordinary code; and the handlers of the fatal signals and of an uncaught
// exception, which give the terminal back from wherever they strike.

#include <pthread.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <string>
#include <system_error>
#include <thread>

#include "platform/clock.h"
#include "platform/config.h"
#include "platform/device.h"
#include "platform/platform.h"
#include "platform/png.h"
#include "platform/presenter.h"
#include "platform/signals.h"
#include "platform/tty.h"

namespace platform::detail {
namespace {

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
// The signals that keep a handler, since they must give the terminal back
// from where they strike.
constexpr int fatalsignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
constexpr int fatalcount = sizeof fatalsignals / sizeof fatalsignals[0];

// The signals' state. The fatal handlers read only fatalbefore and the
// stacks, which are set before the terminal is changed.
struct signalstate {
  sigset_t taken{};                             // what the signal thread takes
  std::atomic<bool> drawing{false};             // between catchsignals and releasesignals
  uint64_t endsignalat = 0;                     // the signal thread's: when endsignal came
  struct sigaction fatalbefore[fatalcount] {};  // each one's default, or a sanitizer's handler
  // A stack overflow is a SIGSEGV with no stack left to handle it on: the
  // plot loop's thread and the presenter's each get one of their own.
  alignas(16) char altstack[64 * 1024];
  alignas(16) char presenterstack[64 * 1024];
} S;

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

// Takes the terminal again after a stop, and the presenter draws it anew.
// A job continued in the background waits at the mode change, as a mode
// change there stops it.
void retake(bool force) {
  ttyretake(force);
  resumepresenter();
}

// The terminal given back, the program stopped as it would have been;
// continued, the terminal taken again. A terminal that takes nothing of
// the leave sequence is given up instead, and the drawing ends.
void stop() {
  bool mine = ttywanted();
  if (mine) {
    pausepresenter();
    ttyhold();
  }
  if (ttygivenup()) {
    ttyunhold();
    resumepresenter();
    devicefailed("writing to the terminal: " + whystuck());  // as when it fails a frame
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
  if (!ttywanted()) return;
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
  if (!first && S.drawing) {
    S.endsignalat = now;
    endsignal = sig;
    return;
  }
  if (!first) {
    ttyrestore();
    endby(sig);
  }
  if (now - S.endsignalat < config::secondsignal) return;
  ttygiveback(0);
  dropunfinished();
  endby(first);
}

// The signal thread: takes the blocked signals one at a time, for ever.
void signalthread() {
  pthread_setname_np(pthread_self(), "signals");  // as ps -L and /proc show it
  for (;;) {
    int sig = sigwaitinfo(&S.taken, nullptr);
    if (sig == SIGTSTP)
      stop();
    else if (sig == SIGCONT)
      continued();
    else if (sig > 0)
      ending(sig);
  }
}

// --- fatal signals ---------------------------------------------------------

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
  ttydying();
  ttygiveback(config::stuckwait);
  dropunfinished();
  for (int i = 0; i < fatalcount; ++i)
    if (fatalsignals[i] == sig) sigaction(sig, &S.fatalbefore[i], nullptr);
  if (info->si_code <= 0 || sig == SIGTRAP || sig == SIGSYS)
    std::raise(sig);  // SA_NODEFER: delivered at once
  errno = saved;
}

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

// From the start of the run, an exception that nothing catches (an
// allocation that failed) ends the program with one line on standard error
// and the terminal given back, then by SIGABRT as it would have.
[[noreturn]] void onterminate() {
  ttygiveback(config::stuckwait);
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
  consolewrite(2, lead, sizeof lead - 1);  // nothing allocated: memory may be out
  consolewrite(2, what, std::strlen(what));
  consolewrite(2, "\n", 1);
  std::abort();
}
[[maybe_unused]] const std::terminate_handler installed = std::set_terminate(onterminate);

}  // namespace

std::atomic<int> endsignal{0};

void guardfatal() {
  static bool done = false;
  if (done) return;
  done = true;
  ownstack(S.altstack, sizeof S.altstack);
  struct sigaction sa {};
  sa.sa_sigaction = onfatal;
  sa.sa_flags = SA_SIGINFO | SA_NODEFER | SA_RESETHAND | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  for (int i = 0; i < fatalcount; ++i) {
    sigaction(fatalsignals[i], nullptr, &S.fatalbefore[i]);
    if (S.fatalbefore[i].sa_handler != SIG_IGN) sigaction(fatalsignals[i], &sa, nullptr);
  }
}

// The signals blocked in the calling thread and the thread that takes
// them started, once; null, or why there is no such thread.
const char* startsignals() {
  static bool tried = false;
  static std::string failed;  // why the thread could not be made
  if (tried) return failed.empty() ? nullptr : failed.c_str();
  tried = true;
  sigemptyset(&S.taken);
  // a signal ignored on purpose (nohup) stays ignored: blocked, it would
  // be kept for the thread instead
  for (int sig : endingsignals)
    if (bydefault(sig)) sigaddset(&S.taken, sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
    if (bydefault(sig)) sigaddset(&S.taken, sig);
  // a stop and a continue without graphics do what they would have done
  if (bydefault(SIGTSTP)) {
    sigaddset(&S.taken, SIGTSTP);
    sigaddset(&S.taken, SIGCONT);
  }
  pthread_sigmask(SIG_BLOCK, &S.taken, nullptr);
  try {
    std::thread(signalthread).detach();
  } catch (const std::system_error& e) {
    // no thread to be had (ulimit -u): nobody could take them, so they do
    // what they would have done
    pthread_sigmask(SIG_UNBLOCK, &S.taken, nullptr);
    failed = std::string("signals: no thread to take them: ") + std::strerror(e.code().value());
    return failed.c_str();
  }
  return nullptr;
}

bool catchsignals() {
  if (startsignals()) return false;
  ttydeadlines();
  endsignal = 0;
  S.drawing = true;
  return true;
}

void releasesignals() {
  S.drawing = false;
}

sigset_t presentersignals() {
  sigset_t all;
  sigfillset(&all);
  for (int sig : fatalsignals) sigdelset(&all, sig);
  return all;
}

void guardthread() {
  ownstack(S.presenterstack, sizeof S.presenterstack);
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
