// A level back for lanes of points: eight and four lanes at a time give,
// lane for lane, what one at a time gives, on whatever this processor has.

#include <gtest/gtest.h>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "plotter/lanes.h"

namespace {

// Two doubles alike, a not-a-number like any other (which of two operands'
// signs and payloads a product keeps is the compiler's order, not the
// value's).
bool alike(double a, double b) {
  if (std::isnan(a) && std::isnan(b)) return true;
  return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

void expectalike(const tree::lanework& want, const tree::lanework& got, const char* width,
                 int trial) {
  const std::pair<const char*, const double*> parts[][2] = {
      {{"zx", want.zx}, {"zx", got.zx}},
      {{"zy", want.zy}, {"zy", got.zy}},
      {{"rx", want.rx}, {"rx", got.rx}},
      {{"ry", want.ry}, {"ry", got.ry}},
      {{"grown", want.grown}, {"grown", got.grown}},
      {{"rounding", want.rounding}, {"rounding", got.rounding}},
      {{"bend", want.bend}, {"bend", got.bend}},
  };
  for (const auto& p : parts)
    for (int i = 0; i < tree::lanes; ++i)
      ASSERT_TRUE(alike(p[0].second[i], p[1].second[i]))
          << width << " trial " << trial << " lane " << i << " " << p[0].first << ": "
          << p[0].second[i] << " one at a time, " << p[1].second[i];
  for (int i = 0; i < tree::lanes; ++i)
    ASSERT_EQ(want.level[i], got.level[i]) << width << " trial " << trial << " lane " << i;
}

TEST(lanes, EveryWidthStepsAsOneAtATime) {
  std::vector<std::pair<const char*, tree::stepfn>> widths;
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx2")) widths.push_back({"four", tree::stepbyfour});
  if (__builtin_cpu_supports("avx512f")) widths.push_back({"eight", tree::stepbyeight});
#endif
  if (widths.empty()) GTEST_SKIP() << "this processor takes the lanes one at a time only";

  constexpr double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // values at the edges of the roots' own ways: signed zeros, a subnormal,
  // the bounds past which a modulus needs hypot and their neighbours, huge
  // and infinite parts, not a number
  const double edges[] = {0.0,    -0.0,
                          4e-320, DBL_MIN,
                          1e-150, std::nextafter(1e-150, 0.0),
                          1e150,  std::nextafter(1e150, inf),
                          1e300,  -1e300,
                          0.25,   -0.75,
                          1.5,    -1.2,
                          inf,    -inf,
                          nan};
  // boxes of a short tube: one that holds 0, small ones off it, a sliver,
  // and two whose corners are the root (0.5, 0.25) and its negative
  const tree::box boxes[] = {{-1.5, 1.5, -1.5, 1.5}, {0.1, 0.9, -0.4, 0.4},
                             {-0.9, -0.1, 0.2, 1.1}, {-0.5, 0.5, 0.0, 0.0},
                             {0.5, 0.9, 0.25, 0.4},  {-0.9, -0.5, -0.4, -0.25},
                             {-2.0, 2.0, -2.0, 2.0}};
  constexpr int levels = 7;
  const double cs[][2] = {{0.123, -0.745}, {1, 0}, {0, -1}, {0.75, 0.1}, {-0.25, 0}};

  std::mt19937_64 random(24);
  std::uniform_real_distribution<double> plane(-2, 2), small(0, 1e-3);
  auto value = [&](bool edge) { return edge ? edges[random() % std::size(edges)] : plane(random); };
  for (int trial = 0; trial < 20000; ++trial) {
    const double* c = cs[trial % std::size(cs)];
    // most lanes ordinary points, some at the edges, now and then a lane
    // exactly at -c, where the root is 0
    tree::lanework start;
    bool edgy = trial % 4 == 0;
    for (int i = 0; i < tree::lanes; ++i) {
      bool edge = edgy && random() % 3 == 0;
      start.zx[i] = value(edge), start.zy[i] = value(edge);
      if (random() % 32 == 0) start.zx[i] = -c[0], start.zy[i] = -c[1];
      // z + c = 0.1875 + 0.25i, exactly where c is, whose root is exactly
      // (0.5, 0.25): on the edges of boxes
      if (random() % 8 == 0) start.zx[i] = 0.1875 - c[0], start.zy[i] = 0.25 - c[1];
      start.grown[i] = edge ? value(true) : 1 + plane(random) * plane(random);
      start.rounding[i] = edge ? value(true) : small(random);
      start.bend[i] = edge ? value(true) : small(random);
      start.level[i] = static_cast<int32_t>(random() % (levels + 2)) - 1;
    }
    start.mark = static_cast<int32_t>(random() % levels);
    tree::lanework one = start;
    std::vector<tree::lanework> wide(widths.size(), start);
    // three levels back in a row, each from where the last left the lanes
    for (int step = 0; step < 3; ++step) {
      tree::turns t = tree::steponebyone(one, boxes, c[0], c[1]);
      for (size_t w = 0; w < widths.size(); ++w) {
        tree::turns u = widths[w].second(wide[w], boxes, c[0], c[1]);
        ASSERT_EQ(t.lost, u.lost) << widths[w].first << " trial " << trial;
        ASSERT_EQ(t.both, u.both) << widths[w].first << " trial " << trial;
        ASSERT_EQ(t.none, u.none) << widths[w].first << " trial " << trial;
        ASSERT_EQ(t.landed, u.landed) << widths[w].first << " trial " << trial;
        ASSERT_EQ(t.marked, u.marked) << widths[w].first << " trial " << trial;
        expectalike(one, wide[w], widths[w].first, trial);
      }
    }
  }
}

}  // namespace
