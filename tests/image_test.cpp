// The whole program on the image device, run as a script would run it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <csignal>
#include <iterator>
#include <sstream>

#include "run.h"

namespace {

const std::string banner =
    "Inverse Mandelbrot-Iteration\n"
    "zur Bestimmung der Julia-Mengen\n\n"
    "komplexe Ebene:\n"
    "z -> sqrt(z + c)\n\n";
const std::string prompts[] = {"Realteil von c: ", "Imagin\xC3\xA4rteil von c: ",
                               "x-Untergrenze: ",  "x-Obergrenze: ",
                               "y-Untergrenze: ",  "y-Obergrenze: "};
const std::string dialogue =
    banner + prompts[0] + prompts[1] + prompts[2] + prompts[3] + prompts[4] + prompts[5];

std::map<std::string, std::string> imagerun(const std::string& save, const std::string& after) {
  return {{"JULIAPLOT_DEVICE", "image"},
          {"JULIAPLOT_SAVE", save},
          {"JULIAPLOT_KEY_AFTER", after},
          {"JULIAPLOT_TIME", "0"}};
}

// --- the picture -----------------------------------------------------------

TEST(image, DialogueAndPictureOfTheRealSegment) {
  // c = 2: the Julia set is the real segment from -2 to 2, the middle row
  std::string path = temppath("segment.png");
  runresult r = runjuliaplot("2 0 -2 2 -2 2\n", imagerun(path, "200000"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, dialogue);
  EXPECT_EQ(r.err, "");
  picture p = readpng(path);
  ASSERT_TRUE(p.ok);
  ASSERT_EQ(p.width, 640);
  ASSERT_EQ(p.height, 480);
  int lit = 0, offrow = 0, onborder = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      if (p.at(x, y) == 0) continue;
      ++lit;
      offrow += y != 239;
      onborder += x == 0 || x == 639;
    }
  EXPECT_EQ(offrow, 0);
  EXPECT_EQ(onborder, 0);
  EXPECT_GT(lit, 600) << "the segment is drawn nearly whole";
  unlink(path.c_str());
}

TEST(image, SameRunsGiveTheSamePictureBitForBit) {
  // The rabbit for one seed and pass count; its pixel count and checksum
  // are the same with every compiler and machine, since every value is
  // rounded to double where it is computed.
  std::string a = temppath("rabbit-a.png"), b = temppath("rabbit-b.png");
  auto env = imagerun(a, "300000");
  env["JULIAPLOT_MODE"] = "320x200";
  runresult ra = runjuliaplot("0.123 -0.745 -1.5 1.5 -1.2 1.2\n", env);
  env["JULIAPLOT_SAVE"] = b;
  runresult rb = runjuliaplot("0.123 -0.745 -1.5 1.5 -1.2 1.2\n", env);
  ASSERT_EQ(ra.status, 0) << ra.err;
  ASSERT_EQ(rb.status, 0) << rb.err;
  picture pa = readpng(a), pb = readpng(b);
  ASSERT_TRUE(pa.ok && pb.ok);
  EXPECT_EQ(pa.index, pb.index);
  EXPECT_EQ(readbytes(a), readbytes(b)) << "the text chunks too";
  EXPECT_EQ(pa.width, 320);
  EXPECT_EQ(pa.height, 200);
  uint64_t hash = 14695981039346656037ull;
  for (uint8_t v : pa.index) hash = (hash ^ v) * 1099511628211ull;
  EXPECT_EQ(pa.lit(), 2693);
  EXPECT_EQ(hash, 6224829019011451750ull);
  unlink(a.c_str());
  unlink(b.c_str());
}

TEST(image, SavedPictureSaysHowItWasMade) {
  // numbers in their shortest spelling, the window in the order typed, the
  // seed and the creation time from JULIAPLOT_TIME, the passes and pixels
  const struct {
    const char* input;
    const char* time;
    const char* after;
    int status;
    const char* description;
    const char* created;
  } rows[] = {
      // the rabbit, as the README shows it
      {"0.123 -0.745 -2 2 -2 2\n", "5", "1000000", 0,
       "c = 0.123 - 0.745i; x -2 .. 2; y -2 .. 2; 640x480; seed 5; 1,000,000 passes; 4,695 "
       "pixels",
       "Thu, 01 Jan 1970 00:00:05 +0000"},
      // a sign, exponents and bounds in reverse; one pass, a leap day
      {"+1.0 0 2 -2 1.5e0 -.15e1\n", "951782400", "1", 0,
       "c = 1 + 0i; x 2 .. -2; y 1.5 .. -1.5; 640x480; seed 24; 1 pass; 1 pixel",
       "Tue, 29 Feb 2000 00:00:00 +0000"},
      // the shortest spelling that reads back, minus zero; before 1970
      {"0.30000000000000004 -0 -1e-3 0.0010 1e21 -1E+300\n", "-1", "0", 0,
       "c = 0.30000000000000004 - 0i; x -0.001 .. 0.001; y 1e+21 .. -1e+300; 640x480; "
       "seed 36; 0 passes; 0 pixels",
       "Wed, 31 Dec 1969 23:59:59 +0000"},
      // ended by a modulus that underflowed; the last second of 32-bit time
      {"1e-200 0 -2 2 -2 2\n", "2147483647", "1000", 3,
       "c = 1e-200 + 0i; x -2 .. 2; y -2 .. 2; 640x480; seed 21; 1 pass; 0 pixels",
       "Tue, 19 Jan 2038 03:14:07 +0000"},
      // long after 2038
      {"2 0 -2 2 -2 2\n", "4102444800", "10", 0,
       "c = 2 + 0i; x -2 .. 2; y -2 .. 2; 640x480; seed 18; 10 passes; 10 pixels",
       "Fri, 01 Jan 2100 00:00:00 +0000"},
  };
  for (const auto& row : rows) {
    std::string path = temppath("told.png");
    auto env = imagerun(path, row.after);
    env["JULIAPLOT_TIME"] = row.time;
    runresult r = runjuliaplot(row.input, env);
    EXPECT_EQ(r.status, row.status) << row.input << r.err;
    std::map<std::string, std::string> want = {{"Software", "juliaplot " PACKAGE_VERSION},
                                               {"Description", row.description},
                                               {"Creation Time", row.created}};
    EXPECT_EQ(readtext(path), want) << row.input;
    unlink(path.c_str());
  }
}

TEST(image, DescriptionTypedBackDrawsTheSameFile) {
  // typed with more digits than the doubles hold; the Description's
  // numbers, typed in again, give the same picture and the same file
  std::string a = temppath("first.png"), b = temppath("again.png");
  auto env = imagerun(a, "200000");
  env["JULIAPLOT_MODE"] = "160x120";
  runresult ra = runjuliaplot(
      "0.333333333333333314829616256247 -0.74500000000000000001 1.6 -1.6 -1.2 1.2\n", env);
  ASSERT_EQ(ra.status, 0) << ra.err;
  std::istringstream words(readtext(a)["Description"]);
  std::vector<std::string> w{std::istream_iterator<std::string>(words), {}};
  ASSERT_GE(w.size(), 13u);
  EXPECT_EQ(w[2], "0.3333333333333333");
  EXPECT_EQ(w[4], "0.745i;");
  // c = A - Bi; x C .. D; y E .. F;
  std::string again = w[2] + " " + (w[3] == "-" ? "-" : "") + w[4].substr(0, w[4].size() - 2) +
                      " " + w[6] + " " + w[8].substr(0, w[8].size() - 1) + " " + w[10] + " " +
                      w[12].substr(0, w[12].size() - 1) + "\n";
  env["JULIAPLOT_SAVE"] = b;
  runresult rb = runjuliaplot(again, env);
  ASSERT_EQ(rb.status, 0) << again << rb.err;
  EXPECT_GT(readpng(a).lit(), 1000);
  EXPECT_EQ(readbytes(a), readbytes(b)) << again;
  unlink(a.c_str());
  unlink(b.c_str());
}

TEST(image, KeyWaitingBeforeTheFirstPassPlotsNothing) {
  std::string path = temppath("none.png");
  runresult r = runjuliaplot("0.123 -0.745 -2 2 -2 2\n", imagerun(path, "0"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, dialogue);
  picture p = readpng(path);
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.lit(), 0);
  unlink(path.c_str());
}

TEST(image, DegenerateModulusWritesTheDiagnosticAndEnds) {
  std::string path = temppath("degenerate.png");
  runresult r = runjuliaplot("1e-200 0 -2 2 -2 2\n", imagerun(path, "1000"));
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, dialogue + "x: 0.0000; y: 0.0000\nr: 0.0000; r2: 0.0000\n");
  EXPECT_EQ(r.err, "");
  unlink(path.c_str());
}

TEST(image, CZeroKeepsPlottingTheOrigin) {
  std::string path = temppath("origin.png");
  runresult r = runjuliaplot("0 0 -2 2 -2 2\n", imagerun(path, "5000"));
  EXPECT_EQ(r.status, 0) << r.err;
  picture p = readpng(path);
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.lit(), 1);
  EXPECT_EQ(p.at(319, 239), 1);
  unlink(path.c_str());
}

// --- the dialogue's input --------------------------------------------------

// The error line begins a line of its own: the prompt's line, which no
// echo of a typed line end has ended here, is ended first.
TEST(image, BadInputEndsBeforeGraphicsWithOneLineAndStatus1) {
  const std::string point = "the decimal separator is a point)\n";
  const struct {
    const char* input;
    int prompts;  // prompts shown before the error
    std::string error;
  } rows[] = {
      {"", 1, "juliaplot: Realteil von c: the input ended before a number\n"},
      {"abc\n", 1, "juliaplot: Realteil von c: \"abc\" is not a number\n"},
      // a decimal comma ends the number before it, and the next prompt
      // reads the rest: the line says so
      {"0,5 1 -2 2 -2 2\n", 2,
       "juliaplot: Imagin\xC3\xA4rteil von c: \",5\" is not a number (Realteil von c was read as "
       "0; " +
           point},
      {"0 0 -2,5e0 2 -2 2\n", 4,
       "juliaplot: x-Obergrenze: \",5e0\" is not a number (x-Untergrenze was read as -2; " + point},
      {",5 0 -2 2 -2 2\n", 1, "juliaplot: Realteil von c: \",5\" is not a number (" + point},
      {"0 ,5 -2 2 -2 2\n", 2,
       "juliaplot: Imagin\xC3\xA4rteil von c: \",5\" is not a number (" + point},
      {"0 0 -2 2.5x -2 2\n", 5,
       "juliaplot: y-Untergrenze: \"x\" is not a number (x-Obergrenze was read as 2.5 just before "
       "it)\n"},
      {"0 0 -2 2 -2 abc,5\n", 6, "juliaplot: y-Obergrenze: \"abc,5\" is not a number\n"},
      {"0 0 -2 2 -2\n", 6, "juliaplot: y-Obergrenze: the input ended before a number\n"},
      {"inf 0 -2 2 -2 2\n", 1, "juliaplot: Realteil von c: \"inf\" is not a finite number\n"},
      {"0 1e999 -2 2 -2 2\n", 2,
       "juliaplot: Imagin\xC3\xA4rteil von c: \"1e999\" is not a finite number\n"},
      {"0 0 nan 2 -2 2\n", 3, "juliaplot: x-Untergrenze: \"nan\" is not a finite number\n"},
      {"0 0 1.5 1.5 -2 2\n", 4,
       "juliaplot: x-Obergrenze: \"1.5\" equals the lower bound 1.5: the window has no "
       "extent\n"},
      {"0 0 -2 2 3 3e0\n", 6,
       "juliaplot: y-Obergrenze: \"3e0\" equals the lower bound 3: the window has no extent\n"},
      {"0 0 -1e308 1e308 -2 2\n", 4,
       "juliaplot: x-Obergrenze: \"1e308\" is too far from the lower bound -1e+308: the window's "
       "extent is not finite\n"},
      {"0 0 -2 2 1.7e308 -1.7e308\n", 6,
       "juliaplot: y-Obergrenze: \"-1.7e308\" is too far from the lower bound 1.7e+308: the "
       "window's extent is not finite\n"},
  };
  for (const auto& row : rows) {
    std::string path = temppath("bad.png");
    runresult r = runjuliaplot(row.input, imagerun(path, "10"));
    std::string shown = banner;
    for (int i = 0; i < row.prompts; ++i) shown += prompts[i];
    shown += "\n";
    EXPECT_EQ(r.status, 1) << row.input;
    EXPECT_EQ(r.out, shown) << row.input;
    EXPECT_EQ(r.err, row.error) << row.input;
    EXPECT_NE(access(path.c_str(), F_OK), 0) << "no graphics started for " << row.input;
  }
}

TEST(image, UnreadableStandardInputSaysWhy) {
  runsetup setup;
  setup.child = [] {
    int fd = open("/", O_RDONLY | O_DIRECTORY);
    if (fd < 0 || dup2(fd, 0) < 0) _exit(126);
  };
  runresult r = runjuliaplot("", imagerun(temppath("dir.png"), "10"), setup);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, banner + prompts[0] + "\n");
  EXPECT_EQ(r.err, "juliaplot: standard input: Is a directory\n");
}

TEST(image, NumbersFollowTheDecimalReadingRules) {
  // white space and line ends between numbers, signs, exponents, a number
  // ended by a letter that the next read then rejects
  const struct {
    const char* input;
    int status;
  } rows[] = {
      {"  +2\n\n\t0 -2.0e0\n2. -.2e1 2E+0\n", 0},
      {"2 0 -2 2 -2 2x\n", 0},
      {"2 0 -2 2 -2 2\n7 trailing words\n", 0},
      {"2 0 -2 2 -2 1e\n", 0},
      {"2 0 -2 2 -2x 2\n", 1},
  };
  for (const auto& row : rows) {
    std::string path = temppath("rules.png");
    runresult r = runjuliaplot(row.input, imagerun(path, "10"));
    EXPECT_EQ(r.status, row.status) << row.input << r.err;
    unlink(path.c_str());
  }
}

// --- what cannot be done ---------------------------------------------------

// (a malformed setting, a save that cannot be made and a device whose
// needs are plainly missing are told before the dialogue:
// options_test.cpp)
TEST(image, GraphicsThatCannotStartSayWhyWithStatus2) {
  const struct {
    std::map<std::string, std::string> env;
    const char* reason;
  } rows[] = {
      {{{"JULIAPLOT_DEVICE", "image"}, {"JULIAPLOT_SAVE", "/dev/null"}}, "no keyboard"},
      {{{"JULIAPLOT_KEY_AFTER", "1"}}, "no device"},
  };
  for (const auto& row : rows) {
    runresult r = runjuliaplot("2 0 -2 2 -2 2\n", row.env);
    EXPECT_EQ(r.status, 2) << row.reason;
    EXPECT_EQ(r.out, dialogue) << row.reason;
    EXPECT_EQ(r.err.rfind("juliaplot: graphics: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(row.reason), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

TEST(image, FullDiskIsReportedAtTheSave) {
  // a full disk shows only when the file is flushed and closed: a device
  // is not refused before the dialogue
  runresult r = runjuliaplot("2 0 -2 2 -2 2\n", imagerun("/dev/full", "100"));
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.out, dialogue);
  EXPECT_EQ(r.err, "juliaplot: /dev/full: No space left on device\n");
  EXPECT_EQ(access("/dev/full", F_OK), 0) << "a device that was written to is not removed";
}

TEST(image, UnwritableOutputEndsTheRun) {
  const struct {
    output out;
    int status;
    const char* err;
  } rows[] = {
      {output::closed, 5, "juliaplot: standard output: Bad file descriptor\n"},
      // the SIGPIPE that the write raises is the writing thread's, blocked
      // there: the write fails, and the run ends as for any other
      {output::brokenpipe, 5, "juliaplot: standard output: Broken pipe\n"},
      {output::brokenpipeignored, 5, "juliaplot: standard output: Broken pipe\n"},
  };
  for (const auto& row : rows) {
    runresult r = runjuliaplot("2 0 -2 2 -2 2\n", imagerun(temppath("out.png"), "10"), row.out);
    EXPECT_EQ(r.status, row.status) << r.err;
    EXPECT_EQ(r.err, row.err);
  }
}

// --- the clock and the seed ------------------------------------------------

TEST(image, ClockReplacementIsAWholeNumberThatFits64Bits) {
  const struct {
    const char* time;
    const char* err;
  } rows[] = {
      {"noon", "juliaplot: JULIAPLOT_TIME: \"noon\" is not a whole number of seconds\n"},
      {"1.5", "juliaplot: JULIAPLOT_TIME: \"1.5\" is not a whole number of seconds\n"},
      {"9223372036854775808",
       "juliaplot: JULIAPLOT_TIME: \"9223372036854775808\" is not a whole number of seconds that "
       "fits 64 bits\n"},
  };
  for (const auto& row : rows) {
    auto env = imagerun(temppath("t.png"), "1");
    env["JULIAPLOT_TIME"] = row.time;
    runresult r = runjuliaplot("2 0 -2 2 -2 2\n", env);
    EXPECT_EQ(r.status, 1) << row.time;
    EXPECT_EQ(r.err, row.err);
  }
}

TEST(image, SeedIsTheNonNegativeRemainderOfTheTimeBy37) {
  // times with the same remainder give the same picture, before 1970 and
  // past 2038 too: 2^63 - 1 leaves 5, -2^63 leaves 31, 2^31 leaves 22
  const struct {
    const char *a, *b;
    bool same;
  } rows[] = {
      {"-1", "36", true},
      {"0", "37", true},
      {"0", "1", false},
      {"9223372036854775807", "5", true},
      {"-9223372036854775808", "31", true},
      {"2147483648", "22", true},
  };
  auto picturefor = [](const char* time) {
    std::string path = temppath("seed.png");
    auto env = imagerun(path, "3000");
    env["JULIAPLOT_TIME"] = time;
    env["JULIAPLOT_MODE"] = "64x48";
    runresult r = runjuliaplot("0.123 -0.745 -2 2 -2 2\n", env);
    EXPECT_EQ(r.status, 0) << time << ": " << r.err;
    picture p = readpng(path);
    EXPECT_TRUE(p.ok) << time;
    unlink(path.c_str());
    return p.index;
  };
  for (const auto& row : rows)
    EXPECT_EQ(picturefor(row.a) == picturefor(row.b), row.same) << row.a << " and " << row.b;
}

}  // namespace
