// The user's pictures folder (pictures.cpp), for closegraph, which keeps a
// picture of a run from the desktop menu there.
#pragma once

#include <string>

namespace platform::detail {

// XDG_PICTURES_DIR as the user-dirs.dirs text dirs names it, $HOME taken
// as home; empty when it names none (or home itself).
std::string picturesfolderfrom(const std::string& dirs, const std::string& home);
// The user's pictures folder: user-dirs.dirs under XDG_CONFIG_HOME (or
// ~/.config), else ~/Pictures; empty without a home.
std::string picturesfolder();
// Makes folder and those above it where they are missing; false with why.
bool makefolder(const std::string& folder, std::string& why);
// A picture's name for c, without its ending: juliaplot-c0.123-0.745i.
std::string picturename(double cx, double cy);

}  // namespace platform::detail
