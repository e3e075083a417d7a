// The terminal device on terminals with real pixels: a pseudo-terminal
// that tells its pixel size, and a TERM that chafa knows for kitty or
// sixel graphics.

#include <fcntl.h>
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <vector>
#include "run.h"

namespace {

struct ptyresult {
  std::string out;
  int status = -1;
};

// Runs juliaplot on a 100 x 30 terminal of 1000 x 600 pixels with the
// rabbit typed in, until its scripted key ends it.
ptyresult runinpty(const std::string& term) {
  winsize ws{30, 100, 1000, 600};
  int fd;
  pid_t pid = forkpty(&fd, nullptr, nullptr, &ws);
  if (pid == 0) {
    execjuliaplot(
        {{"TERM", term}, {"JULIAPLOT_DEVICE", "terminal"}, {"JULIAPLOT_KEY_AFTER", "0.3s"}});
  }
  const char input[] = "0.123 -0.745 -2 2 -2 2\n";
  EXPECT_EQ(write(fd, input, sizeof input - 1), static_cast<ssize_t>(sizeof input - 1));
  ptyresult r;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) break;
    char buf[65536];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;  // EIO once the program has ended
    r.out.append(buf, static_cast<size_t>(n));
  }
  int status;
  waitpid(pid, &status, 0);
  close(fd);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

TEST(pixels, kittyandsixelterminalsgetrealpixels) {
  const struct {
    const char* term;
    const char* begins;  // how the picture starts
  } rows[] = {{"xterm-kitty", "\033_G"}, {"foot", "\033P"}};
  for (auto row : rows) {
    ptyresult r = runinpty(row.term);
    EXPECT_EQ(r.status, 0) << row.term;
    EXPECT_NE(r.out.find(row.begins), std::string::npos) << row.term << " drew no pixels";
    EXPECT_NE(r.out.find("\033[?1049l"), std::string::npos)
        << row.term << " left no alternate screen";
  }
}

}  // namespace
