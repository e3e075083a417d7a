// Signals: the thread that takes those that end, stop and continue the
// run, and the handlers of the faults (signals.cpp). For graphics.cpp,
// which catches them while graphics is on and gives its presenter their
// mask, for tty.cpp, which guards the terminal before changing it, and for
// the keyboard, which tells a signal that ended the drawing from a key.
#pragma once

#include <atomic>
#include <csignal>

namespace platform::detail {

// Signals that end the drawing: from holdsignals on (or the first
// catchsignals) they are blocked in every thread and taken by a thread of
// their own; caught while graphics is on, and raised again by endbysignal
// once everything has been reported. False when there is no thread to
// take them (holdsignals says why).
bool catchsignals();
// Graphics is over: a first signal from now on gives the terminal back and
// ends the program at once, as without graphics.
void releasesignals();
// What the presenter's thread blocks: every signal but the faults of its
// own, which give the terminal back there too.
sigset_t presentersignals();
// A stack of its own for the faults of the calling thread, so that even a
// stack overflow gives the terminal back; for the presenter's thread.
void guardthread();
// Installs the fatal signals' handlers, once, before the terminal is
// changed; for tty.cpp.
void guardfatal();
extern std::atomic<int> endsignal;  // the first signal that ended the drawing

}  // namespace platform::detail
