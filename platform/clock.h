// The clock: a monotonic clock for every room, and what the clock that
// seeded the run answered, for the save's Description.
#pragma once

#include <cstdint>

namespace platform::detail {

// Nanoseconds of a monotonic clock.
uint64_t clocknow();

// What time() answered last, for the save's Description.
extern bool timetold;     // time has answered
extern int64_t timelast;  // its last answer

}  // namespace platform::detail
