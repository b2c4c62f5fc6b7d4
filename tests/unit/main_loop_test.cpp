// The main loop's idle turn: the demo's end and the 60 Hz pacing.
#include "player/player.h"
#include "runtime/demo_clock.h"
#include "support/engine_fixture.h"

namespace {

TEST(MainLoopTest, IdleTurns) {
    struct Case {
        double last, now;
        bool exit, frame;
        double lastAfter;
    } cases[] = {
        {0, 10, false, false, 0},
        {0, 16.6666, false, false, 0},
        {0, 16.6667, false, true, 16.6667},
        {16.6667, 116.67, false, true, 116.67},        // one frame, no catch-up
        {0, 4738 * kFramePeriodMs, false, true, 4738 * kFramePeriodMs},  // exactly the end still runs
        {0, 4738 * kFramePeriodMs + 0.01, true, false, 0},
    };
    for (const Case& c : cases) {
        g_demoStartMs = 0;
        g_lastFrameMs = c.last;
        const IdleDecision d = IdleStep(c.now);
        EXPECT_EQ(d.exit, c.exit) << c.now;
        EXPECT_EQ(d.runFrame, c.frame) << c.now;
        EXPECT_DOUBLE_EQ(g_lastFrameMs, c.lastAfter) << c.now;
    }
}

}  // namespace
