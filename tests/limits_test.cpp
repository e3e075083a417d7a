// Limits of the machine: a run that cannot have the threads it needs says
// so in one line, and never ends by an exception that nothing caught.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "run.h"

namespace {

// A user of the run's own: a limit on processes counts those of the user
// that runs them, and root has none. No other process has this id.
uid_t throwaway() {
  return static_cast<uid_t>(60000 + getpid() % 5000);
}

TEST(limits, FewProcessesDrawThePictureOrSaySoInOneLine) {
  // the processes and threads a user may have (ulimit -u), from the
  // program alone to a few more than the walk uses: each run draws its
  // picture, or ends in one line with graphics not started
  std::string dir = temppath("limits");
  std::filesystem::remove_all(dir);
  std::filesystem::create_directory(dir);
  chmod(dir.c_str(), 0777);  // the throwaway user writes the picture here
  // a copy of the program that user can reach: the tree may be in a folder
  // only its owner may enter (root's home)
  std::string program = dir + "/juliaplot";
  std::filesystem::copy_file(juliaplotprogram(), program);
  chmod(program.c_str(), 0755);
  uid_t user = throwaway();
  // the walk, and the tree walk, whose crew has fewer threads where no
  // more can be made, down to the calling one
  for (const char* method : {"walk", "complete"})
    for (rlim_t processes : {1, 2, 3, 4, 6, 8}) {
      std::string path = dir + "/" + method + std::to_string(processes) + ".png";
      runsetup setup;
      setup.program = program;
      setup.child = [processes, user] {
        // the user first: the limit is looked at when a thread is made
        if (geteuid() == 0 && (setgid(user) != 0 || setuid(user) != 0)) _exit(126);
        rlimit limit{processes, processes};
        if (setrlimit(RLIMIT_NPROC, &limit) != 0) _exit(126);
      };
      std::map<std::string, std::string> env = {{"JULIAPLOT_DEVICE", "image"},
                                                {"JULIAPLOT_SAVE", path},
                                                {"JULIAPLOT_KEY_AFTER", "100000"},
                                                {"JULIAPLOT_MODE", "64x48"},
                                                {"JULIAPLOT_METHOD", method}};
      // the leak check at the end needs a thread of its own
      if (const char* asan = std::getenv("ASAN_OPTIONS"))
        env["ASAN_OPTIONS"] = std::string(asan) + ":detect_leaks=0";
      runresult r = runjuliaplot("0.123 -0.745 -2 2 -2 2\n", env, setup);
      std::string label =
          std::string(method) + ", ulimit -u " + std::to_string(processes) + ": " + r.err;
      if (r.status == 0) {
        EXPECT_EQ(r.err, "") << label;
        EXPECT_TRUE(readpng(path).ok) << label;
      } else {
        EXPECT_EQ(r.status, 2) << label;
        EXPECT_EQ(r.err.rfind("juliaplot: ", 0), 0u) << label;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << label;
      }
    }
  std::filesystem::remove_all(dir);
}

}  // namespace
