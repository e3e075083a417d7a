#include <gtest/gtest.h>
#include <cstdlib>

#include "platform/machine.h"

namespace {

// The scripted key becomes waiting at exactly the pass it names, however
// kbhit batches its looks.
TEST(kbhit, ScriptedKeyWaitsForExactlyThatManyPasses) {
  for (uint64_t n : {0ull, 1ull, 2ull, 1000ull, 123457ull, 20000000ull}) {
    setenv("JULIAPLOT_KEY_AFTER", std::to_string(n).c_str(), 1);
    platform::detail::readsettings();
    std::string why;
    ASSERT_TRUE(platform::detail::keysetup(why)) << why;
    platform::detail::keyreset();
    uint64_t passes = 0;
    while (!platform::kbhit()) ++passes;
    EXPECT_EQ(passes, n);
    EXPECT_NE(platform::kbhit(), 0) << "the key stays waiting until it is read";
    platform::getch();
  }
  unsetenv("JULIAPLOT_KEY_AFTER");
}

TEST(kbhit, ScriptedKeySettingIsValidated) {
  const struct {
    const char* text;
    bool valid;
  } rows[] = {{"0", true},   {"10000000", true}, {"2.5s", true},
              {"0s", true},  {"-1", false},      {"2.5", false},
              {"s", false},  {"1e3", false},     {"99999999999999999999999", false},
              {"3 s", false}};
  for (auto r : rows) {
    setenv("JULIAPLOT_KEY_AFTER", r.text, 1);
    platform::detail::readsettings();
    std::string why;
    EXPECT_EQ(platform::detail::keysetup(why), r.valid) << r.text;
  }
  unsetenv("JULIAPLOT_KEY_AFTER");
}

}  // namespace
