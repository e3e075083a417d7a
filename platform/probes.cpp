// What can be known of a run before its dialogue: a picture that could not
// be saved at its end, and a device whose needs are plainly missing. Each
// probe only looks, and refuses only what would fail for certain: what may
// still work when the device opens (a display that is named, a job that
// may come to the foreground of its terminal) is left to the device.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include "platform/settings.h"

namespace platform::detail {

// savepng's ways with path, looked at without writing anything: a plain
// file is replaced by a new one beside it, or written straight into when
// its folder takes no new file, so it only has to be writable itself;
// anything else there is written straight into; a new file needs a folder
// that takes one.
std::string whynotsaved(const std::string& path) {
  auto refused = [&path](int error) { return path + ": " + std::strerror(error); };
  struct stat st;
  if (lstat(path.c_str(), &st) == 0) {
    if (S_ISREG(st.st_mode)) return access(path.c_str(), W_OK) == 0 ? "" : refused(errno);
    // a symbolic link that leads nowhere yet makes its file at the save
    if (stat(path.c_str(), &st) != 0) return errno == ENOENT ? "" : refused(errno);
    if (S_ISDIR(st.st_mode)) return refused(EISDIR);
    return access(path.c_str(), W_OK) == 0 ? "" : refused(errno);
  }
  if (errno != ENOENT) return refused(errno);
  if (path.back() == '/') return refused(EISDIR);
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  return access(folder.c_str(), W_OK | X_OK) == 0 ? "" : refused(errno);
}

// The window without a display to open it on, and the terminal without a
// terminal or on one that takes no escape sequences, as their open says
// it. /dev/tty is only opened and closed here: whether the job is in the
// foreground is for the device to see when it opens.
std::string whynotopened(const settings& s) {
  if (s.device == "window" && s.display.empty() && s.wayland.empty() && s.videodriver.empty())
    return "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
  if (s.device == "terminal") {
    int fd = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return "no controlling terminal";
    ::close(fd);
    if (s.term == "dumb") return "the terminal is dumb (TERM=dumb): it takes no escape sequences";
  }
  return {};
}

}  // namespace platform::detail
