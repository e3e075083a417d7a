// PNG: the screen as an indexed PNG, for the save at the end of a run and
// for kitty's pictures in the terminal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform::detail {

// A text chunk: a PNG keyword and its text, in Latin-1.
struct pngtext {
  const char* key;
  std::string text;
};

// The screen as an indexed PNG with the palette and the text chunks,
// appended to out; false with why when libpng gives up.
// quick: a fast coding for pictures on their way to a terminal.
bool encodepng(const screen& s, const std::vector<pngtext>& text, std::vector<uint8_t>& out,
               std::string& why, bool quick = false);

// Saves the screen to path as a PNG with the text chunks that say how the
// run drew it; false with why, "name: reason", when it cannot.
bool savepng(const char* path, const screen& s, std::string& why);
// Saves the screen as savepng does into folder, under base.png or, when a
// file of that name is there, base-2.png, base-3.png...: never over a file.
// kept: the name it has; false with why when it cannot.
bool keeppng(const std::string& folder, const std::string& base, const screen& s, std::string& kept,
             std::string& why);
// Removes the temporary file of a save under way; safe in a signal
// handler.
void dropunfinished();

}  // namespace platform::detail
