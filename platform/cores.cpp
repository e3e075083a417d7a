// The processor: how many cores the process may use, and what a crew of
// threads on them costs the process.

#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#include "platform/platform.h"

unsigned platform::cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  int n = CPU_COUNT(&set);
  return n > 0 ? static_cast<unsigned>(n) : 1;
}

void platform::threadlimits() {
  // a stack of 1 MB, not the 8 MB that the stack limit gives every thread:
  // the walk's deepest frames hold a few tens of KB, and a sanitizer's more
  constexpr size_t stack = 1 << 20;
  pthread_attr_t attr;
  if (pthread_getattr_default_np(&attr) == 0) {
    size_t now = 0;
    if (pthread_attr_getstacksize(&attr, &now) == 0 && (now == 0 || now > stack))
      pthread_attr_setstacksize(&attr, stack);
    pthread_setattr_default_np(&attr);
    pthread_attr_destroy(&attr);
  }
  // one arena of the C library reserves 64 MB of address space, and glibc
  // makes one for each thread that allocates, up to eight a core: under a
  // limit of address space (ulimit -v) two arenas do, which the crew's
  // threads share at a cost of a few per cent; without one, each its own
  rlimit space{};
  if (getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY) mallopt(M_ARENA_MAX, 2);
}
