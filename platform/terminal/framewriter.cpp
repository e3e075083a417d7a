// The terminal's frames, written without blocking and paced by their cost.

#include "platform/terminal/framewriter.h"

#include <poll.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/clock.h"
#include "platform/config.h"
#include "platform/device.h"
#include "platform/presenter.h"
#include "platform/tty.h"

namespace platform::detail {

uint64_t framepace(size_t bytes, uint64_t now, uint64_t made) {
  // the output's budget, and half of the presenter's time at most
  uint64_t budget = bytes * 1000000000u / config::terminalbytes;
  return now + std::max({config::terminalframe, budget, 2 * made});
}

uint64_t framewriter::send(outframe next, uint64_t now, uint64_t made) {
  frame = std::move(next);
  uint64_t pace = framepace(frame.bytes.size(), now, made);
  writesome();
  return pace;
}

void framewriter::writesome() {
  if (gone || !frame.pending()) return;
  if (ttygivenup()) {  // given up meanwhile: what it had not read was dropped
    giveup();
    return;
  }
  int err;
  frame.written +=
      ttyframewrite(frame.bytes.data() + frame.written, frame.bytes.size() - frame.written, err);
  if (err == 0 || err == EAGAIN) return;
  gone = true;
  devicefailed(std::string("writing to the terminal: ") + std::strerror(err));
}

void framewriter::finish() {
  frame.cutshort();
  uint64_t lastprogress = clocknow();
  std::string unused;
  int out = ttyoutput(unused);
  while (frame.pending() && !gone) {
    if (ttygivenup()) {
      giveup();
      break;
    }
    pollfd p{out, POLLOUT, 0};
    if (poll(&p, 1, 100) < 0 && errno != EINTR) break;
    size_t was = frame.written;
    writesome();
    uint64_t now = clocknow();
    if (frame.written != was) lastprogress = now;
    if ((stopping() || pauseasked()) && now - lastprogress >= config::stuckwait) {
      ttygiveup();
      giveup();
    }
  }
}

void framewriter::finishwith(outframe last) {
  frame = std::move(last);
  finish();
}

void framewriter::giveup() {
  gone = true;  // told by closegraph, as the terminal given up
}

}  // namespace platform::detail
