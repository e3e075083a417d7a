// Runs a program on a pseudo-terminal of a given size, as a terminal that
// may be slow: it reads what the program writes at a set rate, may stop
// reading for a while (or for good), and may type a key or send a signal
// once the drawing has begun, and may answer the program's question what
// the terminal is (ESC [ c) as a terminal would, the answer split into
// writes of a byte each, as a slow link brings it, MS milliseconds apart
// (2 unless told).
// Prints one line: bytes=N seconds=S drawing=D key=K cpu=C status=X,
// where D is the time from the start to the alternate screen, K the time
// from the key (or the signal) to the program's end, C the program's
// processor time in seconds, and X its exit status (128 + a signal).
//
// Usage: ptyrun [-s COLSxROWS[@WIDTHxHEIGHT]] [-i TEXT] [-r BYTES/S]
//               [-p AT:FOR] [-k AT] [-g SIGNAL:AT] [-o FILE] [-a ANSWER]
//               [-b MS] PROGRAM [ARGS...]
// AT counts seconds from the alternate screen; TEXT is typed at once;
// ANSWER is typed when the program asks.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

double now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

[[noreturn]] void usage() {
  std::fprintf(stderr,
               "usage: ptyrun [-s COLSxROWS[@WxH]] [-i TEXT] [-r BYTES/S] [-p AT:FOR] [-k AT] "
               "[-g SIGNAL:AT] [-o FILE] [-a ANSWER] [-b MS] PROGRAM [ARGS...]\n");
  std::exit(2);
}

// Reads "N" into first, or "N:M" into first and second where second is
// given; false when text is anything else.
bool readnumbers(const char* text, double* first, double* second) {
  char* end = nullptr;
  *first = std::strtod(text, &end);
  if (end == text) return false;
  if (second) {
    if (*end != ':') return false;
    text = end + 1;
    *second = std::strtod(text, &end);
    if (end == text) return false;
  }
  return *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
  winsize ws{30, 100, 0, 0};
  std::string input, log, answer;
  double rate = 0, pace = 2, pauseat = -1, pausefor = 0, keyat = -1, signalat = -1, signo = 0;
  // the options but -s, and where each one's value goes: its text, or its
  // number N, or the two numbers of N:M
  const struct {
    int letter;
    std::string* text;
    double* first;
    double* second;
  } options[] = {
      {'i', &input, nullptr, nullptr},     {'o', &log, nullptr, nullptr},
      {'a', &answer, nullptr, nullptr},    {'b', nullptr, &pace, nullptr},
      {'r', nullptr, &rate, nullptr},      {'k', nullptr, &keyat, nullptr},
      {'p', nullptr, &pauseat, &pausefor}, {'g', nullptr, &signo, &signalat},
  };
  int opt;
  while ((opt = getopt(argc, argv, "+s:i:r:p:k:g:o:a:b:")) != -1) {
    if (opt == 's') {
      unsigned c = 0, r = 0, w = 0, h = 0;
      if (std::sscanf(optarg, "%ux%u@%ux%u", &c, &r, &w, &h) < 2) usage();
      ws = {static_cast<unsigned short>(r), static_cast<unsigned short>(c),
            static_cast<unsigned short>(w), static_cast<unsigned short>(h)};
      continue;
    }
    const auto* o = std::find_if(std::begin(options), std::end(options),
                                 [&](const auto& row) { return row.letter == opt; });
    if (o == std::end(options)) usage();
    if (o->text)
      *o->text = optarg;
    else if (!readnumbers(optarg, o->first, o->second))
      usage();
  }
  int signal = static_cast<int>(signo);
  if (optind >= argc) usage();

  int fd;
  pid_t pid = forkpty(&fd, nullptr, nullptr, &ws);
  if (pid < 0) {
    std::perror("ptyrun: forkpty");
    return 2;
  }
  if (pid == 0) {
    execvp(argv[optind], argv + optind);
    _exit(127);
  }
  FILE* out = log.empty() ? nullptr : std::fopen(log.c_str(), "wb");
  if (!input.empty() && write(fd, input.data(), input.size()) < 0) std::perror("ptyrun: write");

  double start = now(), drawing = -1, keyed = -1, budgetfrom = start;
  unsigned long long bytes = 0, budgetbytes = 0;
  std::string seen;   // the tail of the output, to spot the alternate screen
  std::string asked;  // and the question, until it is answered
  int status = 0;
  bool reaped = false;  // ended while the terminal read nothing
  for (;;) {
    double t = now();
    double since = drawing < 0 ? -1 : t - drawing;
    if (keyat >= 0 && keyed < 0 && since >= keyat) {
      if (write(fd, "q", 1) == 1) keyed = t;
    }
    if (signalat >= 0 && keyed < 0 && since >= signalat && kill(pid, signal) == 0) keyed = t;
    bool paused = pauseat >= 0 && since >= pauseat && since < pauseat + pausefor;
    // ended while the terminal read nothing: what it wrote is still read
    if (paused && waitpid(pid, &status, WNOHANG) == pid) {
      reaped = true;
      pauseat = -1;
      continue;
    }
    size_t want = 65536;
    if (rate > 0) {
      double allowed = (t - budgetfrom) * rate - static_cast<double>(budgetbytes);
      want = allowed < 1 ? 0 : std::min<size_t>(want, static_cast<size_t>(allowed));
    }
    if (paused || want == 0) {
      usleep(2000);
      if (paused) budgetfrom = now(), budgetbytes = 0;
      continue;
    }
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 10) == 0) {
      if (reaped) break;  // nothing left, and nobody to write more
      continue;
    }
    char buf[65536];
    ssize_t n = read(fd, buf, want);
    if (n <= 0) break;  // EIO: the program and all it started have ended
    bytes += static_cast<unsigned long long>(n);
    budgetbytes += static_cast<unsigned long long>(n);
    if (out) std::fwrite(buf, 1, static_cast<size_t>(n), out);
    if (!answer.empty()) {
      asked.append(buf, static_cast<size_t>(n));
      if (asked.find("\033[c") != std::string::npos) {
        for (char ch : answer) {
          if (write(fd, &ch, 1) != 1) break;
          usleep(static_cast<useconds_t>(pace * 1000));
        }
        answer.clear();
      }
      if (asked.size() > 8) asked.erase(0, asked.size() - 8);
    }
    if (drawing < 0) {
      seen.append(buf, static_cast<size_t>(n));
      if (seen.find("\033[?1049h") != std::string::npos) drawing = now();
      if (seen.size() > 64) seen.erase(0, seen.size() - 64);
    }
  }
  double end = now();
  rusage use{};
  if (reaped)
    getrusage(RUSAGE_CHILDREN, &use);
  else
    wait4(pid, &status, 0, &use);
  double cpu = static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
               static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
  if (out) std::fclose(out);
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::printf("bytes=%llu seconds=%.3f drawing=%.3f key=%.3f cpu=%.3f status=%d\n", bytes,
              end - start, drawing < 0 ? -1 : drawing - start, keyed < 0 ? -1 : end - keyed, cpu,
              code);
  return 0;
}
