// The clock and the random source's state.

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "platform/platform.h"

namespace platform {

namespace detail {
uint32_t randnext = 1;
}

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
  if (t) *t = now;
  return now;
}

}  // namespace platform
