// What a user might want to know about juliaplot's machine, in one place.
#pragma once

#include <cstdint>

namespace platform::config {

struct rgb {
  uint8_t r, g, b;
};

// The 16-colour VGA palette; colour 0 is the background.
constexpr rgb palette[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

constexpr uint32_t defaultwidth = 640;  // pixels, when no mode is set
constexpr uint32_t defaultheight = 480;
constexpr uint32_t smallestside = 2;  // JULIAPLOT_MODE's limits
constexpr uint32_t largestside = 16384;
// the terminal's canvas at most, in pixels of four bytes (128 MB; chafa
// 1.12's sixel coder overflows its sizes at twice this); its sides are
// held to largestside too
constexpr uint64_t largestcanvas = 32ull << 20;

constexpr uint64_t ms = 1000000;               // nanoseconds
constexpr uint64_t kbpollinterval = ms / 10;   // passes between kbhit's looks are tuned to this
constexpr uint64_t statusinterval = 250 * ms;  // the image device's status line
constexpr uint64_t titleinterval = 250 * ms;   // the window's title
constexpr uint64_t terminalframe = 50 * ms;    // terminal redraws, 20 a second
constexpr uint64_t terminalbytes = 2000000;    // bytes a second to the terminal, on average
constexpr uint64_t stuckwait = 5000 * ms;  // a terminal that takes nothing this long has stopped
constexpr uint64_t fallbackframe = 1000 * ms / 60;  // when the display tells no refresh rate
constexpr uint64_t eventlook = 4 * ms;     // the window's events are taken at least this often
constexpr uint64_t escapewait = 50 * ms;   // the rest of an escape sequence arrives within this
constexpr uint64_t replywait = 500 * ms;   // and of one that may be a terminal's late answer
constexpr uint64_t mousequiet = 10 * ms;   // the mouse's reports have stopped after this quiet
constexpr uint64_t mousedrain = 30 * ms;   // and they are waited for no longer than this at the end
constexpr uint64_t answerwait = 100 * ms;  // how long a terminal may take to say what it has
constexpr uint64_t openwait = 10000 * ms;  // a device that has not opened in this is given up
constexpr uint64_t keylook = 20 * ms;      // a getch that waits looks at the clock this often
constexpr uint64_t resizesettle = 180 * ms;  // a window's resizing has stopped after this
constexpr uint64_t titlefollow = 40 * ms;    // the title follows the pointer this soon
constexpr double clickslop = 4;              // a press that moves less is a click, in pixels
constexpr int dragcolour = 14;               // the dragged rectangle's colour (yellow)
// a signal this soon after the one that ended the drawing asks the same
constexpr uint64_t secondsignal = 1000 * ms;

}  // namespace platform::config
