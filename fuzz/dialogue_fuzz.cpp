// Arbitrary bytes as the dialogue's standard input: it either takes six
// finite numbers and a window with a finite extent, or ends with its error
// line; never a crash, a hang or undefined behaviour.

#include <sys/mman.h>
#include <unistd.h>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "platform/console.h"
#include "plotter/dialogue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int fd = memfd_create("input", 0);
  if (fd < 0 || write(fd, data, size) != static_cast<ssize_t>(size)) std::abort();
  lseek(fd, 0, SEEK_SET);
  dup2(fd, 0);
  close(fd);
  platform::detail::resetinput();

  dialogueresult d = dialogue();
  if (d.ok) {
    for (double v : {d.cx, d.cy, d.xmin, d.xmax, d.ymin, d.ymax})
      if (!std::isfinite(v)) std::abort();
    for (double extent : {d.xmax - d.xmin, d.ymax - d.ymin})
      if (extent == 0 || !std::isfinite(extent)) std::abort();
  }
  return 0;
}
