// Runs the real juliaplot binary the way a user's script does, and reads
// back what it saved.
#pragma once

#include <sys/types.h>
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

// --- running juliaplot -----------------------------------------------------

struct runresult {
  std::string out, err;
  int status = -1;  // exit status, or 128 + signal
};

// Runs juliaplot in a session of its own (so no controlling terminal) with
// input on a pipe as standard input, the settings in env added to a
// minimal environment, and standard output and error captured.
// output: what standard output is.
enum class output { captured, closed, brokenpipe, brokenpipeignored };
runresult runjuliaplot(const std::string& input, const std::map<std::string, std::string>& env,
                       output out = output::captured);

// The same, with more said about the run.
struct runsetup {
  output out = output::captured;
  std::function<void()> child;  // in the child just before juliaplot starts: limits, a user
  // on a thread of its own while juliaplot runs, given its process id; the
  // run is over once juliaplot has ended and this has returned
  std::function<void(pid_t)> during;
  std::vector<std::string> args;  // its command line, after its name
  std::string program;            // the juliaplot to run; empty: the one under test
};
runresult runjuliaplot(const std::string& input, const std::map<std::string, std::string>& env,
                       const runsetup& setup);

// Replaces this process with juliaplot, with the settings in env added to
// a minimal environment (and the sanitizers' options passed on, unless env
// gives them).
[[noreturn]] void execjuliaplot(const std::map<std::string, std::string>& env,
                                const std::vector<std::string>& args = {},
                                const std::string& program = "");

// The juliaplot under test: JULIAPLOT_TEST_PROGRAM when set, else the one
// built beside the tests.
std::string juliaplotprogram();

// --- reading a picture back ------------------------------------------------

// A PNG, read back as the program's colour indices: 0 black, 1 blue, 255
// any other colour.
struct picture {
  int width = 0, height = 0;
  std::vector<uint8_t> index;  // row by row
  bool ok = false;             // the file was a whole PNG
  int at(int x, int y) const { return index[static_cast<size_t>(y) * width + x]; }
  // how many pixels are blue
  long lit() const { return static_cast<long>(std::count(index.begin(), index.end(), 1)); }
};
picture readpng(const std::string& path);

// The text chunks of a PNG, keyword to text, read by libpng (which checks
// every chunk's CRC); empty when the file is not a whole PNG.
std::map<std::string, std::string> readtext(const std::string& path);

// --- files -----------------------------------------------------------------

// A whole file's bytes.
std::string readbytes(const std::string& path);

// A fresh path for a picture in the test's temporary folder.
std::string temppath(const std::string& name);
