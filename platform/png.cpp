// The screen written as an indexed PNG with the palette, and text chunks
// that say how the run drew it.

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <vector>

#include "platform/clock.h"
#include "platform/config.h"
#include "platform/drawing.h"
#include "platform/png.h"

namespace platform::detail {

// --- the text chunks that say how the run drew it --------------------------

namespace {

std::string described;  // the plotter's settings, from describe

// A date and time in UTC as RFC 1123 writes it, the form PNG suggests for
// "Creation Time": Thu, 01 Jan 1970 00:00:00 +0000.
std::string rfc1123(int64_t seconds) {
  static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  time_t t = seconds;
  tm u{};
  if (!gmtime_r(&t, &u)) return "";  // a year beyond the calendar's
  char text[40];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d +0000", days[u.tm_wday],
                u.tm_mday, months[u.tm_mon], u.tm_year + 1900, u.tm_hour, u.tm_min, u.tm_sec);
  return text;
}

// n and the noun for it: "1 pass", "1,000 passes".
// The text chunks that say how the run drew the screen: the program; the
// settings with the mode, then what the drawing says of itself (the seed
// and the passes, or how complete the tree walk's picture is and its
// nodes, and the pixels); and the clock that seeded the run, when it was
// read (so the same settings give the same file).
std::vector<pngtext> runtext(const screen& s) {
  std::string d = described.empty() ? "" : described + "; ";
  d += std::to_string(s.width) + "x" + std::to_string(s.height) + "; " + drawingfacts(s.lit);
  std::vector<pngtext> text = {{"Software", "juliaplot " PACKAGE_VERSION}, {"Description", d}};
  if (std::string when = timetold ? rfc1123(timelast) : ""; !when.empty())
    text.push_back({"Creation Time", when});
  return text;
}

}  // namespace

// --- coding ----------------------------------------------------------------

namespace {

// libpng's side of encodepng: where the bytes go and why it gave up.
struct pngstate {
  std::vector<uint8_t>* out;
  char message[160];
};

// libpng's writer: appends to st's out, and makes running out of memory
// libpng's error.
void pngappend(png_structp png, png_bytep data, size_t n) {
  auto* st = static_cast<pngstate*>(png_get_io_ptr(png));
  bool full = false;
  try {
    st->out->insert(st->out->end(), data, data + n);
  } catch (const std::bad_alloc&) {
    full = true;
  }
  // outside the handler: png_error leaves by longjmp
  if (full) png_error(png, "not enough memory for the picture");
}

void pngflush(png_structp) {}  // the bytes are in memory

// libpng's error handler: keeps the message and leaves to the setjmp in
// pngwrite.
[[noreturn]] void pngfail(png_structp png, png_const_charp message) {
  auto* st = static_cast<pngstate*>(png_get_error_ptr(png));
  std::snprintf(st->message, sizeof st->message, "%s", message);
  png_longjmp(png, 1);
}

void pngwarn(png_structp, png_const_charp) {}  // a warning is no failure

// Four bits a pixel, the palette in PLTE, sRGB, the text chunks before the
// pixels; false with the reason in st when libpng gives up. It gives up by
// a longjmp back to the setjmp here, past its own frames and the handlers
// above, none of which holds anything with a destructor; png and info are
// set before the setjmp and not after, so they are still good there.
bool pngwrite(const screen& s, png_text* chunks, int count, bool quick, pngstate& st) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &st, pngfail, pngwarn);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_color colours[16];
  for (int i = 0; i < 16; ++i)
    colours[i] = {config::palette[i].r, config::palette[i].g, config::palette[i].b};
  png_set_write_fn(png, &st, pngappend, pngflush);
  if (quick) {  // long runs of one colour: run-length coding, no filters
    png_set_compression_level(png, 1);
    png_set_compression_strategy(png, Z_RLE);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  }
  png_set_IHDR(png, info, s.width, s.height, 4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  png_set_PLTE(png, info, colours, 16);
  png_set_text(png, info, chunks, count);
  png_write_info(png, info);
  png_set_packing(png);  // a byte a pixel in, two pixels a byte out
  for (uint32_t y = 0; y < s.height; ++y) png_write_row(png, s.pixels + size_t{y} * s.width);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool encodepng(const screen& s, const std::vector<pngtext>& text, std::vector<uint8_t>& out,
               std::string& why, bool quick) {
  std::vector<png_text> chunks(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    chunks[i].compression = PNG_TEXT_COMPRESSION_NONE;
    chunks[i].key = const_cast<char*>(text[i].key);
    chunks[i].text = const_cast<char*>(text[i].text.c_str());
    chunks[i].text_length = text[i].text.size();
  }
  pngstate st{&out, "not enough memory for the picture"};
  if (pngwrite(s, chunks.data(), static_cast<int>(chunks.size()), quick, st)) return true;
  why = st.message;
  return false;
}

// --- saving ----------------------------------------------------------------

namespace {

// The temporary file being written: a signal that ends the run removes
// it.
std::atomic<const char*> unfinished{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free);

// Writes the PNG with the run's text chunks to an open file and closes
// it; false with why when the coding, a write, the flush, the sync of a
// plain file or the close fails.
bool writepng(FILE* f, const screen& s, std::string& why) {
  std::vector<uint8_t> bytes;
  bool ok = encodepng(s, runtext(s), bytes, why);
  if (ok && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
    why = std::strerror(errno);
    ok = false;
  }
  // a full disk shows at the flush or the close, not at the writes
  if (std::fflush(f) != 0 || std::ferror(f)) {
    if (ok) why = std::strerror(errno);
    ok = false;
  }
  // on the disk before it takes the old picture's name: after a power cut
  // the name holds the old picture or the whole new one
  struct stat st;
  if (ok && fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && fsync(fileno(f)) != 0) {
    why = std::strerror(errno);
    ok = false;
  }
  if (std::fclose(f) != 0 && ok) {
    why = std::strerror(errno);
    ok = false;
  }
  return ok;
}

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

// The folder of path on the disk, so that a rename into it lasts. The
// picture has its name by then: a folder that cannot be synced (a file
// system that has no such thing) changes nothing of that.
void syncfolder(const char* path) {
  std::string folder = path;
  size_t slash = folder.rfind('/');
  folder = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  fsync(dir);
  ::close(dir);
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
  if (ok) syncfolder(path);
  if (!ok) {
    unlink(temp.c_str());
    why = std::string(path) + ": " + why;
  }
  unfinished = nullptr;
  return ok;
}

bool keeppng(const std::string& folder, const std::string& base, const screen& s, std::string& kept,
             std::string& why) {
  nosizesignal sizeerror;
  std::string temp = folder + "/." + base + ".XXXXXX";
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    why = folder + ": " + std::strerror(errno);
    return false;
  }
  unfinished = temp.c_str();
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  FILE* f = fdopen(fd, "wb");
  if (!f) {
    why = std::strerror(errno);
    close(fd);
  }
  bool ok = f && writepng(f, s, why);
  // a name of its own: link fails where a file of that name is, so none is
  // ever replaced, and the picture has its name only once it is whole; on
  // a file system without links (vfat, exFAT, some FUSE ones) a rename
  // that never replaces does the same
  bool renamed = false;
  for (int n = 1; ok; ++n) {
    kept = folder;
    kept.append("/").append(base);
    if (n > 1) kept.append("-").append(std::to_string(n));
    kept.append(".png");
    if (link(temp.c_str(), kept.c_str()) == 0) break;
    if (errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK) {
      if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, kept.c_str(), RENAME_NOREPLACE) == 0) {
        renamed = true;
        break;
      }
    }
    if (errno != EEXIST || n == 9999) {
      why = std::strerror(errno);
      ok = false;
    }
  }
  if (!renamed) unlink(temp.c_str());
  unfinished = nullptr;
  if (ok)
    syncfolder(kept.c_str());
  else
    why = folder + ": " + why;
  return ok;
}

void dropunfinished() {
  if (const char* temp = unfinished) unlink(temp);
}

}  // namespace platform::detail

void platform::describe(const char* settings) {
  detail::described = settings;
}
