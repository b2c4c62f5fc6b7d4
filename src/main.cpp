// The demo player: a start-up dialog, then the embedded production in real time.
#include <cstdio>
#include <cstdlib>

#include "player/player.h"

int main() {
    const int code = PlayerMain();
    // The tear-down has left the device's objects and context to the end of the process: it ends here,
    // without the destructors and exit handlers that would free them one by one.
    std::fflush(nullptr);
    std::_Exit(code);
}
