// The text console: standard output and standard input, with code page 437
// texts written in the locale's character set.

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/settings.h"
#include "platform/tty.h"

namespace platform {

// --- texts in the locale's character set -----------------------------------

namespace {

// Unicode code points of code page 437's upper half, 0x80..0xFF.
constexpr char16_t cp437[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  //
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  //
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  //
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  //
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  //
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  //
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  //
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  //
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  //
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  //
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  //
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  //
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  //
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  //
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  //
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  //
};

// A code page 437 text in UTF-8.
std::string toutf8(const std::string& text) {
  std::string out;
  for (unsigned char ch : text) {
    char32_t u = ch < 0x80 ? ch : cp437[ch - 0x80];
    if (u < 0x80) {
      out += static_cast<char>(u);
    } else if (u < 0x800) {
      out += static_cast<char>(0xC0 | (u >> 6));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (u >> 12));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return out;
}

// The locale's character set, as the C library names it.
const std::string& codeset() {
  static const std::string name = [] {
    std::setlocale(LC_CTYPE, "");
    return std::string(nl_langinfo(CODESET));
  }();
  return name;
}

// A code page 437 text in the locale's character set.
std::string tolocale(const std::string& text) {
  std::string utf8 = toutf8(text);
  if (detail::utf8locale()) return utf8;
  iconv_t cd = iconv_open((codeset() + "//TRANSLIT").c_str(), "UTF-8");
  // NOLINTNEXTLINE(performance-no-int-to-ptr): iconv's failure value
  if (cd == reinterpret_cast<iconv_t>(-1)) return utf8;
  std::string out(utf8.size() * 4 + 16, '\0');
  char* in = utf8.data();
  size_t inleft = utf8.size();
  char* o = out.data();
  size_t oleft = out.size();
  while (inleft > 0 && iconv(cd, &in, &inleft, &o, &oleft) == static_cast<size_t>(-1)) {
    if (oleft == 0) break;
    *o++ = '?';  // a character the locale cannot show
    --oleft;
    ++in;
    --inleft;
  }
  iconv_close(cd);
  out.resize(out.size() - oleft);
  return out;
}

// The C locale, for numbers written and read with a point whatever the
// locale.
locale_t clocale() {
  static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

// What vsnprintf makes of format and ap in the C locale.
std::string vformat(const char* format, va_list ap) {
  locale_t old = uselocale(clocale());
  va_list again;
  va_copy(again, ap);
  // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized): the caller started it
  int n = std::vsnprintf(nullptr, 0, format, ap);
  std::string out(n > 0 ? n : 0, '\0');
  if (n > 0) std::vsnprintf(out.data(), out.size() + 1, format, again);
  va_end(again);
  uselocale(old);
  return out;
}

}  // namespace

bool detail::utf8locale() {
  // ANSI_X3.4-1968 is plain ASCII: the C and POSIX locales
  return codeset() == "UTF-8" || codeset() == "ANSI_X3.4-1968";
}

// --- standard output and error ---------------------------------------------

namespace {

// Standard input, read with read(2) so that nothing past what the reads
// need is taken from a terminal: in canonical mode a read returns one line,
// and keys typed after it stay for the keyboard.
struct input {
  std::vector<char> back;  // pushed back: the last one comes out first
  char buf[4096];
  size_t pos = 0, len = 0;
  bool ended = false;
  int error = 0;  // errno of the read that failed

  int get();
  void unget(int ch) {
    if (ch != EOF) back.push_back(static_cast<char>(ch));
  }
};

// The console's state: where its cursor stands, and what standard input
// has read and scanned.
struct consolestate {
  // Where the cursor stands: the last text written to standard output
  // left its line open, and whether a line typed since then was echoed,
  // which ends that line on the screen.
  bool lineopen = false;
  bool echoedline = false;
  input in;                    // standard input
  std::string lastscanned;     // what scanned returns
  bool lastjoined = false;     // what scannedjoined returns
  bool scannedbefore = false;  // a number has been scanned: the next may be joined to it
} C;

}  // namespace

void clrscr() {
  if (!isatty(1) || detail::dumbterminal()) return;
  std::fflush(stdout);
  std::fputs("\033[H\033[2J", stdout);
  std::fflush(stdout);
  C.lineopen = false;
}

int printf(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string text = tolocale(vformat(format, ap));
  va_end(ap);
  if (!text.empty()) {
    C.lineopen = text.back() != '\n';
    C.echoedline = false;
  }
  // to a terminal, once graphics has started, within stuckwait at the most
  if (detail::terminalstream(1)) {
    std::fflush(stdout);
    if (detail::consolewrite(1, text.data(), text.size())) return static_cast<int>(text.size());
    errno = EIO;
    return -1;
  }
  // a closed or full output, or a broken pipe, fails here at the latest
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    std::clearerr(stdout);
    return -1;
  }
  return static_cast<int>(text.size());
}

void errorf(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string text = "juliaplot: " + vformat(format, ap) + "\n";
  va_end(ap);
  std::fflush(stdout);
  text = tolocale(text);
  detail::consolewrite(2, text.data(), text.size());
}

// --- standard input --------------------------------------------------------

namespace {

int input::get() {
  if (!back.empty()) {
    int ch = static_cast<unsigned char>(back.back());
    back.pop_back();
    return ch;
  }
  if (pos == len) {
    if (ended) return EOF;
    ssize_t n;
    do n = ::read(0, buf, sizeof buf);
    while (n < 0 && errno == EINTR);
    if (n <= 0) {
      ended = true;
      if (n < 0) error = errno;
      return EOF;
    }
    pos = 0;
    len = static_cast<size_t>(n);
    // a terminal in canonical mode gives a line at a time; its echo
    // moves the cursor to the next line
    termios t;
    if (buf[len - 1] == '\n' && tcgetattr(0, &t) == 0 && (t.c_lflag & (ECHO | ECHONL)))
      C.echoedline = true;
  }
  return static_cast<unsigned char>(buf[pos++]);
}

// The C locale's white space, digits and lower case, whatever the locale.
bool isspacec(int ch) {
  return ch == ' ' || (ch >= '\t' && ch <= '\r');
}
bool isdigitc(int ch) {
  return ch >= '0' && ch <= '9';
}
int lowerc(int ch) {
  return ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch;
}

constexpr size_t longestnumber = 4096;  // characters: a number this long is refused

// Gives the last count characters of text back to the input, in order.
void giveback(std::string& text, size_t count) {
  for (; count > 0; --count) {
    C.in.unget(static_cast<unsigned char>(text.back()));
    text.pop_back();
  }
}

// Takes word (case-insensitive) from the input onto text; on a mismatch
// gives back what it took and returns false.
bool takeword(const char* word, std::string& text) {
  for (size_t taken = 0; word[taken]; ++taken) {
    int ch = C.in.get();
    if (lowerc(ch) != word[taken]) {
      C.in.unget(ch);
      giveback(text, taken);
      return false;
    }
    text += static_cast<char>(ch);
  }
  return true;
}

// Takes the longest prefix of the input that is a decimal number, an
// infinity or a NaN, and returns it; empty, with nothing taken, when there
// is none or it runs to longestnumber characters.
std::string takenumber() {
  std::string text;
  int ch = C.in.get();
  if (ch == '+' || ch == '-') {
    text += static_cast<char>(ch);
    ch = C.in.get();
  }
  C.in.unget(ch);
  if (lowerc(ch) == 'i') {
    if (!takeword("inf", text)) goto none;
    takeword("inity", text);
    return text;
  }
  if (lowerc(ch) == 'n') {
    if (!takeword("nan", text)) goto none;
    return text;
  }
  {
    size_t digits = 0;
    while (isdigitc(ch = C.in.get()) && text.size() < longestnumber) {
      text += static_cast<char>(ch);
      ++digits;
    }
    if (ch == '.') {
      text += '.';
      while (isdigitc(ch = C.in.get()) && text.size() < longestnumber) {
        text += static_cast<char>(ch);
        ++digits;
      }
    }
    if (digits == 0) {
      C.in.unget(ch);
      goto none;
    }
    if (ch == 'e' || ch == 'E') {
      std::string exp(1, static_cast<char>(ch));
      int sign = C.in.get();
      if (sign == '+' || sign == '-') {
        exp += static_cast<char>(sign);
        ch = C.in.get();
      } else {
        ch = sign;
      }
      if (isdigitc(ch)) {
        while (isdigitc(ch) && exp.size() < longestnumber) {
          exp += static_cast<char>(ch);
          ch = C.in.get();
        }
        text += exp;
      } else {  // "1e" or "1e+" is the number 1 and the rest stays
        C.in.unget(ch);
        giveback(exp, exp.size());
        ch = C.in.get();
      }
    }
    C.in.unget(ch);
    if (isdigitc(ch) || text.size() >= longestnumber) goto none;  // too long
    return text;
  }
none:
  giveback(text, text.size());
  return text;
}

// The word at the input that is not a number, taken to be shown in an
// error line: printable ASCII only.
std::string takerejected() {
  std::string word;
  int ch;
  while ((ch = C.in.get()) != EOF && !isspacec(ch)) {
    if (word.size() < 40)
      word += ch >= 0x20 && ch < 0x7F ? static_cast<char>(ch) : '?';
    else if (word.size() == 40)
      word += "...";
  }
  C.in.unget(ch);
  return word;
}

}  // namespace

int scanf(const char* format, double* value) {
  if (std::strcmp(format, "%lf") != 0) std::abort();
  std::fflush(stdout);
  int ch;
  bool skipped = false;
  while (isspacec(ch = C.in.get())) skipped = true;
  C.in.unget(ch);
  C.lastjoined = C.scannedbefore && !skipped;
  C.scannedbefore = true;
  if (ch == EOF) {
    C.lastscanned.clear();
    return EOF;
  }
  C.lastscanned = takenumber();
  if (C.lastscanned.empty()) {
    C.lastscanned = takerejected();
    return 0;
  }
  *value = strtod_l(C.lastscanned.c_str(), nullptr, clocale());
  return 1;
}

const char* scanned() {
  return C.lastscanned.c_str();
}

bool scannedjoined() {
  return C.lastjoined;
}

void endline() {
  if (C.lineopen && !C.echoedline) printf("\n");
}

int inputerror() {
  return C.in.error;
}

void detail::resetinput() {
  C.in.back.clear();
  C.in.pos = C.in.len = 0;
  C.in.ended = false;
  C.in.error = 0;
  C.lastscanned.clear();
  C.lastjoined = C.scannedbefore = false;
}

// --- the last question -----------------------------------------------------

void waitenter() {
  int fd = detail::ttyopen();
  if (fd < 0 || detail::ttygivenup()) return;  // nobody there to read the question
  std::fflush(stdout);
  detail::ttyrestore();   // echo and line editing, as the terminal had them
  tcflush(fd, TCIFLUSH);  // a key typed before the question is not its answer
  static const char ask[] = "Press Enter to close.";
  detail::ttywrite(ask, sizeof ask - 1);
  char line[256];
  for (;;) {
    ssize_t n = ::read(fd, line, sizeof line);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the terminal has gone away, or Ctrl-D
    if (std::memchr(line, '\n', static_cast<size_t>(n)) ||
        std::memchr(line, '\r', static_cast<size_t>(n)))
      break;
  }
}

}  // namespace platform
