// Saving the picture: what becomes of the file that was there, and of a
// save that fails or that a signal meets.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "run.h"

namespace {

const std::string rabbit = "0.123 -0.745 -2 2 -2 2\n";

std::map<std::string, std::string> saverun(const std::string& save, const std::string& after) {
  return {{"JULIAPLOT_DEVICE", "image"},
          {"JULIAPLOT_SAVE", save},
          {"JULIAPLOT_KEY_AFTER", after},
          {"JULIAPLOT_TIME", "0"},
          {"JULIAPLOT_MODE", "64x48"}};
}

// --- folders, files and users ----------------------------------------------

// A fresh empty folder for one case, so that anything left in it shows.
std::string freshdir(const std::string& name) {
  std::string dir = temppath(name);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directory(dir);
  return dir;
}

std::vector<std::string> names(const std::string& dir) {
  std::vector<std::string> found;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
        found.emplace_back(e->d_name);
    closedir(d);
  }
  std::sort(found.begin(), found.end());
  return found;
}

void writefile(const std::string& path, const std::string& text, mode_t mode) {
  std::ofstream(path) << text;
  chmod(path.c_str(), mode);
}

std::string readfile(const std::string& path) {
  std::ifstream f(path);
  std::stringstream text;
  text << f.rdbuf();
  return text.str();
}

// Another user's ids, for runs that must not have root's way past file
// permissions.
constexpr uid_t nobody = 65534;
bool asroot() {
  return geteuid() == 0;
}
void becomeordinary() {
  if (asroot() && (setgid(nobody) != 0 || setuid(nobody) != 0)) _exit(126);
}
void giveaway(const std::string& path) {
  if (asroot() && chown(path.c_str(), nobody, nobody) != 0) std::abort();
}

// --- watching the program --------------------------------------------------

// Waits, for up to ten seconds, until the process's state says so.
template <typename test>
bool waituntil(test ready) {
  for (int i = 0; i < 1000; ++i) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Whether sig is in the signal set of the process's status line field
// ("ShdPnd:").
bool insignalset(pid_t pid, const std::string& field, int sig) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field, 0) == 0)
      return (std::stoull(line.substr(field.size()), nullptr, 16) >> (sig - 1) & 1) != 0;
  return false;
}

// Whether the drawing has begun, so that a signal ends it as a key does:
// the process has its presenter's thread. (Its blocked signals tell
// nothing: they are blocked from the start of main, and for a moment,
// before juliaplot even runs, in a child of a test built with
// ThreadSanitizer, whose runtime blocks every signal while it starts a
// thread of its own there.)
bool drawing(pid_t pid) {
  std::error_code err;
  std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks, err)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (std::getline(comm, name) && name == "presenter") return true;
  }
  return false;
}

// Whether the process waits in system call nr.
bool blockedin(pid_t pid, long nr) {
  std::ifstream syscall("/proc/" + std::to_string(pid) + "/syscall");
  long at = -1;
  return (syscall >> at) && at == nr;
}

// What comes through the named pipe until its writer closes it, or until
// no writer has come for ten seconds (a save that gave up).
std::string drain(const std::string& fifo) {
  std::string text;
  int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  pollfd p{fd, POLLIN, 0};
  while (fd >= 0 && poll(&p, 1, 10000) > 0) {
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0 && (p.revents & POLLHUP)) break;
    if (n > 0) text.append(buf, static_cast<size_t>(n));
  }
  if (fd >= 0) close(fd);
  return text;
}

// --- what becomes of the file there ----------------------------------------

TEST(save, ReplacedFileKeepsItsModeOwnerAndLinks) {
  const struct {
    mode_t mode;
    bool otherowner;  // the file is another user's (a check only root can make)
    bool hardlink;    // the file has a second name
  } rows[] = {{0640, false, false}, {0600, true, false}, {0604, false, true}, {0664, true, true}};
  for (const auto& row : rows) {
    std::string dir = freshdir("keep"), path = dir + "/p.png", link = dir + "/q.png";
    writefile(path, "the old picture", row.mode);
    if (row.otherowner) giveaway(path);
    if (row.hardlink) {
      ASSERT_EQ(::link(path.c_str(), link.c_str()), 0);
    }
    struct stat before;
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    runresult r = runjuliaplot(rabbit, saverun(path, "1000"));
    EXPECT_EQ(r.status, 0) << r.err;
    struct stat after;
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, row.mode) << std::oct << row.mode;
    EXPECT_EQ(after.st_uid, before.st_uid) << std::oct << row.mode;
    EXPECT_EQ(after.st_gid, before.st_gid) << std::oct << row.mode;
    EXPECT_TRUE(readpng(path).ok) << std::oct << row.mode;
    if (row.hardlink) {
      EXPECT_EQ(after.st_nlink, 2u) << "the link was broken";
      EXPECT_TRUE(readpng(link).ok) << "the other name still has the old picture";
    }
    EXPECT_EQ(names(dir).size(), row.hardlink ? 2u : 1u) << "a temporary file was left";
    std::filesystem::remove_all(dir);
  }
}

TEST(save, SaveThatCannotMakeANewFileWritesTheOldOne) {
  // run as an ordinary user: a folder that user may not write to, with or
  // without a file there that the user may write. The user runs a copy of
  // the program that it can reach: the tree may be in a folder only root
  // can enter (root's home)
  std::string programs = freshdir("program"), program = programs + "/juliaplot";
  std::filesystem::copy_file(juliaplotprogram(), program);
  chmod(programs.c_str(), 0755);
  chmod(program.c_str(), 0755);
  const struct {
    bool dirwritable;
    mode_t mode;  // the file there; 0: none
    int status;
    bool saved;
  } rows[] = {
      {false, 0644, 0, true},   // written in place
      {false, 0444, 4, false},  // neither a new file nor this one may be written
      {false, 0, 4, false},     // nowhere to make it
      {true, 0444, 4, false},   // a file that may not be written is not replaced either
  };
  for (const auto& row : rows) {
    std::string dir = freshdir("readonly"), path = dir + "/p.png";
    giveaway(dir);
    if (row.mode) {
      writefile(path, "the old picture", row.mode);
      giveaway(path);
    }
    chmod(dir.c_str(), row.dirwritable ? 0755 : 0555);
    runsetup setup;
    setup.child = becomeordinary;
    setup.program = program;
    runresult r = runjuliaplot(rabbit, saverun(path, "1000"), setup);
    std::string label = std::string(row.dirwritable ? "writable" : "read-only") + " folder, file " +
                        std::to_string(row.mode);
    EXPECT_EQ(r.status, row.status) << label << ": " << r.err;
    if (row.saved) {
      EXPECT_EQ(r.err, "") << label;
      EXPECT_TRUE(readpng(path).ok) << label;
    } else {
      EXPECT_EQ(r.err, "juliaplot: " + path + ": Permission denied\n") << label;
      EXPECT_EQ(r.out, "") << label << ": told only after the dialogue";
      if (row.mode) {
        EXPECT_EQ(readfile(path), "the old picture") << label;
      }
    }
    EXPECT_EQ(names(dir).size(), row.mode ? 1u : 0u) << label << ": a temporary file was left";
    chmod(dir.c_str(), 0755);
    std::filesystem::remove_all(dir);
  }
  std::filesystem::remove_all(programs);
}

// A link is written through: one to a file not made yet is not refused
// before the dialogue, and makes that file.
TEST(save, LinkToAFileNotMadeYetIsSavedThrough) {
  std::string dir = freshdir("links"), link = dir + "/p.png", target = dir + "/new.png";
  ASSERT_EQ(symlink("new.png", link.c_str()), 0);
  runresult r = runjuliaplot(rabbit, saverun(link, "1000"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(readpng(target).ok) << "nothing saved through the link";
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  std::filesystem::remove_all(dir);
}

TEST(save, PictureOverTheFileSizeLimitFailsLikeAFullDisk) {
  // SIGXFSZ would end the program and leave the temporary file behind
  for (bool old : {false, true}) {
    std::string dir = freshdir("limit"), path = dir + "/p.png";
    if (old) writefile(path, "the old picture", 0644);
    runsetup setup;
    setup.child = [] {
      rlimit limit{100, 100};  // bytes: less than any picture
      setrlimit(RLIMIT_FSIZE, &limit);
    };
    runresult r = runjuliaplot(rabbit, saverun(path, "1000"), setup);
    EXPECT_EQ(r.status, 4) << r.err;
    EXPECT_EQ(r.err, "juliaplot: " + path + ": File too large\n");
    EXPECT_EQ(names(dir), old ? std::vector<std::string>{"p.png"} : std::vector<std::string>{});
    if (old) {
      EXPECT_EQ(readfile(path), "the old picture");
    }
    std::filesystem::remove_all(dir);
  }
}

// --- signals that meet the save --------------------------------------------

TEST(save, FailedSaveIsReportedBeforeTheSignalEndsIt) {
  for (int sig : {SIGTERM, SIGHUP}) {
    runsetup setup;
    setup.during = [sig](pid_t pid) {
      waituntil([&] { return drawing(pid); });
      kill(pid, sig);
    };
    runresult r = runjuliaplot(rabbit, saverun("/dev/full", "1000000000000"), setup);
    EXPECT_EQ(r.status, 128 + sig) << r.err;
    EXPECT_EQ(r.err, "juliaplot: /dev/full: No space left on device\n") << strsignal(sig);
  }
}

TEST(save, SignalIgnoredAtTheStartStaysIgnored) {
  // ignored when the program starts (nohup, a shell's background job), a
  // signal is not taken: the one after it is the first to end the drawing
  for (int sig : {SIGHUP, SIGUSR1, SIGPIPE}) {
    std::string path = temppath("ignored.png");
    runsetup setup;
    setup.child = [sig] { signal(sig, SIG_IGN); };
    setup.during = [sig](pid_t pid) {
      waituntil([&] { return drawing(pid); });
      kill(pid, sig);
      kill(pid, SIGTERM);
    };
    runresult r = runjuliaplot(rabbit, saverun(path, "1000000000000"), setup);
    EXPECT_EQ(r.status, 128 + SIGTERM) << strsignal(sig) << ": " << r.err;
    EXPECT_EQ(r.err, "") << strsignal(sig);
    EXPECT_TRUE(readpng(path).ok) << strsignal(sig);
  }
}

// Runs the rabbit saving into a named pipe after `after` passes, with
// `signals` sending the signals while the save waits for a reader (false:
// it never came that far, and was killed, since the pipe would keep it
// waiting); then reads the pipe. The run must end by the signal `by`,
// with nothing said, and a whole picture must come through the pipe.
void savetopipe(const std::string& name, const std::string& after, int by,
                const std::function<bool(pid_t)>& signals) {
  std::string dir = freshdir(name), fifo = dir + "/p.png", copy = dir + "/copy.png";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  runsetup setup;
  setup.during = [&](pid_t pid) {
    if (!signals(pid)) {
      kill(pid, SIGKILL);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::ofstream(copy) << drain(fifo);
  };
  runresult r = runjuliaplot(rabbit, saverun(fifo, after), setup);
  EXPECT_EQ(r.status, 128 + by) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(readpng(copy).ok) << "no whole picture came through the pipe";
  std::filesystem::remove_all(dir);
}

TEST(save, TwoSignalsCloseTogetherEndByTheFirstPictureSaved) {
  // 20 ms or more apart, a second of the clock begun between them, while the save
  // waits for a reader of the named pipe: the second is not the one a
  // second later that cuts a stuck save short, and the first is the one
  // the program ends by
  savetopipe("two", "1000000000000", SIGTERM, [](pid_t pid) {
    if (!waituntil([&] { return drawing(pid); })) return false;
    // 10 ms before the next second of the monotonic clock, which all
    // processes share: slept to within a few, then spun
    auto now = [] {
      timespec t;
      clock_gettime(CLOCK_MONOTONIC, &t);
      return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
    };
    int64_t at = (now() / 1000000000 + 1) * 1000000000 - 10000000;
    if (at - now() < 50000000) at += 1000000000;
    std::this_thread::sleep_for(std::chrono::nanoseconds(at - now() - 5000000));
    while (now() < at) {
    }
    kill(pid, SIGTERM);
    while (now() < at + 20000000) {
    }
    // two signals pending at once are taken lowest number first, whichever
    // came first: the second is sent once the first has been taken
    if (!waituntil([&] { return !insignalset(pid, "ShdPnd:", SIGTERM); })) return false;
    kill(pid, SIGINT);
    return true;
  });
}

TEST(save, SignalDuringTheSaveDoesNotFailIt) {
  // the save waits in open for a reader of the named pipe; a signal then
  // must not fail the open with EINTR
  savetopipe("fifo", "0", SIGINT, [](pid_t pid) {
    if (!waituntil([&] { return drawing(pid) && blockedin(pid, SYS_openat); })) return false;
    kill(pid, SIGINT);
    return true;
  });
}

}  // namespace
