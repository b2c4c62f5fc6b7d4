// The whole player started headless, as the player tests, the production tests and the benchmarks run it.
#pragma once

#include <cstdint>

// Starts the player on the headless device with no dialog, window or audio, on the project resource
// registered before, with message boxes recorded. Returns InitDemo's answer (1 to go on).
int InitHeadlessPlayer();

// InitHeadlessPlayer with the clock read from `now` (nanoseconds), then starts the clock.
int StartHeadlessPlayer(std::int64_t (*now)());
