// Cutting a frame short: what the terminal gets in the end, byte for byte,
// wherever the writing stood.

#include <gtest/gtest.h>
#include <string>

#include "platform/frame.h"

namespace {

using platform::detail::outframe;

// The frames as the terminal device makes them: the cursor home, the
// picture with its cuts, the cursor home again.
const std::string home = "\033[H";
const std::string chunk1 = "\033_Ga=T,f=100,i=1,q=2,m=1;AAAA\033\\", chunk2 = "\033_Gm=0;BB\033\\";
const std::string kittyclose = "\033_Gm=0;\033\\";

outframe kitty() {
  outframe f;
  f.bytes = home + chunk1;
  f.cuts.push_back(f.bytes.size());
  f.bytes += chunk2;
  f.cuts.push_back(f.bytes.size());
  f.bytes += home;
  f.closing = kittyclose;
  return f;
}

const std::string sixelbegin = "\033P0;1;0q\"1;1;4;6", sixeldata = "#1!4~-", st = "\033\\";

outframe sixel() {
  outframe f;
  f.bytes = home + sixelbegin + sixeldata + st;
  f.anycutfrom = home.size() + sixelbegin.find('q') + 1;
  f.anycutto = f.bytes.size() - st.size();
  f.cuts.push_back(f.bytes.size());
  f.sealed = f.bytes.size();
  f.cuts.push_back(f.bytes.size());
  f.bytes += home;
  f.closing = st;
  return f;
}

outframe braille() {
  outframe f;
  f.bytes = home + "\033[34m\xE2\xA3\x80\n";
  f.cuts.push_back(f.bytes.size());
  f.bytes += "\xE2\xA3\x80\033[0m";
  f.cuts.push_back(f.bytes.size());
  f.bytes += home;
  f.closing = "\033[0m";
  return f;
}

TEST(frame, acutframeendswhatitbeganandkeepsitscursorhome) {
  const size_t kittyend = home.size() + chunk1.size() + chunk2.size();
  const size_t sixelend = home.size() + sixelbegin.size() + sixeldata.size();
  const struct {
    outframe (*make)();
    size_t written;
    std::string expected;
    const char* what;
  } rows[] = {
      {kitty, 0, home + chunk1 + kittyclose + home, "kitty, nothing written: the first chunk"},
      {kitty, home.size() + 5, home + chunk1 + kittyclose + home, "kitty, inside the first chunk"},
      {kitty, home.size() + chunk1.size(), home + chunk1 + kittyclose + home,
       "kitty, at the cut between chunks"},
      {kitty, kittyend - 2, home + chunk1 + chunk2 + home, "kitty, inside the last chunk"},
      {kitty, kittyend, home + chunk1 + chunk2 + home, "kitty, at its last cut: nothing stray"},
      {kitty, kittyend + 1, home + chunk1 + chunk2 + home, "kitty, inside the cursor home"},
      {sixel, home.size() + sixelbegin.size() + 2, home + sixelbegin + "#1" + st + home,
       "sixel, inside the data"},
      {sixel, home.size() + 3, home + sixelbegin + sixeldata + st + home,
       "sixel, inside its introducer"},
      {sixel, sixelend, home + sixelbegin + sixeldata + st + home, "sixel, at its terminator"},
      {sixel, sixelend + 1, home + sixelbegin + sixeldata + st + home,
       "sixel, inside its terminator"},
      {sixel, sixelend + 2, home + sixelbegin + sixeldata + st + home,
       "sixel, at its last cut: nothing stray"},
      {braille, home.size() + 2, home + "\033[34m\xE2\xA3\x80\n\033[0m" + home,
       "braille, inside the first line"},
      {braille, braille().cuts.back(), braille().bytes, "braille, at its last cut"},
  };
  for (const auto& row : rows) {
    outframe f = row.make();
    f.written = row.written;
    std::string before = f.bytes.substr(0, row.written);
    f.cutshort();
    EXPECT_EQ(f.bytes, row.expected) << row.what;
    EXPECT_EQ(f.bytes.substr(0, row.written), before) << row.what << ": what was sent changed";
    EXPECT_TRUE(f.cuts.empty()) << row.what;
  }
}

TEST(frame, aframewithnocutsissentwhole) {
  outframe f;
  f.bytes = "\033_Ga=d,d=i,i=31415,p=1,q=2;\033\\";
  f.closing = kittyclose;
  f.cutshort();
  EXPECT_EQ(f.bytes, "\033_Ga=d,d=i,i=31415,p=1,q=2;\033\\");
}

}  // namespace
