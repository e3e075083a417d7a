// The screen written as an indexed PNG with the palette.

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/config.h"
#include "platform/machine.h"

namespace platform::detail {
namespace {

// Writes the PNG to an open file and closes it; false with why when any
// write, the flush or the close fails.
bool writepng(FILE* f, const screen& s, std::string& why) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = s.width;
  image.height = s.height;
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = 16;
  png_byte colormap[16 * 3];
  for (int i = 0; i < 16; ++i) {
    colormap[3 * i] = config::palette[i].r;
    colormap[3 * i + 1] = config::palette[i].g;
    colormap[3 * i + 2] = config::palette[i].b;
  }
  bool ok = png_image_write_to_stdio(&image, f, 0, s.pixels, static_cast<png_int_32>(s.width),
                                     colormap) != 0;
  if (!ok) why = image.message;
  png_image_free(&image);
  // a full disk shows at the flush or the close, not at the writes
  if (std::fflush(f) != 0 || std::ferror(f)) {
    if (ok) why = std::strerror(errno);
    ok = false;
  }
  if (std::fclose(f) != 0 && ok) {
    why = std::strerror(errno);
    ok = false;
  }
  return ok;
}

// The temporary file being written, for a signal handler to remove.
std::atomic<const char*> unfinished{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free);

// Writes straight into the file at path. What was in it is gone once it is
// opened, so a save that fails after that loses the old picture; a file
// that was not there before (fresh) is not left half written.
bool inplace(const char* path, bool fresh, const screen& s, std::string& why) {
  FILE* f = std::fopen(path, "wb");
  if (!f) why = std::strerror(errno);
  if (f && writepng(f, s, why)) return true;
  if (f && fresh) unlink(path);
  why = std::string(path) + ": " + why;
  return false;
}

// SIGXFSZ ignored while it lives: a picture beyond the file size limit
// (ulimit -f) then fails its write with EFBIG, like a full disk, instead
// of ending the program with the temporary file left behind.
class nosizesignal {
 public:
  nosizesignal() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &before);
  }
  ~nosizesignal() { sigaction(SIGXFSZ, &before, nullptr); }
  nosizesignal(const nosizesignal&) = delete;
  nosizesignal& operator=(const nosizesignal&) = delete;

 private:
  struct sigaction before {};
};

}  // namespace

// A plain file (or nothing yet) at path is replaced whole: the picture goes
// to a new file beside it, with the old one's mode and, where this user may
// give it, its owner, and is renamed over it once complete, so that a
// failed save leaves the old picture. Written straight into, at the risk
// of losing the old picture: anything else there (a symbolic link, a
// terminal, a pipe, /dev/full), a file with more than one name (hard
// links stay one file), and any file when no new one can be made beside
// it (a directory that is not writable). A file that may not be written is
// not replaced either.
bool savepng(const char* path, const screen& s, std::string& why) {
  nosizesignal sizeerror;
  struct stat st;
  bool exists = lstat(path, &st) == 0;
  bool plain = exists && S_ISREG(st.st_mode);
  if (plain && access(path, W_OK) != 0) {
    why = std::string(path) + ": " + std::strerror(errno);
    return false;
  }
  if (exists && (!plain || st.st_nlink > 1)) return inplace(path, false, s, why);

  std::string temp = std::string(path) + ".XXXXXX";
  int fd = mkstemp(temp.data());
  // no new file beside it: straight into the file, and when that cannot
  // be written or made either, its own error is the one to report
  if (fd < 0) return inplace(path, !exists, s, why);
  unfinished = temp.c_str();
  if (exists) {
    // an owner or group that is not this user's to give fails with EPERM,
    // and the new file stays this user's
    [[maybe_unused]] int owned = fchown(fd, st.st_uid, st.st_gid);
    fchmod(fd, st.st_mode & 07777);  // after fchown, which may clear set-id bits
  } else {
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);  // as a new file would be, not mkstemp's 0600
  }
  FILE* f = fdopen(fd, "wb");
  if (!f) {
    why = std::strerror(errno);
    close(fd);
  }
  bool ok = f && writepng(f, s, why);
  if (ok && std::rename(temp.c_str(), path) != 0) {
    why = std::strerror(errno);
    ok = false;
  }
  if (!ok) {
    unlink(temp.c_str());
    why = std::string(path) + ": " + why;
  }
  unfinished = nullptr;
  return ok;
}

void dropunfinished() {
  if (const char* temp = unfinished) unlink(temp);
}

}  // namespace platform::detail
