// The controlling terminal: opening it, its modes and their restoring,
// and writes that have a deadline, for the console, the graphics and the
// terminal device; and standard output and error written with a deadline
// once graphics has started.
#pragma once

#include <cstddef>
#include <string>

namespace platform::detail {

// Opens the controlling terminal when the program is in its foreground;
// returns its descriptor, or -1 when there is none.
int ttyopen();
const char* whynotty();            // why ttyopen gave -1, as a phrase
void ttyraw();                     // no echo, no line editing, no signal keys; type-ahead kept
void ttyalternate();               // alternate screen, cursor hidden
void ttystatus(const char* text);  // one status line on standard error
// Puts the terminal back as it was: idempotent. What the terminal does not
// take within stuckwait is left out, and the terminal is given up.
void ttyrestore();
void ttywrite(const char* text, size_t len);
// A terminal that took nothing for stuckwait is given up: nothing more is
// written to it, and the run ends with the device failed.
bool ttygivenup();
void ttygiveup();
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

}  // namespace platform::detail
