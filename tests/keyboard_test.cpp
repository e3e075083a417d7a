#include <gtest/gtest.h>
#include <cstdlib>
#include <vector>

#include "platform/device.h"
#include "platform/keyboard.h"
#include "platform/platform.h"
#include "platform/settings.h"

namespace {

// The scripted key becomes waiting at exactly the pass it names, however
// kbhit batches its looks.
TEST(kbhit, ScriptedKeyWaitsForExactlyThatManyPasses) {
  for (uint64_t n : {0ull, 1ull, 2ull, 1000ull, 123457ull, 20000000ull}) {
    setenv("JULIAPLOT_KEY_AFTER", std::to_string(n).c_str(), 1);
    platform::detail::readsettings();
    ASSERT_TRUE(platform::detail::malformedsettings().empty());
    platform::detail::keysetup();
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
    bool bytime = false;
    uint64_t at = 0;  // passes, or nanoseconds
  } rows[] = {
      {"0", true},
      {"10000000", true, false, 10000000},
      {"18446744073709551615", true, false, UINT64_MAX},
      {"2.5s", true, true, 2500000000},
      {".000000001s", true, true, 1},
      {"0s", true, true, 0},
      {"-1", false},
      {"2.5", false},
      {"s", false},
      {"1e3", false},
      {"18446744073709551616", false},
      {"3 s", false},
  };
  for (const auto& r : rows) {
    setenv("JULIAPLOT_KEY_AFTER", r.text, 1);
    platform::detail::readsettings();
    const auto& bad = platform::detail::malformedsettings();
    const auto& key = platform::detail::setting().key;
    if (r.valid) {
      EXPECT_TRUE(bad.empty()) << r.text;
      EXPECT_TRUE(key.scripted) << r.text;
      EXPECT_EQ(key.bytime, r.bytime) << r.text;
      EXPECT_EQ(key.at, r.at) << r.text;
      continue;
    }
    ASSERT_EQ(bad.size(), 1u) << r.text;
    EXPECT_EQ(bad[0].line, "graphics: JULIAPLOT_KEY_AFTER: \"" + std::string(r.text) +
                               "\" is neither a number of passes nor seconds such as 2.5s");
    EXPECT_EQ(bad[0].kind, platform::settingsBadGraphics) << r.text;
    EXPECT_FALSE(key.scripted) << "a malformed key keeps the default, none: " << r.text;
  }
  unsetenv("JULIAPLOT_KEY_AFTER");
}

}  // namespace

namespace {

// What the devices publish reaches the drawing in order, each once: keys
// as themselves, a close and a failure as the key 0 that ends the drawing,
// and of the failures only the first, whose reason is the one told.
TEST(channel, EventsArriveInOrderAndTheFirstFailureIsToldOnce) {
  using platform::detail::event;
  const struct {
    std::vector<event> published;
    std::vector<int> read;  // what getch gives, in order
    const char* told;       // the failure's reason at the end
  } rows[] = {
      {{{event::key, 'a', {}}, {event::key, 'b', {}}}, {'a', 'b'}, ""},
      {{{event::key, 'q', {}}, {event::failed, 0, "it broke"}}, {'q', 0}, "it broke"},
      {{{event::failed, 0, "first"}, {event::key, 'x', {}}, {event::failed, 0, "second"}},
       {0, 'x'},
       "first"},
      {{{event::closed, 0, {}}, {event::key, 0x1B, {}}}, {0, 0x1B}, ""},
  };
  unsetenv("JULIAPLOT_KEY_AFTER");
  platform::detail::readsettings();
  for (const auto& r : rows) {
    platform::detail::keysetup();
    platform::detail::keyreset();
    for (const event& e : r.published) platform::detail::publish(e);
    for (int key : r.read) {
      ASSERT_TRUE(platform::detail::keywaiting()) << r.told;
      EXPECT_EQ(platform::getch(), key) << r.told;
    }
    EXPECT_FALSE(platform::detail::keywaiting()) << r.told << ": a failure is published once";
    EXPECT_EQ(platform::detail::devicefailure(), r.told);
  }
  platform::detail::keyreset();
  EXPECT_EQ(platform::detail::devicefailure(), "") << "a new run has no failure";
}

}  // namespace
