// The pause: the presenter gets out of the terminal's way while the
// program is stopped, and draws it all anew once it is continued. The
// protocol is stated in presenter.h; this is its whole state.

#include <atomic>
#include <cstdint>
#include <ctime>

#include "platform/clock.h"
#include "platform/config.h"
#include "platform/presenter.h"
#include "platform/tty.h"

namespace platform::detail {
namespace {

// The pause's state, shared by the signal thread and the presenter.
struct pausestate {
  std::atomic<int> pausing{0};       // 0: none, 1: asked, 2: the presenter is out of the way
  std::atomic<bool> repaint{false};  // continued: the next frame draws everything
} P;

}  // namespace

void pausepresenter() {
  P.pausing = 1;
  presenterwake();
  uint64_t asked = clocknow();
  while (P.pausing != 2 && presenting() && !ttygivenup() &&
         clocknow() - asked < 2 * config::stuckwait) {
    timespec t{0, 5000000};
    nanosleep(&t, nullptr);
  }
}

void resumepresenter() {
  P.repaint = true;
  P.pausing = 0;
  presenterwake();
}

bool pauseasked() {
  return P.pausing == 1;
}

void pauseready() {
  int asked = 1;
  P.pausing.compare_exchange_strong(asked, 2);
}

bool paused() {
  return P.pausing != 0;
}

bool takerepaint() {
  return P.repaint.exchange(false);
}

}  // namespace platform::detail
