// The whole player started headless, as the player tests and the production tests run it.
#pragma once

#include <cstdint>

// Starts the player on the headless device with no dialog, window or audio, on the project resource
// registered before, with the clock read from `now` (nanoseconds) and message boxes recorded, then
// starts the clock. Returns InitDemo's answer (1 to go on).
int StartHeadlessPlayer(std::int64_t (*now)());
