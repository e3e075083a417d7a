// The controlling terminal: opening it, its modes and their restoring,
// and writes that have a deadline, for the console, the graphics and the
// terminal device; and standard output and error written with a deadline
// once graphics has started.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::detail {

// Opens the controlling terminal when the program is in its foreground;
// returns its descriptor, or -1 when there is none.
int ttyopen();
const char* whynotty();            // why ttyopen gave -1, as a phrase
void ttyraw();                     // no echo, no line editing, no signal keys; type-ahead kept
void ttyalternate();               // alternate screen, cursor hidden
void ttystatus(const char* text);  // one status line on standard error
// Asks the terminal for the mouse's reports while graphics is on: presses,
// releases and moves while a button is held, in SGR's form, in pixels
// where pixels is set, cells otherwise. altscroll: the terminal's
// alternate scroll (1 on, 0 off or missing, -1 not known), where it is on
// off while the mouse is reported and on again after; otherwise left
// alone. Given back
// with the rest.
// everymove: every move of the pointer is reported (1003), not only those
// with a button held (1002), for a map that follows it.
void ttymouse(bool pixels, int altscroll, bool everymove = false);
// The terminal has been asked for the mouse's reports and not yet told to
// end them.
bool ttymousereported();
// Puts the terminal back as it was: idempotent. What the terminal does not
// take within stuckwait is left out, and the terminal is given up.
void ttyrestore();
// Writes text to the controlling terminal within stuckwait; one that does
// not take it is given up.
void ttywrite(const char* text, size_t len);
// A terminal that took nothing for stuckwait is given up: nothing more is
// written to it, and the run ends with the device failed.
bool ttygivenup();  // it has been
void ttygiveup();   // gives it up now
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

// --- for the signals' room ---------------------------------------------------
// Whether graphics has asked for the terminal's modes, so that a stop
// gives them back and a continue takes them again.
bool ttywanted();
// Stopped: the terminal given back, within stuckwait, and nothing taken
// again until ttyretake or ttyunhold.
void ttyhold();
void ttyunhold();  // the hold ended, the terminal left as it is (given up)
// Continued: the hold ended and what graphics asked for taken again; force:
// even what the terminal is thought to have, as it may have been changed
// while the program was stopped. A job continued in the background waits
// at the mode change, as a mode change there stops it.
void ttyretake(bool force);
// Gives the terminal back: the status line cleared, the main screen, the
// modes as they were, each once, whoever comes first; what the terminal
// does not take within patience nanoseconds is left out. Needs no lock,
// and is safe in a signal handler.
void ttygiveback(uint64_t patience);
// A fatal signal is giving the terminal back: a frame's write under way is
// let finish, a tenth of a second at the most, and none follows it. Safe
// in a signal handler.
void ttydying();
// Graphics starts: from now on, writes to the terminals (the controlling
// one, standard output and error) have a deadline.
void ttydeadlines();

}  // namespace platform::detail
