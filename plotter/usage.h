// What juliaplot --help says: what it draws, the dialogue and the options;
// then the settings and the devices, as the platform lists them; then the
// exit statuses. Code page 437, as every text of the console.
#pragma once

// Ends with the settings heading and its newline, so the platform's list of settings has to be
// written directly after it, with nothing in between. In the dialogue's first line \x84 is one
// byte, the a-umlaut of code page 437, and so takes one column on the console: the explanation
// still starts after 39 columns, as on the lines below, though the source looks three characters
// wider. A hex escape takes in every hex digit that follows; here the r ends it, but before a
// digit or a letter from a to f the literal would have to be split.
inline constexpr char usagebefore[] =
    "Usage: juliaplot [--help | --version | --menu] [--map]\n"
    "\n"
    "Draws the Julia set of w -> w^2 - c by random inverse iteration, point by\n"
    "point, until a key is pressed (or the whole set at once by a walk of the\n"
    "tree of preimages: JULIAPLOT_METHOD=complete). It asks, in German, for six\n"
    "decimal numbers (2, -0.745, 1e-3; a comma ends a number):\n"
    "  Realteil von c, Imagin\x84rteil von c   the real and imaginary parts of c\n"
    "  x-Untergrenze, x-Obergrenze          the window's left and right edges\n"
    "  y-Untergrenze, y-Obergrenze          its bottom and top edges\n"
    "\n"
    "Options:\n"
    "  --help     show this text\n"
    "  --version  show the version\n"
    "  --menu     as the desktop menu starts it: a run that does not end with a\n"
    "             key waits for Enter before its terminal closes\n"
    "  --map      no dialogue: the plane of c on the left (the set whose Julia\n"
    "             sets are connected lit, the rest shaded by escape time), the\n"
    "             Julia set of the c under the pointer on the right; a click\n"
    "             draws that set on the whole screen, back returns; the window\n"
    "             or a terminal with pixels only\n"
    "\n"
    "Settings, in the environment (unset or empty: the default; nothing trimmed):\n";

// Its leading newline closes the settings list with a blank line, so that list needs only to end
// its own last line.
inline constexpr char usagedevices[] =
    "\n"
    "Devices:\n";

inline constexpr char usageafter[] =
    "\n"
    "Exit status:\n"
    "  0  the drawing ended with a key\n"
    "  1  bad input: a number, an argument, or JULIAPLOT_TIME\n"
    "  2  graphics could not start: no device, a bad setting, no keyboard, no\n"
    "     pixels for --map, or no memory or thread to be had\n"
    "  3  a step met a modulus that underflowed to zero: two lines on standard\n"
    "     output say where\n"
    "  4  the picture could not be saved\n"
    "  5  standard output could not be written\n"
    "  6  the device failed while it showed the picture\n"
    "\n"
    "More in the manual page: man juliaplot\n";
