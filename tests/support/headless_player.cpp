#include "support/headless_player.h"

#include "platform/clock.h"
#include "platform/message_box.h"
#include "player/player.h"
#include "runtime/engine_state.h"

int StartHeadlessPlayer(std::int64_t (*now)()) {
    platform::RecordMessageBoxes();
    platform::SetCounterSource(now, 1000000000);
    StartupOptions options;
    options.headless = true;
    options.showDialog = false;
    options.audio = false;
    const int started = InitDemo(options);
    InitTimer();
    return started;
}
