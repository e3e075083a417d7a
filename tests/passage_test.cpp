// Many levels back past a fixed point in one step, against the same levels
// taken one root at a time in long double, where rounding is a small part
// of what the step says it may be.

#include <gtest/gtest.h>
#include <cmath>
#include <complex>
#include <random>

#include "plotter/passage.h"

namespace {

using cl = std::complex<long double>;

// The fixed points that are hardly repelling: c = 0.75 + 0.1i's, multiplier
// 1.0075 in modulus, and fixed points made with a multiplier chosen
// (p = lambda / 2, c = p^2 - p).
struct fixed {
  const char* name;
  double cx, cy;
  tree::point p;
};

fixed chosen(const char* name, double modulus, double angle) {
  cl p = std::polar<long double>(modulus, angle) / 2.0L, c = p * p - p;
  return {name,
          static_cast<double>(c.real()),
          static_cast<double>(c.imag()),
          {static_cast<double>(p.real()), static_cast<double>(p.imag())}};
}

TEST(passage, CarriesAsTheRootsDoWithinItsBound) {
  std::vector<fixed> points;
  {
    tree::point s = tree::stablesqrt(1 + 4 * 0.75, 4 * 0.1);
    points.push_back({"c=0.75+0.1i alpha", 0.75, 0.1, {(1 - s.x) / 2, -s.y / 2}});
  }
  points.push_back(chosen("1.02, a third of a turn", 1.02, 2.0944));
  points.push_back(chosen("1.001, near 1", 1.001, 0.01));
  points.push_back(chosen("1.09, a half turn", 1.09, 3.14159));
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> unit(-1, 1);
  for (const fixed& f : points) {
    tree::passage a;
    ASSERT_TRUE(tree::makepassage(f.p, f.cx, f.cy, a)) << f.name;
    cl c(f.cx, f.cy), p(f.p.x, f.p.y);
    for (int m : {1, 7, 64, 300, 2500}) {
      ASSERT_TRUE(tree::span(a, m, 0)) << f.name;
      int carried = 0, refused = 0;
      for (int trial = 0; trial < 300; ++trial) {
        // points within a quarter of the reach, some very close to p
        double r = a.reach / 4 * std::pow(unit(random) * 0.5 + 0.5, trial % 3 == 0 ? 20 : 1);
        double t = 3.14159265 * unit(random);
        tree::point z{f.p.x + r * std::cos(t), f.p.y + r * std::sin(t)};
        if (std::hypot(z.x - f.p.x, z.y - f.p.y) > a.reach / 4 * 0.999) continue;
        cl y(z.x, z.y);
        long double derivative = 1;
        for (int j = 0; j < m; ++j) {
          cl root = std::sqrt(y + c);
          if (std::abs(root - p) > std::abs(-root - p)) root = -root;
          derivative /= 2 * std::abs(root);
          y = root;
        }
        tree::passage::landing l;
        double far = static_cast<double>(std::abs(y - p));
        if (!tree::carry(a, z, l)) {
          // refused only what lands farther than a twentieth of the reach
          EXPECT_GT(far, a.reach / 20 * 0.999) << f.name << " m " << m << " trial " << trial;
          ++refused;
          continue;
        }
        ++carried;
        double off = std::hypot(l.z.x - static_cast<double>(y.real()),
                                l.z.y - static_cast<double>(y.imag()));
        // the roots in long double are off by a few of its units a level
        EXPECT_LE(off, l.error + m * 1e-19) << f.name << " m " << m << " trial " << trial;
        EXPECT_LE(l.error, tree::mosterror(a)) << f.name << " m " << m << " trial " << trial;
        // and the bound is far below where the point lands
        EXPECT_LE(l.error, 1e-8 * far + 1e-15) << f.name << " m " << m << " trial " << trial;
        EXPECT_NEAR(l.derivative / static_cast<double>(derivative), 1, 1e-10)
            << f.name << " m " << m << " trial " << trial;
      }
      EXPECT_GT(carried, 0) << f.name << " m " << m;
      // where the step shrinks enough, every point within a quarter of
      // the reach comes within a sixteenth (psi grows a quarter's at most
      // 16 / 9 times)
      if (std::hypot(a.shrink.x, a.shrink.y) * 16 / 9 / 4 < 1.0 / 16) {
        EXPECT_EQ(refused, 0) << f.name << " m " << m;
      }
    }
  }
}

TEST(passage, ADiscGoesWhereItsImageLies) {
  // discs about points within an eighth of the reach, up to half the way
  // to its edge: every point of the circle lands within the disc said
  // (with room for both points' rounding), and the disc is not much wider
  // than the circle's image
  tree::point s = tree::stablesqrt(1 + 4 * 0.75, 4 * 0.1);
  tree::point p{(1 - s.x) / 2, -s.y / 2};
  tree::passage a;
  ASSERT_TRUE(tree::makepassage(p, 0.75, 0.1, a));
  ASSERT_TRUE(tree::span(a, 300, 0));
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> unit(-1, 1);
  for (int trial = 0; trial < 200; ++trial) {
    double r = a.reach / 8 * std::fabs(unit(random)), t = 3.14159265 * unit(random);
    tree::point z{p.x + r * std::cos(t), p.y + r * std::sin(t)};
    tree::passage::landing l;
    ASSERT_TRUE(tree::carry(a, z, l));
    double room = a.reach - l.distance;
    for (double share : {1e-6, 0.01, 0.1, 0.3, 0.49}) {
      double d = share * room;
      if (d > a.reach / 8) continue;  // the circle within a quarter of the reach
      double disc = tree::carrieddisc(a, l, d);
      ASSERT_GT(disc, 0) << trial << " " << share;
      double widest = 0;
      for (int k = 0; k < 64; ++k) {
        double angle = 2 * 3.14159265358979 * k / 64;
        tree::passage::landing e;
        ASSERT_TRUE(tree::carry(a, {z.x + d * std::cos(angle), z.y + d * std::sin(angle)}, e));
        widest = std::max(widest, std::hypot(e.z.x - l.z.x, e.z.y - l.z.y) - l.error - e.error);
      }
      EXPECT_LE(widest, disc) << "trial " << trial << " share " << share;
      EXPECT_GE(widest, disc * (1 - share) * (1 - share) / 2) << trial << " " << share;
    }
    EXPECT_LT(tree::carrieddisc(a, l, 0.5 * room), 0) << trial;
  }
}

TEST(passage, OnlyPastARepellingFixedPoint) {
  tree::passage a;
  fixed attracting = chosen("0.9", 0.9, 1.0);
  EXPECT_FALSE(tree::makepassage(attracting.p, attracting.cx, attracting.cy, a));
  fixed neutral = chosen("1", 1.0, 1.0);
  EXPECT_FALSE(tree::makepassage(neutral.p, neutral.cx, neutral.cy, a) &&
               a.reach > 1e-12);  // no disc to speak of
  fixed repelling = chosen("1.5", 1.5, 1.0);
  ASSERT_TRUE(tree::makepassage(repelling.p, repelling.cx, repelling.cy, a));
  EXPECT_FALSE(tree::span(a, 3, 3));
  EXPECT_FALSE(tree::span(a, 2000, 0));  // 1.5^-2000 is not a double
  EXPECT_TRUE(tree::span(a, 200, 0));
}

}  // namespace
