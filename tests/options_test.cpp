// The command line (--help, --version, anything else) and the settings,
// which are checked before the dialogue by one rule for all of them.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdio>
#include <string>

#include "run.h"

namespace {

const char rabbit[] = "0.123 -0.745 -2 2 -2 2\n";

runresult runwith(const std::vector<std::string>& args, output out = output::captured) {
  runsetup setup;
  setup.out = out;
  setup.args = args;
  return runjuliaplot(rabbit, {}, setup);
}

TEST(options, HelpAndVersionAnswerAndOtherArgumentsAreRefused) {
  const std::string refused = " is not an option (try juliaplot --help)\n";
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out, err;  // out: what it begins with
  } rows[] = {
      {{"--help"}, 0, "Usage: juliaplot [--help | --version | --menu] [--map]\n", ""},
      {{"--version"}, 0, "juliaplot " PACKAGE_VERSION "\n", ""},
      {{"--menu", "--version"}, 0, "juliaplot " PACKAGE_VERSION "\n", ""},
      {{"--bogus"}, 1, "", "juliaplot: command line: \"--bogus\"" + refused},
      {{"-h"}, 1, "", "juliaplot: command line: \"-h\"" + refused},
      {{"--help", "--bogus"}, 0, "Usage: ", ""},
      {{"--bogus", "--help"}, 1, "", "juliaplot: command line: \"--bogus\"" + refused},
      {{"--map", "--bogus"}, 1, "", "juliaplot: command line: \"--bogus\"" + refused},
      // one line, whatever the argument holds
      {{"a\nb\x1b[2J"}, 1, "", "juliaplot: command line: \"a?b?[2J\"" + refused},
      {{std::string(50, 'x')},
       1,
       "",
       "juliaplot: command line: \"" + std::string(40, 'x') + "...\"" + refused},
      {{""}, 1, "", "juliaplot: command line: \"\"" + refused},
  };
  for (const auto& row : rows) {
    runresult r = runwith(row.args);
    std::string what = row.args[0];
    EXPECT_EQ(r.status, row.status) << what;
    EXPECT_EQ(r.out.substr(0, row.out.size()), row.out) << what;
    if (row.out.empty()) {
      EXPECT_EQ(r.out, "") << what;
    }
    EXPECT_EQ(r.err, row.err) << what;
  }
  // the same version as the picture's Software, and a whole, stated text
  runresult help = runwith({"--help"});
  EXPECT_NE(help.out.find("Imagin\xC3\xA4rteil von c"), std::string::npos)
      << "in the locale's UTF-8";
  EXPECT_NE(help.out.find("man juliaplot"), std::string::npos);
  EXPECT_EQ(runwith({"--version"}).out, "juliaplot 1.0\n");
}

// Every setting a line of its own, its text and the text's further lines
// in one column, as the options' and the devices' are.
TEST(options, HelpListsTheSettingsInOneColumn) {
  std::string out = runwith({"--help"}).out;
  size_t begin = out.find("\nSettings, in the environment");
  ASSERT_NE(begin, std::string::npos);
  begin = out.find('\n', begin + 1) + 1;
  std::string list = out.substr(begin, out.find("\n\n", begin) - begin + 1);
  size_t column = 0, names = 0;
  for (size_t at = 0, end; (end = list.find('\n', at)) != std::string::npos; at = end + 1) {
    std::string line = list.substr(at, end - at);
    EXPECT_LE(line.size(), 80u) << line;
    bool named = line.rfind("  JULIAPLOT_", 0) == 0;
    names += named;
    size_t text = line.find_first_not_of(' ', named ? line.find(' ', 2) : 0);
    ASSERT_NE(text, std::string::npos) << line;
    if (!column) column = text;
    EXPECT_EQ(text, column) << line;
    EXPECT_TRUE(named || at > 0) << "the list begins with a name";
  }
  EXPECT_GE(names, 6u);
}

TEST(options, UnwritableHelpIsReported) {
  runresult r = runwith({"--help"}, output::brokenpipeignored);
  EXPECT_EQ(r.status, 5);
  EXPECT_EQ(r.err, "juliaplot: standard output: Broken pipe\n");
}

// Runs juliaplot with input from a file and tells how much of it was read.
runresult runonfile(const std::map<std::string, std::string>& env, off_t& read) {
  std::string path = temppath("input");
  FILE* f = std::fopen(path.c_str(), "w");
  std::fputs(rabbit, f);
  std::fclose(f);
  int fd = open(path.c_str(), O_RDONLY);
  runsetup setup;
  setup.child = [fd] { dup2(fd, 0); };  // the offset is shared with this process
  runresult r = runjuliaplot("", env, setup);
  read = lseek(fd, 0, SEEK_CUR);
  close(fd);
  unlink(path.c_str());
  return r;
}

// A malformed setting, and one that plainly cannot work (a picture that
// cannot be saved, a device whose needs are missing), ends the run before
// the banner, with nothing read.
TEST(settings, SettingThatCannotWorkIsToldBeforeTheBannerInputUnread) {
  const std::string time = "juliaplot: JULIAPLOT_TIME: \"noon\" is not a whole number of seconds\n";
  const std::string mode =
      "juliaplot: graphics: JULIAPLOT_MODE: \"1x1\" is not WIDTHxHEIGHT, each from 2 to 16384\n";
  const std::string key =
      "juliaplot: graphics: JULIAPLOT_KEY_AFTER: \"soon\" is neither a number of passes nor "
      "seconds such as 2.5s\n";
  const std::string device =
      "juliaplot: graphics: JULIAPLOT_DEVICE: \"bogus\" is not one of auto, window, terminal, "
      "image\n";
  const std::string method =
      "juliaplot: graphics: JULIAPLOT_METHOD: \"tree\" is not one of walk, complete\n";
  const std::string nofolder = "juliaplot: /nonexistent/x.png: No such file or directory\n";
  const std::string window =
      "juliaplot: graphics: window device: no display (neither DISPLAY nor WAYLAND_DISPLAY is "
      "set)\n";
  const struct {
    std::map<std::string, std::string> env;
    int status;
    std::string err;
  } rows[] = {
      {{{"JULIAPLOT_TIME", "noon"}}, 1, time},
      {{{"JULIAPLOT_MODE", "1x1"}}, 2, mode},
      {{{"JULIAPLOT_KEY_AFTER", "soon"}}, 2, key},
      {{{"JULIAPLOT_DEVICE", "bogus"}}, 2, device},
      {{{"JULIAPLOT_METHOD", "tree"}}, 2, method},
      // each is told, a line each; the status is the first's
      {{{"JULIAPLOT_DEVICE", "bogus"}, {"JULIAPLOT_MODE", "1x1"}}, 2, mode + device},
      {{{"JULIAPLOT_DEVICE", "bogus"},
        {"JULIAPLOT_KEY_AFTER", "soon"},
        {"JULIAPLOT_MODE", "1x1"},
        {"JULIAPLOT_TIME", "noon"}},
       1,
       time + mode + key + device},
      // a save whose folder cannot take the picture, or that is no file
      {{{"JULIAPLOT_SAVE", "/nonexistent/x.png"}}, 4, nofolder},
      {{{"JULIAPLOT_SAVE", "/"}}, 4, "juliaplot: /: Is a directory\n"},
      {{{"JULIAPLOT_SAVE", "/dev/null/x.png"}}, 4, "juliaplot: /dev/null/x.png: Not a directory\n"},
      // the run is a session of its own, with no display named
      {{{"JULIAPLOT_DEVICE", "window"}}, 2, window},
      {{{"JULIAPLOT_DEVICE", "terminal"}},
       2,
       "juliaplot: graphics: terminal device: no controlling terminal\n"},
      {{{"JULIAPLOT_DEVICE", "window"}, {"JULIAPLOT_SAVE", "/nonexistent/x.png"}},
       2,
       window + nofolder},
      {{{"JULIAPLOT_DEVICE", "bogus"}, {"JULIAPLOT_SAVE", "/nonexistent/x.png"}},
       2,
       device + nofolder},
      {{{"JULIAPLOT_TIME", "noon"}, {"JULIAPLOT_SAVE", "/nonexistent/x.png"}}, 1, time + nofolder},
  };
  for (const auto& row : rows) {
    off_t read = -1;
    runresult r = runonfile(row.env, read);
    EXPECT_EQ(r.status, row.status) << row.err;
    EXPECT_EQ(r.out, "") << "no banner before the error: " << row.err;
    EXPECT_EQ(r.err, row.err);
    EXPECT_EQ(read, 0) << "the dialogue read input: " << row.err;
  }
}

// The image device without a picture to save draws, keeps nothing and
// ends well: a line before the banner says so, and the run goes on.
TEST(settings, ImageDeviceThatSavesNothingSaysSoBeforeTheBanner) {
  std::string save = temppath("kept.png");
  const std::string banner = "Inverse Mandelbrot-Iteration\n";
  const std::string note =
      "juliaplot: image device: JULIAPLOT_SAVE names no file, so nothing will be kept\n";
  const struct {
    std::map<std::string, std::string> env;
    std::string before;  // what comes before the banner
  } rows[] = {
      {{{"JULIAPLOT_DEVICE", "image"}}, note},
      {{{"JULIAPLOT_DEVICE", "image"}, {"JULIAPLOT_SAVE", save}}, ""},
      {{{"JULIAPLOT_SAVE", save}}, ""},  // auto takes the image device for the save
  };
  for (const auto& row : rows) {
    std::map<std::string, std::string> env = row.env;
    env["JULIAPLOT_KEY_AFTER"] = "10";
    runsetup setup;
    setup.child = [] { dup2(1, 2); };  // one stream, in the order written
    runresult r = runjuliaplot(rabbit, env, setup);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.substr(0, row.before.size() + banner.size()), row.before + banner);
    EXPECT_NE(r.out.find("y-Obergrenze: "), std::string::npos) << "the dialogue did not go on";
    unlink(save.c_str());
  }
}

// Unset and empty are the same; a value is taken exactly as written, with
// no space trimmed and no case folded; numbers are decimal digits.
TEST(settings, OneRuleForEverySetting) {
  std::string save = temppath("rule.png");
  const struct {
    const char* name;
    std::string value;
    int status;        // 0: taken
    bool told = true;  // a refusal is told before the banner
  } rows[] = {
      {"JULIAPLOT_DEVICE", "", 0},  // auto: the image device, for the save
      {"JULIAPLOT_DEVICE", "image", 0},
      {"JULIAPLOT_DEVICE", " image", 2},
      {"JULIAPLOT_DEVICE", "image ", 2},
      {"JULIAPLOT_DEVICE", "Image", 2},
      {"JULIAPLOT_MODE", "", 0},
      {"JULIAPLOT_MODE", "64x48", 0},
      {"JULIAPLOT_MODE", "064x048", 0},
      {"JULIAPLOT_MODE", " 64x48", 2},
      {"JULIAPLOT_MODE", "64x48 ", 2},
      {"JULIAPLOT_MODE", "64X48", 2},
      {"JULIAPLOT_MODE", "+64x48", 2},
      {"JULIAPLOT_MODE", "0x40x48", 2},
      {"JULIAPLOT_KEY_AFTER", "", 2, false},  // unset: nothing could end the drawing
      {"JULIAPLOT_KEY_AFTER", "10", 0},
      {"JULIAPLOT_KEY_AFTER", "0.01s", 0},
      {"JULIAPLOT_KEY_AFTER", ".01s", 0},
      {"JULIAPLOT_KEY_AFTER", " 10", 2},
      {"JULIAPLOT_KEY_AFTER", "10 ", 2},
      {"JULIAPLOT_KEY_AFTER", "+10", 2},
      {"JULIAPLOT_KEY_AFTER", "0x10", 2},
      {"JULIAPLOT_KEY_AFTER", "0x10s", 2},
      {"JULIAPLOT_KEY_AFTER", "1e-2s", 2},
      {"JULIAPLOT_KEY_AFTER", "0,01s", 2},
      {"JULIAPLOT_KEY_AFTER", "0.01S", 2},
      {"JULIAPLOT_TIME", "", 0},
      {"JULIAPLOT_TIME", "5", 0},
      {"JULIAPLOT_TIME", "-5", 0},
      {"JULIAPLOT_TIME", " 5", 1},
      {"JULIAPLOT_TIME", "5 ", 1},
      {"JULIAPLOT_TIME", "+5", 1},
      {"JULIAPLOT_TIME", "0x10", 1},
      {"JULIAPLOT_TIME", "1e3", 1},
      {"JULIAPLOT_TIME", "-", 1},
      {"JULIAPLOT_METHOD", "", 0},
      {"JULIAPLOT_METHOD", "walk", 0},
      {"JULIAPLOT_METHOD", "complete", 0},
      {"JULIAPLOT_METHOD", " walk", 2},
      {"JULIAPLOT_METHOD", "Complete", 2},
      {"JULIAPLOT_SAVE", "", 0},  // no picture
      {"JULIAPLOT_SAVE", save + " ", 0},
  };
  for (const auto& row : rows) {
    std::map<std::string, std::string> env = {{"JULIAPLOT_DEVICE", "image"},
                                              {"JULIAPLOT_MODE", "64x48"},
                                              {"JULIAPLOT_KEY_AFTER", "10"},
                                              {"JULIAPLOT_TIME", "0"},
                                              {"JULIAPLOT_SAVE", save}};
    env[row.name] = row.value;
    std::string what = std::string(row.name) + "=\"" + row.value + "\"";
    runresult r = runjuliaplot(rabbit, env);
    EXPECT_EQ(r.status, row.status) << what << ": " << r.err;
    if (row.status != 0 && row.told) {
      EXPECT_EQ(r.out, "") << what;
      std::string named =
          std::string(row.status == 2 ? "graphics: " : "") + row.name + ": \"" + row.value + "\"";
      EXPECT_EQ(r.err.rfind("juliaplot: " + named, 0), 0u) << what << ": " << r.err;
    }
    if (std::string(row.name) == "JULIAPLOT_SAVE") {
      EXPECT_EQ(access(env[row.name].c_str(), F_OK) == 0, !row.value.empty()) << what;
    }
    unlink((save + " ").c_str());
    unlink(save.c_str());
  }
}

}  // namespace
