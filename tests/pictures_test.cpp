// The pictures folder as user-dirs.dirs names it, and a kept picture's name.

#include <gtest/gtest.h>

#include <string>

#include "platform/pictures.h"

namespace {

using platform::detail::picturename;
using platform::detail::picturesfolderfrom;

TEST(pictures, FolderIsWhatUserDirsNames) {
  struct {
    const char* dirs;
    const char* folder;
  } cases[] = {
      {"XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "/home/u/Bilder"},
      {"# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
       "XDG_PICTURES_DIR=\"$HOME/Images\"\nXDG_MUSIC_DIR=\"$HOME/Music\"\n",
       "/home/u/Images"},
      {"XDG_PICTURES_DIR=\"/srv/pictures/\"", "/srv/pictures"},  // absolute, no line end
      {"  XDG_PICTURES_DIR=\"$HOME/Fotos\"  \r\n", "/home/u/Fotos"},
      {"XDG_PICTURES_DIR=\"$HOME/a\"\nXDG_PICTURES_DIR=\"$HOME/b\"\n", "/home/u/b"},  // the last
      {"XDG_PICTURES_DIR=\"$HOME/\"\n", ""},      // home itself: none
      {"XDG_PICTURES_DIR=\"Pictures\"\n", ""},    // relative: none
      {"XDG_PICTURES_DIR=$HOME/Pictures\n", ""},  // unquoted: not as written
      {"XDG_PICTURES_DIR=\"$HOMEX/p\"\n", ""},
      {"XDG_PICTURES_DIR=\"$HOME/a\\\"b\"\n", ""},  // an escape: none
      {"#XDG_PICTURES_DIR=\"$HOME/x\"\n", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(picturesfolderfrom(c.dirs, "/home/u"), c.folder) << c.dirs;
}

TEST(pictures, NameSaysC) {
  EXPECT_EQ(picturename(0.123, -0.745), "juliaplot-c0.123-0.745i");
  EXPECT_EQ(picturename(-1, 0), "juliaplot-c-1+0i");
  EXPECT_EQ(picturename(2, 1e-300), "juliaplot-c2+1e-300i");
}

}  // namespace
