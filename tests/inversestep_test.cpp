#include <gtest/gtest.h>
#include <cmath>

#include "plotter/inversestep.h"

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
      {"a / r rounds to -1: the real axis gives the root", 0, 0, -0.75, 1e-10, 0, std::sqrt(0.75)},
      {"general point 3 + 4i goes to 2 + i", 1, 1, 2, 3, 2, 1},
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

}  // namespace
