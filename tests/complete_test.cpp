// The tree walk (JULIAPLOT_METHOD=complete) on the image device, run as a
// script would run it, and judged against the escape-time proof of which
// pixels hold the set.

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <sstream>
#include <thread>

#include "reference.h"
#include "run.h"

namespace {

struct drawn {
  runresult run;
  picture p;
  std::string description;
};

// Draws input at mode with the tree walk, the key after after (never,
// unless told); child runs in the child before the program starts.
drawn draw(const std::string& input, const std::string& mode,
           const std::string& after = "999999999999999", std::function<void()> child = {}) {
  std::string path = temppath("tree.png");
  std::map<std::string, std::string> env = {
      {"JULIAPLOT_DEVICE", "image"}, {"JULIAPLOT_METHOD", "complete"}, {"JULIAPLOT_MODE", mode},
      {"JULIAPLOT_SAVE", path},      {"JULIAPLOT_KEY_AFTER", after},   {"JULIAPLOT_TIME", "0"}};
  runsetup setup;
  setup.child = std::move(child);
  drawn d{runjuliaplot(input, env, setup), readpng(path), readtext(path)["Description"]};
  d.run.out.clear();  // the dialogue, which other tests check
  unlink(path.c_str());
  return d;
}

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The dialogue's input for c and the window of half-size 1.6 / zoom by
// 1.2 / zoom around x + iy.
std::string zoomed(double cx, double cy, double x, double y, double zoom) {
  char text[200];
  std::snprintf(text, sizeof text, "%.17g %.17g %.17g %.17g %.17g %.17g\n", cx, cy, x - 1.6 / zoom,
                x + 1.6 / zoom, y - 1.2 / zoom, y + 1.2 / zoom);
  return text;
}

// The lit pixels of a picture of input against the escape-time proof:
// those it proves empty (wrong), those it proves to hold the set (proved)
// and how many of those are lit (shown).
struct judged {
  long wrong = 0, proved = 0, shown = 0;
};
judged judge(const std::string& input, const picture& p) {
  double v[6];
  std::istringstream(input) >> v[0] >> v[1] >> v[2] >> v[3] >> v[4] >> v[5];
  std::vector<int8_t> proof =
      reference::classify(v[0], v[1], v[2], v[3], v[4], v[5], p.width, p.height);
  judged j;
  for (int y = 1; y < p.height - 1; ++y)
    for (int x = 1; x < p.width - 1; ++x) {
      int8_t k = proof[static_cast<size_t>(y) * p.width + x];
      bool on = p.at(x, y) == 1;
      j.wrong += on && k == reference::empty;
      j.proved += k == reference::holds;
      j.shown += on && k == reference::holds;
    }
  return j;
}

// A complete picture of input at mode, drawn and judged: complete by its
// own word, no pixel lit that the proof says is empty, more than proved
// pixels proved, and at least 99 % of those lit.
void expectcompleteandright(const std::string& input, const std::string& mode, long proved) {
  drawn d = draw(input, mode);
  ASSERT_EQ(d.run.status, 0) << input << d.run.err;
  ASSERT_TRUE(d.p.ok) << input;
  EXPECT_TRUE(has(d.description, "; " + mode + "; method complete; picture complete; "))
      << d.description;
  judged j = judge(input, d.p);
  EXPECT_EQ(j.wrong, 0) << input;
  EXPECT_GT(j.proved, proved) << input;
  EXPECT_GE(j.shown, 0.99 * j.proved) << input << ": " << j.shown << " of " << j.proved;
}

TEST(complete, LightsTheWholeSetAndNoPixelProvedEmpty) {
  // connected sets, where the distance estimate proves pixels empty or
  // holding the set; c = -1/4 has a parabolic fixed point, reached slowly
  const char* sets[] = {"0.123 -0.745 -1.6 1.6 -1.2 1.2", "1 0 -1.9 1.9 -1.2 1.2",
                        "0 -1 -1.6 1.6 -1.2 1.2", "-0.25 0 -1.6 1.6 -1.2 1.2"};
  for (const char* set : sets) expectcompleteandright(std::string(set) + "\n", "320x240", 300);
}

TEST(complete, ZoomedWindowsLightTheSetAndNoPixelProvedEmpty) {
  // windows around points of the set, as deep as doubles can draw: a point
  // of the rabbit, the basilica's repelling fixed point and the dendrite's,
  // and the dendrite's other fixed point, where three of its arms meet
  const struct {
    double cx, cy, x, y, zoom;
  } rows[] = {
      {0.123, -0.745, 0.6718669877651123, -0.8593463610595002, 1e2},
      {0.123, -0.745, 0.6718669877651123, -0.8593463610595002, 1e4},
      {0.123, -0.745, 0.6718669877651123, -0.8593463610595002, 1e12},
      {1, 0, 1.618033988749895, 0, 1e2},
      {1, 0, 1.618033988749895, 0, 1e6},
      {1, 0, 1.618033988749895, 0, 1e12},
      {0, -1, 1.3002425902201205, -0.6248105338438266, 1e3},
      {0, -1, 1.3002425902201205, -0.6248105338438266, 1e12},
      {0, -1, -0.30024259022012045, 0.6248105338438266, 1e6},
  };
  for (const auto& row : rows)
    expectcompleteandright(zoomed(row.cx, row.cy, row.x, row.y, row.zoom), "160x120", 200);
}

TEST(complete, WindowsAtAFixedPointThatHardlyRepelsLightTheSet) {
  // c = 0.8 has an attracting cycle of two; its other fixed point, where
  // the cycle's two basins touch, has multiplier -1.049, so that a window
  // of 10^9 about it has 300 images within a few hundredths of it and one
  // of 10^12 450: points pass them in one step, and doubles draw them
  for (double zoom : {1e9, 1e12})
    expectcompleteandright(zoomed(0.8, 0, -0.5246950765959599, 0, zoom), "320x240", 300);
}

TEST(complete, WindowDoublesCannotDrawSaysSo) {
  // the dendrite's critical point 0 lies on the set: within about the
  // square root of a double's precision of it, the window's images round
  // to a point; a window inside the rabbit's interior around its critical
  // point has nothing to draw, and is complete; a fixed point with
  // multiplier 1.005 in modulus, where a window of 10^12 would grow to the
  // walk's size only after more images than are taken
  const struct {
    double cx, cy, x, y, zoom;
    const char* told;
  } rows[] = {
      {0, -1, 0, 0, 1e9, "; too deep for doubles; "},
      {0, -1, 0, 0, 1e12, "; too deep for doubles; "},
      {0.123, -0.745, 0, 0, 1e9, "; picture complete; "},
      {-0.3045555282287953, -0.02843465029096312, 0.4409852373499122, 0.2409113331486119, 1e12,
       "; too deep for doubles; "},
  };
  for (const auto& row : rows) {
    std::string input = zoomed(row.cx, row.cy, row.x, row.y, row.zoom);
    drawn d = draw(input, "160x120");
    ASSERT_EQ(d.run.status, 0) << input << d.run.err;
    EXPECT_TRUE(has(d.description, row.told)) << d.description;
    EXPECT_EQ(judge(input, d.p).wrong, 0) << input;
  }
}

TEST(complete, NormalSizesComplete) {
  // within the walk's ceiling of memory
  const struct {
    const char* input;
    const char* mode;
  } rows[] = {
      {"0.123 -0.745 -1.6 1.6 -1.2 1.2\n", "960x660"},
      {"0.123 -0.745 -1.6 1.6 -1.2 1.2\n", "1600x1200"},
      {"0.75 0.1 -1.6 1.6 -1.2 1.2\n", "640x480"},
  };
  for (const auto& row : rows) {
    drawn d = draw(row.input, row.mode);
    ASSERT_EQ(d.run.status, 0) << row.input << d.run.err;
    EXPECT_TRUE(has(d.description, "; method complete; picture complete; ")) << d.description;
  }
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SANITIZED 1
#endif

TEST(complete, LimitsOfTheMachineStillGiveAPicture) {
  // little address space: the refining ends where memory is refused, the
  // run never (few processes: tests/limits_test.cpp, as a user of its own)
#ifdef SANITIZED
  GTEST_SKIP() << "a sanitizer's shadow memory needs terabytes of address space";
#endif
  const struct {
    rlim_t bytes;
    const char* mode;
  } rows[] = {
      {400000ull << 10, "640x480"},
      {250000ull << 10, "3840x2160"},
  };
  for (const auto& row : rows) {
    drawn d = draw("0.123 -0.745 -1.6 1.6 -1.2 1.2\n", row.mode, "999999999999999", [&] {
      rlimit r{row.bytes, row.bytes};
      setrlimit(RLIMIT_AS, &r);
    });
    EXPECT_EQ(d.run.status, 0) << row.mode << ": " << d.run.err;
    EXPECT_TRUE(d.p.ok) << row.mode;
    EXPECT_GT(d.p.lit(), 5000) << row.mode;
    EXPECT_TRUE(has(d.description, "; picture complete; ") ||
                has(d.description, "; as fine as memory allows; "))
        << d.description;
  }
}

TEST(complete, PictureIsTheSameOnOneCoreAndOnMany) {
  auto onecore = [] {
    cpu_set_t set;
    sched_getaffinity(0, sizeof set, &set);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
      if (CPU_ISSET(cpu, &set)) {
        CPU_ZERO(&set);
        CPU_SET(cpu, &set);
        sched_setaffinity(0, sizeof set, &set);
        return;
      }
  };
  // the whole set and a window drawn through its images, each complete
  // and cut by a scripted key in the middle of a level
  const std::string inputs[] = {
      "0.123 -0.745 -1.6 1.6 -1.2 1.2\n",
      zoomed(0.123, -0.745, 0.6718669877651123, -0.8593463610595002, 1e6)};
  for (const std::string& input : inputs)
    for (const char* after : {"999999999999999", "123457"}) {
      drawn many = draw(input, "400x300", after);
      drawn one = draw(input, "400x300", after, onecore);
      ASSERT_EQ(many.run.status, 0) << many.run.err;
      ASSERT_EQ(one.run.status, 0) << one.run.err;
      EXPECT_GT(one.p.lit(), 500) << input << after;
      EXPECT_EQ(one.p.index, many.p.index) << input << after;
      EXPECT_EQ(one.description, many.description);
    }
}

TEST(complete, ScriptedKeyEndsTheWalkAfterExactlyThatManyNodes) {
  drawn whole = draw("1 0 -1.9 1.9 -1.2 1.2\n", "320x240");
  ASSERT_TRUE(whole.p.ok);
  const struct {
    const char* after;
    const char* told;
  } rows[] = {
      {"0", "; 0 nodes; 0 pixels"},    {"1", "; 1 node; "}, {"2", "; 2 nodes; "},
      {"50001", "; 50,001 nodes; "},    // in the first stage
      {"900001", "; 900,001 nodes; "},  // in a finer one
  };
  for (const auto& row : rows) {
    drawn d = draw("1 0 -1.9 1.9 -1.2 1.2\n", "320x240", row.after);
    ASSERT_EQ(d.run.status, 0) << d.run.err;
    EXPECT_TRUE(has(d.description, row.told)) << d.description;
    EXPECT_FALSE(has(d.description, "picture complete")) << d.description;
    long outside = 0;
    for (size_t i = 0; i < d.p.index.size(); ++i) outside += d.p.index[i] && !whole.p.index[i];
    EXPECT_EQ(outside, 0) << row.after << ": every pixel is one of the complete picture's";
  }
}

TEST(complete, KeyAfterDrawingTimeEndsTheWalkBeforeItIsComplete) {
  // the rabbit at this mode takes far longer than 5 ms to complete
  drawn d = draw("0.123 -0.745 -1.6 1.6 -1.2 1.2\n", "1600x1200", "0.005s");
  EXPECT_EQ(d.run.status, 0) << d.run.err;
  EXPECT_TRUE(has(d.description, "; method complete; ")) << d.description;
  EXPECT_FALSE(has(d.description, "picture complete")) << d.description;
}

// CPU seconds that ended children have used so far.
double childcpu() {
  rusage u;
  getrusage(RUSAGE_CHILDREN, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

TEST(complete, CompletePictureWaitsIdleForTheKey) {
  // Cantor dust completes at once; the key comes from the controlling
  // terminal 1.5 s after the status line on it says the picture is
  // complete, and the wait costs next to no processor time
  int master, slave;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  std::string path = temppath("idle.png");
  runsetup setup;
  setup.child = [&] {
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 2);  // the image device's status line
    close(slave);
    close(master);
  };
  bool told = false;
  setup.during = [&](pid_t pid) {
    std::string seen;
    auto start = std::chrono::steady_clock::now();
    while (!told && std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
      pollfd p{master, POLLIN, 0};
      char buf[4096];
      ssize_t n = poll(&p, 1, 100) > 0 ? read(master, buf, sizeof buf) : 0;
      if (n > 0) seen.append(buf, static_cast<size_t>(n));
      told = has(seen, "complete: ");
    }
    if (!told) kill(pid, SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(write(master, "q", 1), 1);
  };
  double cpu = childcpu();
  auto start = std::chrono::steady_clock::now();
  runresult r = runjuliaplot("6 0 -3 3 -0.12 0.12\n",
                             {{"JULIAPLOT_DEVICE", "image"},
                              {"JULIAPLOT_METHOD", "complete"},
                              {"JULIAPLOT_MODE", "600x24"},
                              {"JULIAPLOT_SAVE", path},
                              {"JULIAPLOT_TIME", "0"},
                              {"TERM", "xterm"}},
                             setup);
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  close(slave);
  close(master);
  EXPECT_TRUE(told) << "the status line never said the picture is complete";
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has(readtext(path)["Description"], "picture complete"));
  unlink(path.c_str());
  EXPECT_GE(wall, 1.5);
  EXPECT_LT(childcpu() - cpu, 0.5 * wall);
}

TEST(complete, ScriptedKeyStillToComeIsPressedWhenThePictureIsComplete) {
  // a number of nodes that the complete picture never reaches, and a time
  // far beyond the moment it is complete: no script waits for either
  for (const char* after : {"999999999999999", "120s"}) {
    auto start = std::chrono::steady_clock::now();
    drawn d = draw("6 0 -3 3 -0.12 0.12\n", "600x24", after);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(d.run.status, 0) << after << d.run.err;
    EXPECT_TRUE(has(d.description, "picture complete")) << after << d.description;
    EXPECT_LT(wall, 60) << after;
  }
}

TEST(complete, DegenerateSetsStillComplete) {
  const struct {
    const char* input;
    long least, most;  // pixels lit
  } rows[] = {
      {"0 0 -1.6 1.6 -1.2 1.2\n", 600, 1400},          // the unit circle
      {"1e6 0 -1100 1100 -1 1\n", 1, 320},             // dust near -1000 and 1000
      {"1e300 0 -2e150 2e150 -1 1\n", 1, 320},         // |c| near the largest double
      {"0.123 -0.745 10 13 10 12\n", 0, 0},            // a window far from the set
      {"0.123 -0.745 -1e-9 1e-9 -1e-9 1e-9\n", 0, 0},  // a window inside the set
  };
  for (const auto& row : rows) {
    drawn d = draw(row.input, "320x240");
    ASSERT_EQ(d.run.status, 0) << row.input << d.run.err;
    EXPECT_TRUE(has(d.description, "picture complete")) << d.description;
    EXPECT_GE(d.p.lit(), row.least) << row.input;
    EXPECT_LE(d.p.lit(), row.most) << row.input;
  }
  // every pixel of the circle lies within a pixel of it
  drawn circle = draw("0 0 -1.6 1.6 -1.2 1.2\n", "320x240");
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) {
      if (circle.p.at(x, y) != 1) continue;
      double cx = -1.6 + (x + 0.5) * 3.2 / 319, cy = 1.2 - (y + 0.5) * 2.4 / 239;
      EXPECT_LT(std::fabs(std::hypot(cx, cy) - 1), 0.011) << x << "," << y;
    }
}

}  // namespace
