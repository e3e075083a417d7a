// The screen written as an indexed PNG with the palette.

#include <cstring>
#include <png.h>

#include "platform/config.h"
#include "platform/machine.h"

namespace platform::detail {

bool savepng(const char* path, const screen& s, std::string& why) {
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
  // libpng flushes and closes the file and checks both; a failed write
  // removes what it had written
  if (png_image_write_to_file(&image, path, 0, s.pixels, static_cast<png_int_32>(s.width),
                              colormap))
    return true;
  why = image.message;
  png_image_free(&image);
  return false;
}

}  // namespace platform::detail
