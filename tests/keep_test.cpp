// A run from the desktop menu with no JULIAPLOT_SAVE keeps its picture in
// the user's pictures folder, under a new name each time.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "run.h"

namespace {

namespace fs = std::filesystem;

// HOME points at a scratch folder, so the pictures land there and not in the real user's folder.
// The map names no JULIAPLOT_SAVE; a test that wants one adds it to its own copy.
std::map<std::string, std::string> menurun(const std::string& home) {
  return {{"JULIAPLOT_DEVICE", "image"},
          {"JULIAPLOT_KEY_AFTER", "1000"},
          {"JULIAPLOT_TIME", "0"},
          {"JULIAPLOT_MODE", "64x48"},
          {"HOME", home}};
}

// The --menu argument is the one thing that tells this run from the plain one in
// RunNotFromTheMenuKeepsNothing, which gets the same input and environment.
runresult menu(const std::map<std::string, std::string>& env) {
  runsetup setup;
  setup.args = {"--menu"};
  return runjuliaplot("0.123 -0.745 -2 2 -2 2\n", env, setup);
}

TEST(keep, MenuRunKeepsItsPictureUnderANewNameInPictures) {
  std::string home = temppath("keephome");
  // Cleared first as well as last: a failed ASSERT returns before the removal at the end, and
  // pictures left behind would shift the numbers expected below.
  fs::remove_all(home);
  fs::create_directories(home);
  for (const char* name : {"juliaplot-c0.123-0.745i.png", "juliaplot-c0.123-0.745i-2.png",
                           "juliaplot-c0.123-0.745i-3.png"}) {
    // Each round runs with the earlier pictures still in the folder, which is what moves the name
    // on from no number to -2 and then -3.
    runresult r = menu(menurun(home));
    ASSERT_EQ(r.status, 0) << r.err;
    std::string path = home + "/Pictures/" + name;
    ASSERT_TRUE(fs::exists(path)) << name;
    EXPECT_EQ(readpng(path).width, 64);
    // A match looked for from position 0 backwards can only be at the start, so 0 means the
    // description begins with this text.
    EXPECT_EQ(readtext(path)["Description"].rfind("c = 0.123 - 0.745i; x -2 .. 2; y -2 .. 2; ", 0),
              0u);
  }
  // nothing else left there: no temporary file
  EXPECT_EQ(std::distance(fs::directory_iterator(home + "/Pictures"), fs::directory_iterator()), 3);
  fs::remove_all(home);
}

TEST(keep, FolderIsTheOneUserDirsNamesAndASaveNamedGoesWhereItSays) {
  std::string home = temppath("keepdirs");
  fs::remove_all(home);
  fs::create_directories(home + "/cfg");
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // the run starts. $HOME is written as it stands, for the program to expand.
  std::ofstream(home + "/cfg/user-dirs.dirs")
      << "XDG_PICTURES_DIR=\"$HOME/My Pictures/juliaplot\"\n";
  auto env = menurun(home);
  env["XDG_CONFIG_HOME"] = home + "/cfg";
  runresult r = menu(env);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(home + "/My Pictures/juliaplot/juliaplot-c0.123-0.745i.png"));
  env["JULIAPLOT_SAVE"] = home + "/named.png";
  r = menu(env);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(home + "/named.png"));
  // The first run's picture is still there, so a second one kept in the folder would have taken
  // the name -2.
  EXPECT_FALSE(fs::exists(home + "/My Pictures/juliaplot/juliaplot-c0.123-0.745i-2.png"));
  fs::remove_all(home);
}

TEST(keep, RunNotFromTheMenuKeepsNothing) {
  std::string home = temppath("keepnot");
  fs::remove_all(home);
  fs::create_directories(home);
  runresult r = runjuliaplot("0.123 -0.745 -2 2 -2 2\n", menurun(home));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::exists(home + "/Pictures"));
  fs::remove_all(home);
}

}  // namespace
