/*
 * Checks keyboard input at three levels: when a scripted key starts waiting, how one key or
 * terminal answer is cut out of a stream of bytes, and how published device events come out of
 * getch. The scripted key is set through the environment, which readsettings must read again after
 * every change; keysetup and keyreset then prepare a run. Environment and settings are shared by
 * the whole process, so the tests that set the variable unset it at their end. The byte reader
 * needs none of this: it takes its bytes from a callable, here a fake terminal with its own clock,
 * so no test of it really waits.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/config.h"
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
    // Counts the looks that found no key. For n = 2 the first two calls of kbhit give zero and the
    // third does not, so passes ends at 2; for n = 0 the very first look finds the key.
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
    // Seconds are held as whole nanoseconds: 2.5s is 2500000000 and .000000001s is 1. A count of
    // passes may fill all 64 bits; the row one above UINT64_MAX must be refused, not wrapped round
    // to 0.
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
      // "0" and "0s" both give at = 0, so this flag alone tells them apart.
      EXPECT_EQ(key.bytime, r.bytime) << r.text;
      EXPECT_EQ(key.at, r.at) << r.text;
      continue;
    }
    // Stops the test here if the list is empty, since bad[0] is read next.
    ASSERT_EQ(bad.size(), 1u) << r.text;
    EXPECT_EQ(bad[0].line, "graphics: JULIAPLOT_KEY_AFTER: \"" + std::string(r.text) +
                               "\" is neither a number of passes nor seconds such as 2.5s");
    EXPECT_EQ(bad[0].kind, platform::settingsBadGraphics) << r.text;
    EXPECT_FALSE(key.scripted) << "a malformed key keeps the default, none: " << r.text;
  }
  unsetenv("JULIAPLOT_KEY_AFTER");
}

// Bytes as a terminal sends them: pieces, each arriving gap nanoseconds
// after the one before, the first at once.
struct piece {
  // Counted from the piece before, not from the start: gaps of 0, late and late arrive at 0, late
  // and twice late.
  uint64_t gap;
  std::string bytes;
};

// A terminal on a clock of its own: byte(wait) gives the next byte when it
// has arrived by then, waiting up to wait for it, else -1 with the time
// waited gone by.
struct faketerminal {
  // Arrival times never go down, because the gaps are unsigned and added up; byte() relies on this
  // when it looks only at the next one.
  std::vector<std::pair<uint64_t, unsigned char>> bytes;  // arrival, byte
  size_t read = 0;
  uint64_t now = 0;

  explicit faketerminal(const std::vector<piece>& pieces) {
    uint64_t at = 0;
    for (const piece& p : pieces) {
      at += p.gap;
      for (char c : p.bytes) bytes.emplace_back(at, static_cast<unsigned char>(c));
    }
  }
  int byte(uint64_t wait) {
    // A byte arriving exactly at now + wait still counts as in time. After the last byte every
    // wait runs out in full, as with a terminal that has fallen silent.
    if (read == bytes.size() || bytes[read].first > now + wait) {
      now += wait;
      return -1;
    }
    // A byte that arrived while the reader was busy elsewhere is handed over at once; the clock
    // must not go back to its arrival.
    now = std::max(now, bytes[read].first);
    // Stored unsigned, so bytes from 0x80 up come out as 128 to 255 and cannot be taken for the -1
    // that means nothing came.
    return bytes[read++].second;
  }
};

// One key read whole from what the terminal sends, whole or split by a slow
// link; the terminal's answers to its questions (the device attributes,
// kitty's graphics answer) are no key, and give what they said.
TEST(terminalkey, ReadsOneKeyWholeAndTellsAnswersFromKeys) {
  using platform::config::escapewait;
  using platform::config::replywait;
  // soon falls within escapewait, late is halfway between the two waits, and never outlasts both.
  // So a late piece shows which wait the reader used: "[A" coming late after ESC is left unread
  // and the key is Escape alone, while the late pieces of an awaited DA answer are still joined.
  const uint64_t soon = escapewait / 2, late = (escapewait + replywait) / 2, never = 2 * replywait;
  const struct {
    const char* what;
    std::vector<piece> sent;
    // The text without its frame: ESC [ ? 62;4 c gives "62;4". A mouse report keeps its < and its
    // last letter, since M and m tell a press from a release.
    std::string reply;  // what an answer said
    // For F5 followed by q this is 5: ESC [ 1 5 ~ are taken and the q stays.
    size_t read;        // bytes taken: the rest is the next key's
    // A key gives its first byte, so arrows, function keys and Alt-x all give 0x1b, and 0 means
    // the terminal has gone. Negative values are no keys: -1 a device attributes answer, -2
    // kitty's, -3 a mouse report, -4 a mode's answer.
    int key;            // as terminalkey gives it
    bool awaited;       // the terminal was asked, ESC [ c
    // The flag goes in and comes out: a device attributes answer clears it, while keys and the
    // other answers leave it as it was.
    bool awaitedafter;
    bool mouse = false;  // the mouse is reported
  } rows[] = {
      {"nothing: the terminal has gone", {}, "", 0, 0, false, false},
      {"a letter", {{0, "q"}}, "", 1, 'q', false, false},
      {"one letter at a time", {{0, "ab"}}, "", 1, 'a', false, false},
      {"Enter", {{0, "\r"}}, "", 1, '\r', false, false},
      {"Escape alone", {{0, "\x1b"}}, "", 1, 0x1b, false, false},
      {"Escape, then a letter too late", {{0, "\x1b"}, {never, "q"}}, "", 1, 0x1b, false, false},
      {"an arrow, whole", {{0, "\x1b[A"}}, "", 3, 0x1b, false, false},
      {"an arrow, split", {{0, "\x1b"}, {soon, "[A"}}, "", 3, 0x1b, false, false},
      {"an arrow split too long", {{0, "\x1b"}, {late, "[A"}}, "", 1, 0x1b, false, false},
      {"F5, with parameters", {{0, "\x1b[15~q"}}, "", 5, 0x1b, false, false},
      {"F1 as SS3", {{0, "\x1bOPq"}}, "", 3, 0x1b, false, false},
      {"Alt-x", {{0, "\x1bx"}}, "", 2, 0x1b, false, false},
      {"UTF-8 of two bytes", {{0, "\xc3\xa9q"}}, "", 2, 0xc3, false, false},
      {"UTF-8 of three, split", {{0, "\xe2"}, {soon, "\x82\xac"}}, "", 3, 0xe2, false, false},
      {"UTF-8 of four", {{0, "\xf0\x9f\x98\x80"}}, "", 4, 0xf0, false, false},
      {"DA, asked for", {{0, "\x1b[?62;4c"}}, "62;4", 8, -1, true, false},
      {"DA, not asked for", {{0, "\x1b[?62;4c"}}, "62;4", 8, -1, false, false},
      {"DA split, asked", {{0, "\x1b"}, {late, "[?6"}, {late, "5;4c"}}, "65;4", 8, -1, true, false},
      {"DA split, not asked for", {{0, "\x1b"}, {late, "[?65;4c"}}, "", 1, 0x1b, false, false},
      {"ESC [ c is no answer", {{0, "\x1b[c"}}, "", 3, 0x1b, true, true},
      {"ESC [ ? c is no answer", {{0, "\x1b[?c"}}, "", 4, 0x1b, true, true},
      {"kitty's", {{0, "\x1b_Gi=31;OK\x1b\\"}}, "i=31;OK", 12, -2, false, false},
      {"kitty's, split", {{0, "\x1b_G"}, {late, "i=1;EIO\x1b\\"}}, "i=1;EIO", 12, -2, true, true},
      {"kitty's, ESC \\ split",
       {{0, "\x1b_Gi=1;OK\x1b"}, {soon, "\\"}},
       "i=1;OK",
       11,
       -2,
       false,
       false},
      {"an APC not kitty's", {{0, "\x1b_Xyz\x1b\\"}}, "", 7, 0x1b, false, false},
      {"kitty's never ended", {{0, "\x1b_Gi=31;OK"}}, "", 10, 0x1b, false, false},
      {"a mode's answer", {{0, "\x1b[?1016;2$yq"}}, "1016;2", 11, -4, true, true},
      {"a mode's answer, late", {{0, "\x1b[?1007;1$y"}}, "1007;1", 11, -4, false, false},
      {"a mode's look-alike", {{0, "\x1b[?1007;1yq"}}, "", 10, 0x1b, false, false},
      {"a press", {{0, "\x1b[<0;10;5Mq"}}, "<0;10;5M", 10, -3, false, false},
      {"a release", {{0, "\x1b[<2;213;47m"}}, "<2;213;47m", 12, -3, false, false},
      {"a move, among keys", {{0, "\x1b[<32;1;1Mq"}}, "<32;1;1M", 10, -3, false, false},
      {"a press, split after ESC",
       {{0, "\x1b"}, {soon, "[<0;10;5M"}},
       "<0;10;5M",
       10,
       -3,
       false,
       false},
      {"a press, split after ESC [ <, taking long",
       {{0, "\x1b[<6"}, {late, "4;1"}, {late, "0;5M"}},
       "<64;10;5M",
       11,
       -3,
       false,
       false},
      {"a press, split too late", {{0, "\x1b"}, {late, "[<0;10;5M"}}, "", 1, 0x1b, false, false},
      {"a report broken off", {{0, "\x1b[<0;1"}, {never, "q"}}, "<0;1", 6, -3, false, false},
      {"an old report", {{0, "\x1b[M !!q"}}, "M !!", 6, -3, false, false},
      {"an old report, split", {{0, "\x1b[M"}, {late, " !!"}}, "M !!", 6, -3, false, false},
      {"ESC [ M alone", {{0, "\x1b[M"}, {never, " "}}, "", 3, 0x1b, false, false},
      {"Shift-F1 is a key", {{0, "\x1b[1;2P"}}, "", 6, 0x1b, false, false},
      {"a press split after ESC [, the mouse reported",
       {{0, "\x1b["}, {late, "<64;50;25M"}},
       "<64;50;25M",
       12,
       -3,
       false,
       false,
       true},
      {"a press split after ESC [, no mouse",
       {{0, "\x1b["}, {late, "<64;50;25M"}},
       "",
       2,
       0x1b,
       false,
       false},
      {"Escape alone, the mouse reported",
       {{0, "\x1b"}, {never, "q"}},
       "",
       1,
       0x1b,
       false,
       false,
       true},
      {"an arrow, the mouse reported", {{0, "\x1b[Aq"}}, "", 3, 0x1b, false, false, true},
      {"an arrow split, the mouse reported",
       {{0, "\x1b"}, {soon, "[A"}},
       "",
       3,
       0x1b,
       false,
       false,
       true},
      {"ESC [ alone, the mouse reported",
       {{0, "\x1b["}, {never, "q"}},
       "",
       2,
       0x1b,
       false,
       false,
       true},
  };

  for (const auto& r : rows) {
    faketerminal t(r.sent);
    // A copy, because readkey changes the flag and the rows are const.
    bool awaited = r.awaited;
    std::string reply;
    // The terminal is captured by reference, so that its count of bytes taken can be checked after
    // the call.
    int key = platform::detail::readkey([&t](uint64_t wait) { return t.byte(wait); }, awaited,
                                        &reply, r.mouse);
    EXPECT_EQ(key, r.key) << r.what;
    EXPECT_EQ(reply, r.reply) << r.what;
    EXPECT_EQ(t.read, r.read) << r.what;
    EXPECT_EQ(awaited, r.awaitedafter) << r.what;
  }
}

// What the devices publish reaches the drawing in order, each once: keys
// as themselves, a close and a failure as the key 0 that ends the drawing,
// and of the failures only the first, whose reason is the one told.
TEST(channel, EventsArriveInOrderAndTheFirstFailureIsToldOnce) {
  using platform::detail::event;
  const struct {
    std::vector<event> published;
    // A second failure adds no 0 of its own: in the third row three events are published but only
    // 0 and 'x' are read.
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
  // Reads the settings again with the variable gone, so that no scripted key from an earlier test
  // turns up among the published ones.
  platform::detail::readsettings();
  for (const auto& r : rows) {
    platform::detail::keysetup();
    // Clears the failure told in the row before; without it the rows that expect no reason would
    // find the old one.
    platform::detail::keyreset();
    for (const event& e : r.published) platform::detail::publish(e);
    for (int key : r.read) {
      // Ends the test when an event went missing, so getch is called only with a key waiting.
      ASSERT_TRUE(platform::detail::keywaiting()) << r.told;
      EXPECT_EQ(platform::getch(), key) << r.told;
    }
    EXPECT_FALSE(platform::detail::keywaiting()) << r.told << ": a failure is published once";
    // The reason outlasts the reading of its key 0 and stays until the next keyreset.
    EXPECT_EQ(platform::detail::devicefailure(), r.told);
  }
  platform::detail::keyreset();
  EXPECT_EQ(platform::detail::devicefailure(), "") << "a new run has no failure";
}

}  // namespace
