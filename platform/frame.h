// A frame on its way to the terminal, and where it may be cut short.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace platform::detail {

// The frame's picture, then a tail of whole sequences (the cursor home).
// The picture may be cut short only where no escape sequence or character
// is left open: at one of cuts, the last of which is where the picture
// ends, or at any byte from loose up to looseend; closing then ends what
// it had begun, unless the cut is at or past sealed, from where nothing is
// left open.
struct outframe {
  static constexpr size_t none = std::string::npos;
  std::string bytes;
  size_t written = 0;
  std::vector<size_t> cuts;  // ascending
  size_t loose = none, looseend = none;
  size_t sealed = none;  // none: the last cut
  std::string closing;

  bool pending() const { return written < bytes.size(); }

  // Ends the frame where it can end soonest from what is written, what it
  // had begun closed and its tail kept; past the picture's end, or in a
  // frame with no cuts, the rest is sent as it is.
  void cutshort() {
    size_t end = cuts.empty() ? 0 : cuts.back();
    if (written < end) {
      size_t cut = written >= loose && written < looseend
                       ? written
                       : *std::lower_bound(cuts.begin(), cuts.end(), written);
      std::string tail = bytes.substr(end);
      bytes.resize(cut);
      if (cut < (sealed == none ? end : sealed)) bytes += closing;
      bytes += tail;
    }
    cuts.clear();
    loose = looseend = sealed = none;
  }
};

}  // namespace platform::detail
