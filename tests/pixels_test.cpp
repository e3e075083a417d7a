// The terminal device on terminals with real pixels: a pseudo-terminal
// that tells its pixel size, a TERM that chafa knows or does not know for
// kitty or sixel graphics, and answers to the device attributes query the
// device asks when it opens, as a terminal would give them.

#include <fcntl.h>
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>
#include "run.h"

namespace {

using clk = std::chrono::steady_clock;

const char rabbit[] = "0.123 -0.745 -2 2 -2 2\n";

// What the terminal says when it is asked for its attributes (ESC [ c).
struct answers {
  std::string reply;  // at once ("": nothing)
  std::string late;   // once the drawing is on, and no sooner than 300 ms after the question
  int signal = 0;     // sent to the program instead of an answer
  double split = 0;   // seconds between the late answer's ESC and the rest
};

struct ptyresult {
  std::string out;
  int status = -1;
  double asked = -1, drawing = -1, ended = -1;  // seconds from the start
  int left = -1;                                // bytes left unread in the terminal's input
  bool cooked = false;                          // the terminal's modes given back at the end
};

double since(clk::time_point t0) {
  return std::chrono::duration<double>(clk::now() - t0).count();
}

// Runs juliaplot on a terminal of ws (80 x 24 cells of 800 x 480 pixels),
// the rabbit piped in, until it ends (or 10 s have passed: then it is
// killed). The device is the terminal, the clock 0.
ptyresult runinpty(const std::string& term, const answers& a,
                   std::map<std::string, std::string> env, winsize ws = {24, 80, 800, 480}) {
  int master, slave, in[2];
  if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0 || pipe(in) != 0) std::abort();
  env.insert({{"TERM", term}, {"JULIAPLOT_DEVICE", "terminal"}, {"JULIAPLOT_TIME", "0"}});
  clk::time_point t0 = clk::now();
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(in[0], 0);
    dup2(slave, 1);
    dup2(slave, 2);
    for (int fd : {master, slave, in[0], in[1]}) close(fd);
    execjuliaplot(env);
  }
  close(in[0]);
  EXPECT_EQ(write(in[1], rabbit, std::strlen(rabbit)), static_cast<ssize_t>(std::strlen(rabbit)));
  close(in[1]);

  ptyresult r;
  bool answered = false, lateanswered = false;
  size_t latesent = 0;  // bytes of the late answer written
  int status = 0;
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 5) > 0) {
      char buf[65536];
      ssize_t n = read(master, buf, sizeof buf);
      if (n > 0) r.out.append(buf, static_cast<size_t>(n));
    }
    if (r.asked < 0 && r.out.find("\033[c") != std::string::npos) r.asked = since(t0);
    if (r.drawing < 0 && r.out.find("\033[?1049h") != std::string::npos) r.drawing = since(t0);
    if (r.asked >= 0 && !answered) {
      answered = true;
      if (a.signal) kill(pid, a.signal);
      if (!a.reply.empty()) {
        EXPECT_EQ(write(master, a.reply.data(), a.reply.size()),
                  static_cast<ssize_t>(a.reply.size()));
      }
    }
    if (r.drawing >= 0 && !lateanswered && !a.late.empty() && since(t0) >= r.asked + 0.3) {
      // split: the ESC first, the rest a while later
      size_t part = a.split > 0 && latesent == 0 ? 1 : a.late.size() - latesent;
      if (latesent == 0 || since(t0) >= r.asked + 0.3 + a.split) {
        EXPECT_EQ(write(master, a.late.data() + latesent, part), static_cast<ssize_t>(part));
        latesent += part;
        lateanswered = latesent == a.late.size();
      }
    }
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    if (since(t0) > 10) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
  }
  r.ended = since(t0);
  for (pollfd p{master, POLLIN, 0}; poll(&p, 1, 0) > 0;) {  // the last of the output
    char buf[65536];
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;
    r.out.append(buf, static_cast<size_t>(n));
  }
  // what is left for the next program to read, a line or not
  termios t;
  tcgetattr(slave, &t);
  r.cooked = (t.c_lflag & ICANON) && (t.c_lflag & ECHO);
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON);
  tcsetattr(slave, TCSANOW, &t);
  ioctl(slave, FIONREAD, &r.left);
  close(slave);
  close(master);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

TEST(pixels, KittyAndSixelTerminalsGetRealPixels) {
  // terminals that do not answer the question: chafa's guess from TERM
  const struct {
    const char* term;
    const char* begins;  // how the picture starts
  } rows[] = {{"xterm-kitty", "\033_G"}, {"foot", "\033P"}};
  for (auto row : rows) {
    ptyresult r = runinpty(row.term, {}, {{"JULIAPLOT_KEY_AFTER", "0.3s"}});
    EXPECT_EQ(r.status, 0) << row.term;
    EXPECT_NE(r.out.find(row.begins), std::string::npos) << row.term << " drew no pixels";
    EXPECT_NE(r.out.find("\033[?1049l"), std::string::npos)
        << row.term << " left no alternate screen";
  }
}

TEST(pixels, AnswerToTheAttributesQueryDecidesSixels) {
  // 4 in the list of the reply: sixel graphics. Whatever the answer, and
  // whenever it comes, the drawing runs to its scripted key: the picture
  // is the image device's after as many passes
  const char *mode = "200x120", *passes = "40000000";
  std::string image = temppath("image.png"), path = temppath("answered.png");
  ASSERT_EQ(runjuliaplot(rabbit, {{"JULIAPLOT_DEVICE", "image"},
                                  {"JULIAPLOT_MODE", mode},
                                  {"JULIAPLOT_KEY_AFTER", passes},
                                  {"JULIAPLOT_TIME", "0"},
                                  {"JULIAPLOT_SAVE", image}})
                .status,
            0);
  picture expected = readpng(image);
  ASSERT_TRUE(expected.ok);
  const struct {
    const char* term;
    answers a;
    bool sixels;
    const char* what;
  } rows[] = {
      {"xterm", {"\033[?63;1;2;4;6;9;15;16;22;28c", ""}, true, "xterm as a VT340"},
      {"mlterm", {"\033[?64;1;2;6;9;15;18;21;22c", ""}, false, "an answer without 4 over the name"},
      {"xterm", {"", "\033[?63;1;2;4c"}, false, "no answer in time: the name"},
      {"mlterm", {"", "\033[?62;c"}, true, "no answer in time: the name, sixels"},
      {"xterm", {"", "\033[?63;1;2;4c", 0, 0.15}, false, "a late answer split after its ESC"},
  };
  for (const auto& row : rows) {
    ptyresult r = runinpty(
        row.term, row.a,
        {{"JULIAPLOT_MODE", mode}, {"JULIAPLOT_KEY_AFTER", passes}, {"JULIAPLOT_SAVE", path}});
    EXPECT_EQ(r.status, 0) << row.what;
    ASSERT_GE(r.asked, 0) << row.what << ": never asked";
    ASSERT_GE(r.drawing, 0) << row.what << ": never drew";
    EXPECT_LT(r.drawing - r.asked, 1.0) << row.what << ": the drawing waited for the answer";
    EXPECT_EQ(r.left, 0) << row.what << ": bytes left in the input";
    size_t from = r.out.find("\033[?1049h");
    bool sixels = r.out.find("\033P", from) != std::string::npos;
    bool braille = r.out.find("\xE2\xA0", from) != std::string::npos;  // U+2800...
    EXPECT_EQ(sixels, row.sixels) << row.what;
    EXPECT_EQ(braille, !row.sixels) << row.what;
    picture p = readpng(path);
    EXPECT_TRUE(p.ok && p.index == expected.index) << row.what << ": the drawing ended early";
    unlink(path.c_str());
  }
  unlink(image.c_str());
}

TEST(pixels, SignalWhileTheTerminalIsAskedGivesItBack) {
  // the terminal is raw while it is asked: a signal then still gives it
  // back before it ends the program
  ptyresult r = runinpty("xterm", {"", "", SIGTERM}, {});
  EXPECT_EQ(r.status, 128 + SIGTERM);
  EXPECT_TRUE(r.cooked) << "the terminal was left raw";
  size_t entered = r.out.rfind("\033[?1049h");
  EXPECT_TRUE(entered == std::string::npos ||
              r.out.find("\033[?1049l", entered) != std::string::npos)
      << "left on the alternate screen";
}

TEST(pixels, SizeNoTerminalHasIsRefused) {
  // a broken or hostile terminal's size: one line, status 2, the terminal
  // given back, and no canvas of gigabytes asked for
  const struct {
    const char* term;
    winsize ws;
    const char* what;
  } rows[] = {
      {"xterm", {65535, 65535, 0, 0}, "65535 x 65535 cells"},
      {"xterm-kitty", {60, 200, 16384, 16384}, "200 x 60 cells of 16384 x 16384 pixels"},
      {"foot", {60, 200, 8192, 8192}, "8192 x 8192 pixels of sixels, beyond chafa's sizes"},
      {"xterm-kitty", {65535, 65535, 65535, 65535}, "65535 x 65535 cells of as many pixels"},
  };
  for (const auto& row : rows) {
    ptyresult r = runinpty(row.term, {}, {{"JULIAPLOT_KEY_AFTER", "0.3s"}}, row.ws);
    EXPECT_EQ(r.status, 2) << row.what;
    EXPECT_TRUE(r.cooked) << row.what << ": the terminal was left raw";
    EXPECT_EQ(r.out.find("\033[?1049h"), std::string::npos) << row.what << ": drawn all the same";
    size_t line = r.out.find("juliaplot: graphics: terminal device: the terminal's size, ");
    EXPECT_NE(line, std::string::npos) << row.what << ": not said: " << r.out;
    EXPECT_EQ(r.out.find("juliaplot:", line + 1), std::string::npos) << row.what;
    EXPECT_EQ(r.out.back(), '\n') << row.what;
  }
}

TEST(pixels, KeyBeforeTheAnswerEndsTheDrawing) {
  // the key is read with the answer, and kept: nothing is drawn, nothing
  // is left over, and the run does not wait for another key
  std::string path = temppath("early.png");
  ptyresult r = runinpty("xterm", {"x\033[?62;c", ""}, {{"JULIAPLOT_SAVE", path}});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.left, 0);
  picture p = readpng(path);
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(std::count(p.index.begin(), p.index.end(), 0), static_cast<long>(p.index.size()))
      << "pixels were drawn";
  unlink(path.c_str());
}

}  // namespace
