/*
 * Starts the whole player headless. Message boxes are recorded before InitDemo runs, and
 * StartHeadlessPlayer installs the nanosecond counter before start-up and starts the timer after
 * it.
 */
#include "support/headless_player.h"

#include "platform/clock.h"
#include "platform/message_box.h"
#include "player/player.h"
#include "runtime/demo_clock.h"

int InitHeadlessPlayer() {
    platform::RecordMessageBoxes();
    StartupOptions options;
    options.headless = true;
    options.showDialog = false;
    options.audio = false;
    return InitDemo(options);
}

int StartHeadlessPlayer(std::int64_t (*now)()) {
    platform::SetCounterSource(now, 1000000000);
    const int started = InitHeadlessPlayer();
    InitTimer();
    return started;
}
