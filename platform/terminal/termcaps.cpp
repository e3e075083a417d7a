// What the controlling terminal can do, asked of the terminal itself where
// it answers and taken from chafa's terminal database otherwise, as
// chafa's own tool of version 1.12 finds it out.

#include "platform/terminal/termcaps.h"

#include <chafa.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <algorithm>
#include <string_view>

#include "platform/clock.h"
#include "platform/config.h"
#include "platform/console.h"
#include "platform/device.h"
#include "platform/keyboard.h"
#include "platform/tty.h"

namespace platform::detail {
namespace {

// Whether a list of parameters separated by semicolons has p.
bool listed(std::string_view list, std::string_view p) {
  for (size_t from = 0; from <= list.size();) {
    size_t to = std::min(list.find(';', from), list.size());
    if (list.substr(from, to - from) == p) return true;
    from = to + 1;
  }
  return false;
}

// The terminal's answers on its pixels: 1 it has them, 0 it has none,
// -1 it did not say.
struct pixelanswers {
  int kitty = -1, sixels = -1;
  int mousepixels = -1, altscroll = -1;  // the modes 1016 and 1007, likewise
};

// What a mode's answer (DECRPM's "mode;state") says of mode: 1 the
// terminal has it set, 0 it has it reset or not at all, -1 it is another
// mode's; has: it has the mode, set or not.
int modestate(const std::string& reply, const char* mode, bool& has) {
  std::string name = std::string(mode) + ";";
  if (!reply.starts_with(name) || reply.size() != name.size() + 1) return -1;
  char state = reply.back();  // 0 not known, 1 set, 2 reset, 3 always set, 4 always reset
  has = state >= '1' && state <= '3';
  return state == '1' || state == '3' ? 1 : 0;
}

// Asks the terminal on fd whether it has kitty graphics and sixel
// graphics. Kitty's graphics query (a one-pixel picture that is only
// checked, a=q) is answered ESC _ G i=31;OK ESC \ by a terminal that has
// them, before it answers what follows; its primary device attributes
// (ESC [ c) come back as ESC [ ? 62 ; 4 ; ... c, with 4 in the list where
// it has sixels. A terminal that answers the attributes and not the query
// has no kitty graphics. The answers are awaited a short while and taken
// out of the input, with the keys typed before them: the first of those
// ends the drawing, and no answer is ever left for the shell.
// pixels: the terminal tells its pixel size; without it only alternate
// scroll is asked about, and the attributes that end the answers.
pixelanswers askpixels(int fd, bool pixels) {
  pixelanswers said;
  ttyraw();  // the replies are not lines
  pollfd p{fd, POLLIN, 0};
  // a key typed ahead ends the drawing before its first pass, and a reply
  // would queue behind the keys that are left for the shell
  if (poll(&p, 1, 0) != 0) return said;
  // between them, whether it reports the mouse in pixels (1016) and has
  // alternate scroll on (1007), answered before the attributes too
  static constexpr char questions[] =
      "\033_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\033\\\033[?1016$p\033[?1007$p\033[c";
  static constexpr char scrollonly[] = "\033[?1007$p\033[c";
  if (pixels)
    ttywrite(questions, sizeof questions - 1);
  else
    ttywrite(scrollonly, sizeof scrollonly - 1);
  awaitreply();
  uint64_t until = clocknow() + config::answerwait;
  for (uint64_t now = clocknow(); now < until; now = clocknow()) {
    if (poll(&p, 1, static_cast<int>((until - now + config::ms - 1) / config::ms)) <= 0) break;
    std::string reply;
    int key = terminalkey(&reply);
    if (key == -2) {  // kitty's answer, to this question or to none of the program's
      if (reply.starts_with("i=31;")) said.kitty = reply == "i=31;OK" ? 1 : 0;
      continue;
    }
    if (key == modeanswer) {
      bool has = false;
      if (int on = modestate(reply, "1016", has); on >= 0) said.mousepixels = has ? 1 : 0;
      if (int on = modestate(reply, "1007", has); on >= 0) said.altscroll = on;
      continue;
    }
    if (key == mousereport) continue;  // no key: the mouse is not asked for yet
    if (key == -1) {                   // the attributes come last
      said.sixels = listed(reply, "4") ? 1 : 0;
      if (said.kitty < 0) said.kitty = 0;
      return said;
    }
    pushkey(key);                                // it ends the drawing
    if (p.revents & (POLLHUP | POLLERR)) break;  // the terminal has gone away
  }
  return said;  // a late reply is dropped by the keyboard
}

// Gives the terminal info the DEC sixel sequences where chafa's database
// has none for a terminal that has sixels (xterm as a VT340).
void addsixels(ChafaTermInfo* info) {
  if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_SIXELS)) return;
  chafa_term_info_set_seq(info, CHAFA_TERM_SEQ_BEGIN_SIXELS, "\033P%1;%2;%3q", nullptr);
  chafa_term_info_set_seq(info, CHAFA_TERM_SEQ_END_SIXELS, "\033\\", nullptr);
}

}  // namespace

void dropterminfo::operator()(ChafaTermInfo* info) const {
  chafa_term_info_unref(info);
}

termsize measure(int fd) {
  winsize ws{};
  termsize t;
  if (ioctl(fd, TIOCGWINSZ, &ws) == 0) t = {ws.ws_col, ws.ws_row, ws.ws_xpixel, ws.ws_ypixel};
  if (t.cols <= 0 || t.rows <= 0) t = {80, 24, 0, 0};
  return t;
}

termcaps knownterminal(char** environment, int kitty, int sixels, bool pixels) {
  termcaps caps;
  caps.info.reset(chafa_term_db_detect(chafa_term_db_get_default(), environment));
  ChafaTermInfo* info = caps.info.get();
  // on its pixels the terminal's own answer wins over the guess from its
  // name
  if (sixels == 1) addsixels(info);
  if (kitty == 1 || (kitty == -1 &&
                     chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1)))
    caps.mode = drawmode::kitty;
  else if (sixels != 0 && chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_SIXELS))
    caps.mode = drawmode::sixels;
  if (!pixels) caps.mode = drawmode::symbols;  // no pixel size to fit the picture to

  if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_SET_COLOR_FGBG_DIRECT))
    caps.colour = colours::truecolour;
  else if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_SET_COLOR_FG_256))
    caps.colour = colours::indexed256;
  else if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_SET_COLOR_FG_16))
    caps.colour = colours::indexed16;
  else if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_SET_COLOR_FG_8))
    caps.colour = colours::indexed8;
  // braille where the terminal's character set has it, plain ASCII
  // otherwise
  caps.utf8 = utf8locale();
  return caps;
}

termcaps askterminal(int fd, const termsize& size, char** environment) {
  // a terminal that tells no pixel size gets symbols whatever it has: it
  // is asked only whether it has alternate scroll on
  pixelanswers said = askpixels(fd, size.haspixels());
  termcaps caps = knownterminal(environment, said.kitty, said.sixels, size.haspixels());
  // the mouse in pixels only where they are the canvas's known measure;
  // in cells otherwise, which every terminal that reports it has
  caps.mousepixels = said.mousepixels == 1 && size.haspixels();
  caps.altscroll = said.altscroll;
  return caps;
}

std::string clearing(colours colour) {
  // the terminal erases in the background colour set; one with no colours
  // keeps its own background
  const config::rgb& back = config::palette[0];  // black
  std::string text;
  if (colour == colours::truecolour)
    text = "\033[48;2;" + std::to_string(back.r) + ";" + std::to_string(back.g) + ";" +
           std::to_string(back.b) + "m";
  else if (colour == colours::indexed256)
    text = "\033[48;5;16m";  // the black of the colour cube
  else if (colour != colours::none)
    text = "\033[40m";
  return "\033[0m" + text + "\033[2J";
}

}  // namespace platform::detail
