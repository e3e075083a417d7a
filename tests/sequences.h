// The strings that the terminal device writes pictures in (kitty's ESC _ G,
// a sixel's ESC P), read back by the tests that check they are whole.
#pragma once

#include <algorithm>
#include <string>

namespace sequences {

// Where the terminator ESC \ of the string begun by the ESC at byte i of b
// stands: npos when it never ends. inside says whether another ESC stands
// before it: neither kitty's base64 nor sixel data holds one, so one there
// is a sequence written into the middle of a picture.
inline size_t stringend(const std::string& b, size_t i, bool& inside) {
  size_t end = b.find("\033\\", i + 2);
  inside = end != std::string::npos && b.find('\033', i + 2) != end;
  return end;
}

// The keys of the kitty command begun by the ESC _ G at byte i and ended
// at end, each between commas (",a=T,q=2,m=1,"): a continuation chunk has
// no a=, and a transfer goes on after a chunk with m=1.
inline std::string kittykeys(const std::string& b, size_t i, size_t end) {
  size_t semi = std::min(b.find(';', i + 3), end);
  std::string keys(",");
  keys.append(b, i + 3, semi - (i + 3));
  keys += ',';
  return keys;
}

}  // namespace sequences
