// The keyboard: the keys of the run, from the controlling terminal, the
// devices and JULIAPLOT_KEY_AFTER, for graphics.cpp's kbhit and getch and
// its presenter; the terminal's key parser for those that read the terminal.
// It holds the channel from the devices to the drawing (publish, device.h),
// which getch reads.
#pragma once

#include <string>

namespace platform::detail {

// Takes JULIAPLOT_KEY_AFTER for a new run.
void keysetup();
bool havescriptedkey();
bool keywaiting();  // a published event is not read yet
void keyreset();    // forget the run's keys, failure and counts
// The reason of the run's first failure (devicefailed), or empty when no
// device failed: for closegraph, which tells it.
std::string devicefailure();
// Reads one key from the controlling terminal, whole (an escape sequence,
// a UTF-8 character); 0 when the terminal has gone away. The replies to
// the terminal's questions are no key: the device attributes' ESC [ ?
// params c gives -1, and a kitty graphics answer (ESC _ G keys;message,
// ended by ESC and a backslash) gives -2, the params or keys;message put
// in reply when that is not null.
int terminalkey(std::string* reply);
// The terminal has been asked (ESC [ c): until its answer to that comes,
// an ESC waits longer for the rest (replywait), as it may be the start of
// an answer.
void awaitreply();

}  // namespace platform::detail
