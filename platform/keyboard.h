// The keyboard (keyboard.cpp, behind platform.h's kbhit and getch): the
// keys of the run, from the controlling terminal, the devices and
// JULIAPLOT_KEY_AFTER. For graphics.cpp, which sets it up for each run and
// whose presenter publishes the terminal's keys, and for the rooms that
// read the terminal's keys and answers (the presenter, termcaps). It holds
// the channel from the devices to the drawing (publish, device.h), which
// getch reads.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace platform::detail {

// Takes JULIAPLOT_KEY_AFTER for a new run.
void keysetup();
bool havescriptedkey();  // JULIAPLOT_KEY_AFTER is set: the run ends by itself
bool keywaiting();       // a published event is not read yet
bool endingwaiting();    // one that is not a gesture: a key, a close, a failure
void keyreset();         // forget the run's keys, failure and counts
// A new view is drawn: its passes are counted from 0 again, a scripted key
// given as a number of passes comes after that many of its own, and the
// drawing is not complete; what waits in the channel stays.
void drawinganew();
// The reason of the run's first failure (devicefailed), or empty when no
// device failed: for closegraph, which tells it.
std::string devicefailure();
// Reads one key from the controlling terminal, whole (an escape sequence,
// a UTF-8 character); 0 when the terminal has gone away. The replies to
// the terminal's questions are no key: the device attributes' ESC [ ?
// params c gives -1, and a kitty graphics answer (ESC _ G keys;message,
// ended by ESC and a backslash) gives -2, the params or keys;message put
// in reply when that is not null.
// A mouse report (ESC [ < b ; x ; y and M or m, or the old ESC [ M and
// three bytes) gives mousereport, with "<b;x;y" and its M or m, or "M" and
// the three bytes, in reply; the answer to a mode's question (ESC [ ? mode
// ; state $ y) gives modeanswer, with "mode;state" in reply.
constexpr int mousereport = -3, modeanswer = -4;
int terminalkey(std::string* reply);
// The parser behind terminalkey, for the tests: byte(wait) gives the next
// byte, or -1 when none comes within wait nanoseconds (0: none is there
// now); awaited: an answer to ESC [ c is awaited, cleared when it comes;
// mouse: the terminal reports the mouse, so that ESC [ waits as long for
// the rest as ESC [ < does (a report split after its ESC [).
int readkey(const std::function<int(uint64_t)>& byte, bool& awaited, std::string* reply,
            bool mouse = false);
// The terminal has been asked (ESC [ c): until its answer to that comes,
// an ESC waits longer for the rest (replywait), as it may be the start of
// an answer.
void awaitreply();

}  // namespace platform::detail
