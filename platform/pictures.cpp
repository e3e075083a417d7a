// The user's pictures folder, where a run from the desktop menu keeps its
// picture when JULIAPLOT_SAVE names no file.

#include <sys/stat.h>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/pictures.h"

namespace platform::detail {

namespace {

// The shortest text that reads back as the same double.
std::string shortest(double v) {
  char text[32];
  // to_chars writes no terminating zero, so the string is built from the range up to the end
  // pointer it returns; the shortest form of a double takes at most 24 characters.
  return {text, std::to_chars(text, text + sizeof text, v).ptr};
}

std::string envof(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

}  // namespace

// Scans line by line and lets the last usable assignment win; a line that is skipped leaves the
// earlier result standing. home must come without a trailing slash, or the comparison with the
// trimmed value misses.
std::string picturesfolderfrom(const std::string& dirs, const std::string& home) {
  std::string found;
  size_t at = 0;
  while (at < dirs.size()) {
    size_t end = dirs.find('\n', at);
    if (end == std::string::npos) end = dirs.size();
    std::string line = dirs.substr(at, end - at);
    at = end + 1;
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, 17, "XDG_PICTURES_DIR=") != 0) continue;
    std::string value = line.substr(start + 17);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
      value.pop_back();
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
    value = value.substr(1, value.size() - 2);
    // The character after $HOME must be a slash or the end: with home /home/u, "$HOME/Art" becomes
    // /home/u/Art, while "$HOMER/Art" falls through and is skipped.
    if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/'))
      value = home + value.substr(5);
    else if (value.empty() || value[0] != '/')
      continue;  // only $HOME/... or an absolute path, as xdg-user-dirs writes them
    // Escapes are not decoded here, so a value that holds one is passed over.
    if (value.find('\\') != std::string::npos || value.find('"') != std::string::npos) continue;
    // the folder that is home itself means none (the desktop's way to say so)
    while (value.size() > 1 && value.back() == '/') value.pop_back();
    found = value == home ? "" : value;
  }
  return found;
}

std::string picturesfolder() {
  std::string home = envof("HOME");
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  std::string config = envof("XDG_CONFIG_HOME");
  if (config.empty() || config[0] != '/') config = home + "/.config";
  std::ifstream in(config + "/user-dirs.dirs");
  // A file that cannot be opened reads as empty text, which leads to the ~/Pictures fallback
  // below.
  std::string dirs((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string folder = home.empty() || home[0] != '/' ? "" : picturesfolderfrom(dirs, home);
  if (folder.empty() && !home.empty() && home[0] == '/') folder = home + "/Pictures";
  return folder;
}

bool makefolder(const std::string& folder, std::string& why) {
  // Starting at 1 keeps the root slash from being a part of its own: "/a/b" makes "/a", then
  // "/a/b".
  for (size_t at = 1; at <= folder.size(); ++at) {
    if (at < folder.size() && folder[at] != '/') continue;
    std::string part = folder.substr(0, at);
    if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
      why = part + ": " + std::strerror(errno);
      return false;
    }
  }
  // EEXIST also comes for a plain file, so the end result is checked; stat follows a symbolic link
  // to a folder.
  struct stat st;
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    why = folder + ": " + (errno ? std::strerror(errno) : "not a folder");
    return false;
  }
  return true;
}

std::string picturename(double cx, double cy) {
  // signbit gives negative zero its minus too: -0.0 ends in "-0i".
  return "juliaplot-c" + shortest(cx) + (std::signbit(cy) ? "-" : "+") + shortest(std::fabs(cy)) +
         "i";
}

}  // namespace platform::detail
