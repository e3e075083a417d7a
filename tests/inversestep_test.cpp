#include <gtest/gtest.h>
#include <cmath>
#include <vector>

#include "plotter/inversestep.h"
#include "plotter/plotpoint.h"
#include "reference.h"

namespace {

// Sets the generator so that its next rand() is n.
void nextrand(int n) {
  // the generator's multiplier is odd, so it has an inverse modulo 2^32
  uint32_t inverse = 1103515245u;
  for (int i = 0; i < 5; ++i) inverse *= 2u - 1103515245u * inverse;
  uint32_t next = static_cast<uint32_t>(n) << 16;
  platform::detail::randnext = (next - 12345u) * inverse;
  ASSERT_EQ(platform::rand(), n);
  platform::detail::randnext = (next - 12345u) * inverse;
}

TEST(inversestep, BranchesGiveTheSignedPrincipalRoot) {
  const double tiny = 1e-10 / (2 * std::sqrt(0.75));  // 5.77e-11
  struct row {
    const char* what;
    double x, y, cx, cy;
    double xn, yn;  // for k = +1; k = -1 negates both
  };
  const row rows[] = {
      {"z + c zero stays at the origin", 0, 0, 0, 0, 0, 0},
      {"negative real -4 goes to 2i", 0, 0, -4, 0, 0, 2},
      {"negative real from the point", -1, 0, -3, 0, 0, 2},
      {"positive real 4 goes to 2", 0, 0, 4, 0, 2, 0},
      {"positive imaginary 2i goes to 1 + i", 0, 0, 0, 2, 1, 1},
      {"negative imaginary -2i goes to 1 - i", 0, -1, 0, -1, 1, -1},
      {"general point 3 + 4i goes to 2 + i", 1, 1, 2, 3, 2, 1},
      {"left half -3 + 4i goes to 1 + 2i", 0, 1, -3, 3, 1, 2},
      {"left half -3 - 4i goes to 1 - 2i", 0, 0, -3, -4, 1, -2},
      // a / r rounds to -1 here; the real part is |b| over twice the
      // imaginary part, not 0
      {"just above the negative real axis", 0, 0, -0.75, 1e-10, tiny, std::sqrt(0.75)},
      // the principal root, below the axis: -k * i sqrt(0.75) is the other
      // preimage, a point of the same set
      {"just below the negative real axis", 0, 0, -0.75, -1e-10, tiny, -std::sqrt(0.75)},
  };
  for (const row& r : rows) {
    for (int k : {1, -1}) {
      nextrand(k > 0 ? 20000 : 100);
      stepresult s = inversestep(r.x, r.y, r.cx, r.cy);
      EXPECT_FALSE(s.degenerate) << r.what;
      EXPECT_NEAR(s.xn, k * r.xn, 1e-15) << r.what << ", k " << k;
      EXPECT_NEAR(s.yn, k * r.yn, 1e-15) << r.what << ", k " << k;
    }
  }
}

TEST(inversestep, SignDependsOnTheHalfOfTheRandomRange) {
  const struct { int n, k; } rows[] = {{0, -1}, {16383, -1}, {16384, 1}, {32767, 1}};
  for (auto r : rows) {
    nextrand(r.n);
    EXPECT_NEAR(inversestep(0, 0, 4, 0).xn, 2.0 * r.k, 1e-15) << "n " << r.n;
  }
}

TEST(inversestep, UnderflowingModulusIsDegenerate) {
  nextrand(30000);
  stepresult s = inversestep(0, 0, 1e-200, 0);
  EXPECT_TRUE(s.degenerate);
  EXPECT_EQ(s.r, 0.0);
  EXPECT_EQ(s.r2, 0.0);
}

TEST(inversestep, DrawsExactlyOneRandomIntegerPerCall) {
  const double points[][4] = {
      {0, 0, 0, 0},      // real-axis branch
      {0, 0, 1, 1},      // general branch
      {0, 0, 1e-200, 0}  // degenerate
  };
  for (auto& p : points) {
    platform::srand(7);
    platform::rand();
    int second = platform::rand();
    platform::srand(7);
    inversestep(p[0], p[1], p[2], p[3]);
    EXPECT_EQ(platform::rand(), second) << p[2] << " + " << p[3] << "i";
  }
}

TEST(inversestep, WalkLightsNoPixelFarFromTheSet) {
  // Where z + c comes near the negative real axis, a root that cancels
  // throws the point pixels off the set, and the walk draws a trail back:
  // whiskers that grow with the passes. Long walks at a small mode, judged
  // by the escape-time proof: only the first steps from the origin, which
  // is not a point of these sets, may light a pixel proved empty.
  const struct {
    const char* what;
    double cx, cy, xmin, xmax, ymin, ymax;
  } sets[] = {
      {"the dendrite", 0, -1, -1.6, 1.6, -1.2, 1.2},
      {"the basilica", 1, 0, -1.9, 1.9, -1.2, 1.2},
      {"the airplane", 1.7549, 0, -2, 2, -1.5, 1.5},
  };
  const int width = 320, height = 240;
  const long passes = 50000000;
  for (const auto& set : sets) {
    std::vector<int8_t> proof =
        reference::classify(set.cx, set.cy, set.xmin, set.xmax, set.ymin, set.ymax, width, height);
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height), dirty(height);
    platform::detail::screenmemory = {pixels.data(), dirty.data(), width, height, 0};
    const view v{set.xmin,  set.ymin,  set.xmax - set.xmin, set.ymax - set.ymin,
                 width - 1, height - 1};
    platform::srand(0);
    double x = 0, y = 0;
    for (long i = 0; i < passes; ++i) {
      stepresult s = inversestep(x, y, set.cx, set.cy);
      ASSERT_FALSE(s.degenerate) << set.what;
      plotpoint(s.xn, s.yn, v);
      x = s.xn;
      y = s.yn;
    }
    platform::detail::screenmemory = {};
    long wrong = 0, proved = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
      wrong += pixels[i] && proof[i] == reference::empty;
      proved += proof[i] == reference::holds;
    }
    EXPECT_GT(proved, 300) << set.what << ": the proof decides too little to judge by";
    EXPECT_LE(wrong, 5) << set.what << ": lit pixels proved empty";
  }
}

}  // namespace
