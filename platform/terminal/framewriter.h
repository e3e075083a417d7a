// The terminal's frames on their way out: written without blocking, so
// that a slow terminal (an SSH link) makes frames fewer, never the drawing
// slower or a key later, and paced by what they cost.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/terminal/frame.h"

namespace platform::detail {

// When the frame after one of bytes, made from now in made nanoseconds,
// may begin: about every terminalframe, no more bytes on average than the
// terminal's output budget (terminalbytes a second) allows, and no more
// often than twice the time a frame takes to make.
uint64_t framepace(size_t bytes, uint64_t now, uint64_t made);

class framewriter {
 public:
  // A frame is still being written.
  bool pending() const { return frame.pending(); }
  // The terminal has failed a write or stopped reading: nothing more is
  // sent to it.
  bool lost() const { return gone; }

  // Starts on next, made from now in made nanoseconds, and writes what the
  // terminal takes of it now. Returns when the frame after it may begin,
  // as framepace says.
  uint64_t send(outframe next, uint64_t now, uint64_t made);
  // Writes what the terminal takes now of the frame. A terminal that fails
  // a write has gone away: the device's failure is published with why,
  // and the drawing ends as by a key.
  void writesome();
  // Ends the frame being written at its nearest cut, and closes what it
  // had begun, however long the terminal takes to read it while the
  // drawing goes on; once it has ended, or while the program is being
  // stopped, a terminal that takes nothing for stuckwait has stopped
  // reading, and the rest is given up.
  void finish();
  // Writes last, a frame with no cuts, as finish writes the rest of one.
  void finishwith(outframe last);
  // The terminal has stopped reading (ttygivenup): nothing more is sent.
  void giveup();

 private:
  outframe frame;
  bool gone = false;
};

}  // namespace platform::detail
