// The screen written as an indexed PNG with the palette.

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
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

}  // namespace

bool pngbytes(const uint8_t* indices, uint32_t width, uint32_t height, std::vector<uint8_t>& png) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = 16;
  png_byte colormap[16 * 3];
  for (int i = 0; i < 16; ++i) {
    colormap[3 * i] = config::palette[i].r;
    colormap[3 * i + 1] = config::palette[i].g;
    colormap[3 * i + 2] = config::palette[i].b;
  }
  png_alloc_size_t size = 0;
  bool ok = png_image_write_get_memory_size(image, size, 0, indices, static_cast<png_int_32>(width),
                                            colormap) != 0;
  if (ok) {
    png.resize(size);
    ok = png_image_write_to_memory(&image, png.data(), &size, 0, indices,
                                   static_cast<png_int_32>(width), colormap) != 0;
    png.resize(size);
  }
  png_image_free(&image);
  return ok;
}

// A file (or nothing yet) at path is replaced whole: the picture goes to a
// new file beside it that is renamed over it once complete, so a failed
// save never leaves a broken picture or loses the old one. Anything else
// there (a link, a terminal, a pipe, /dev/full) is written to directly.
bool savepng(const char* path, const screen& s, std::string& why) {
  struct stat st;
  bool special = lstat(path, &st) == 0 && !S_ISREG(st.st_mode);
  if (special) {
    FILE* f = std::fopen(path, "wb");
    if (!f) {
      why = std::strerror(errno);
      return false;
    }
    return writepng(f, s, why);
  }

  std::string temp = std::string(path) + ".XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);  // as a new file would be, not mkstemp's 0600
  FILE* f = fdopen(fd, "wb");
  if (!f) {
    why = std::strerror(errno);
    close(fd);
    unlink(temp.c_str());
    return false;
  }
  if (!writepng(f, s, why)) {
    unlink(temp.c_str());
    return false;
  }
  if (std::rename(temp.c_str(), path) != 0) {
    why = std::strerror(errno);
    unlink(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace platform::detail
