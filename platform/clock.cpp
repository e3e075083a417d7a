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
int64_t timelast = 0;
}  // namespace detail

int64_t time(int64_t* t) {
  int64_t now;
  if (const char* fixed = std::getenv("JULIAPLOT_TIME")) {
    char* end;
    errno = 0;
    long long v = std::strtoll(fixed, &end, 10);
    // any whole number of seconds that fits 64 bits, negative too
    if (end == fixed || *end != '\0' || errno != 0) {
      errorf("JULIAPLOT_TIME: \"%s\" is not a whole number of seconds%s", fixed,
             errno == ERANGE ? " that fits 64 bits" : "");
      std::exit(1);
    }
    now = v;
  } else {
    now = static_cast<int64_t>(std::time(nullptr));
  }
  detail::timetold = true;
  detail::timelast = now;
  if (t) *t = now;
  return now;
}

}  // namespace platform
