// The clock and the random source's state.

#include <cstdlib>
#include <ctime>

#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/settings.h"

namespace platform {

namespace detail {
uint32_t randnext = 1;  // as if seeded with 1, as C's rand is
uint16_t randseed = 1;
bool timetold = false;
int64_t timelast = 0;
}  // namespace detail

int64_t time(int64_t* t) {
  const detail::settings::fixedclock& fixed = detail::setting().time;
  int64_t now = fixed.given ? fixed.seconds : static_cast<int64_t>(std::time(nullptr));
  detail::timetold = true;
  detail::timelast = now;
  if (t) *t = now;
  return now;
}

}  // namespace platform
