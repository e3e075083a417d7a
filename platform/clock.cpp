// The clock and the random source's state.

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "platform/machine.h"

namespace platform {

namespace detail {
uint32_t randnext = 1;  // as if seeded with 1, as C's rand is
uint16_t randseed = 1;
bool timetold = false;
int32_t timelast = 0;
}  // namespace detail

int32_t time(int32_t* t) {
  int32_t now;
  if (const char* fixed = std::getenv("JULIAPLOT_TIME")) {
    char* end;
    errno = 0;
    long long v = std::strtoll(fixed, &end, 10);
    if (end == fixed || *end != '\0' || errno != 0 || v < INT32_MIN || v > INT32_MAX) {
      errorf("JULIAPLOT_TIME: \"%s\" is not a whole number of seconds", fixed);
      std::exit(1);
    }
    now = static_cast<int32_t>(v);
  } else {
    now = static_cast<int32_t>(std::time(nullptr));
  }
  detail::timetold = true;
  detail::timelast = now;
  if (t) *t = now;
  return now;
}

}  // namespace platform
