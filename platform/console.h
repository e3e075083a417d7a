// The console's side that other rooms need: standard input forgotten for
// a new one (the dialogue's fuzzer), and whether text goes out in UTF-8.
#pragma once

namespace platform::detail {

// Forgets what standard input had buffered, for a new standard input.
void resetinput();

// Whether text goes out in UTF-8, on the console and in the terminal's
// drawing alike: where the locale's character set is UTF-8, and under the
// plain C and POSIX locales, which mostly mean that no locale was chosen
// (env -i, cron, a container) rather than a terminal without UTF-8.
bool utf8locale();

}  // namespace platform::detail
