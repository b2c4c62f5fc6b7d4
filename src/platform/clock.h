// The high-resolution counter behind the millisecond clock. Tests and the frame renderer replace the
// source to run on simulated time.
#pragma once

#include <cstdint>

namespace platform {

// Counter ticks per second (1e9 for the default nanosecond counter); 0 when unavailable.
std::int64_t CounterFrequency();
std::int64_t CounterNow();

// Replaces the counter (ticks of the given frequency). Null restores the system counter.
void SetCounterSource(std::int64_t (*now)(), std::int64_t frequency);

}  // namespace platform
