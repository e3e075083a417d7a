/*
 * Pins platform::rand to a fixed sequence for seed 1, then checks range and spread for several
 * seeds.
 */
#include <gtest/gtest.h>
#include <vector>

#include "platform/platform.h"

namespace {

TEST(rand, FollowsThePortableGeneratorFromItsSeed) {
  platform::srand(1);
  std::vector<int> first;
  for (int i = 0; i < 10; ++i) first.push_back(platform::rand());
  EXPECT_EQ(first,
            (std::vector<int>{16838, 5758, 10113, 17515, 31051, 5627, 23010, 7419, 16212, 4086}));
  platform::srand(1);
  EXPECT_EQ(platform::rand(), 16838) << "srand restarts the sequence";
}

TEST(rand, CoversTheRangeEvenlyForEverySeed) {
  for (uint16_t seed : {0, 1, 17, 36}) {
    platform::srand(seed);
    std::vector<int> halves(2), seen(32768);
    // 2^20 draws give each of the 32768 values 32 hits on average, and each half about 524288.
    for (int i = 0; i < 1 << 20; ++i) {
      int n = platform::rand();
      // Both bounds are asserted before n indexes seen, which has 32768 entries.
      ASSERT_GE(n, 0);
      ASSERT_LE(n, 32767);
      ++halves[n >= 16384];
      seen[n] = 1;
    }
    EXPECT_NEAR(halves[0], halves[1], 4000) << "seed " << seed;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 32768) << "seed " << seed;
  }
}

}  // namespace
