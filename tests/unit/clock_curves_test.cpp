// The clock command, the view scroll, the curve driver and the curve store.
#include <cmath>
#include <cstring>

#include "image/image_state.h"
#include "player/player.h"
#include "render/scratch_mesh.h"
#include "runtime/command.h"
#include "runtime/curves.h"
#include "runtime/demo_clock.h"
#include "runtime/opcodes.h"
#include "support/engine_fixture.h"

namespace {

class ClockTest : public EngineTest {};

TEST_F(ClockTest, ClockCommandSetsDemoTimeAndStoresTheFrame) {
    struct Case {
        double ms, frameTime;
        int stored;
    } cases[] = {
        {1510.0, 90.6, 90},
        {1666.66666, 100.0, 100},  // 99.9999996 frames is frame 100 at single precision
    };
    for (const Case& c : cases) {
        Load("Time\nEnd\n");
        SetClockMs(c.ms);
        RenderFrame();
        EXPECT_NEAR(g_frameTime, c.frameTime, 1e-4) << c.ms;
        EXPECT_EQ(ReadParam(0, 1), c.stored) << c.ms;  // between frames g_project is the stored project
        EXPECT_EQ(g_viewScrollOn, 1) << "the clock command turns the view scroll on";
    }
}

TEST_F(ClockTest, ReadingsBeforeTheStartGiveTimeZeroButScrollBack) {
    Load("Time\nEnd\n");
    SetClockMs(-500.0);
    g_pc = 0;
    OpTime();
    EXPECT_EQ(g_frameTime, 0.0);
    EXPECT_GT(g_scrollView.m[3][0], 0.f);  // the scroll saw the negative time
    EXPECT_EQ(g_viewScrollOn, 1);
}

TEST_F(ClockTest, ClockNotStartedReadsInfinityAndStoresZero) {
    Load("Time 77\nEnd\n");
    g_ticksPerMs = 0.0;
    RenderFrame();
    EXPECT_TRUE(std::isinf(g_frameTime));
    EXPECT_EQ(ReadParam(0, 1), 0);
}

class CurveDriverTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Curve 3: 200 points, x = k, y = 2k, z = -k; length 100.
        for (int k = 0; k < 200; ++k) {
            g_curveX[3][k] = static_cast<float>(k);
            g_curveY[3][k] = 2.f * k;
            g_curveZ[3][k] = -static_cast<float>(k);
        }
        g_curveLength[3] = 100;
    }
    // Runs the driver at `time` and returns the stored p1 of the command after it.
    int Drive(const std::string& driver, double time) {
        Load("Invert\n" + driver + "\nDesaturate\nEnd\n");
        std::memcpy(g_projectBase, g_project, 4 * kRecordSize);
        g_frameTime = time;
        g_pc = Offset(1);
        OpCurveDriver();
        return ReadStoredParam(Offset(2), 1);
    }
};

TEST_F(CurveDriverTest, EndModes) {
    struct Case {
        const char* driver;
        double time;
        int expected;
    } cases[] = {
        {"CurveDriver 3 1 0 0 1000 0", 50, 50000},    // point 50, times 1000 (wraps in 16 bits)
        {"CurveDriver 3 1 0 0 10 0", 5000, 50000},
        {"CurveDriver 3 1 0 0 1000 0", 150, 100000},  // held at the end, point 100
        {"CurveDriver 3 1 0 0 1000 1", 100, 0},       // looping: back at 0
        {"CurveDriver 3 1 0 0 10 1", 15000, 50000},
        {"CurveDriver 3 1 0 0 10 2", 15000, 150000},  // no limit
    };
    for (const Case& c : cases)
        EXPECT_EQ(Drive(c.driver, c.time), static_cast<std::int16_t>(c.expected & 0xFFFF)) << c.driver << " at " << c.time;
}

TEST_F(CurveDriverTest, WritesOnlyTheNamedParametersOfTheNextCommandInTheStoredProject) {
    Drive("CurveDriver 3 0 5 -1 10 0", 200);  // point 2: y = 4
    EXPECT_EQ(ReadStoredParam(Offset(2), 5), 4000);
    EXPECT_EQ(ReadStoredParam(Offset(2), 1), 0);
    EXPECT_EQ(ReadParam(Offset(2), 5), 0) << "the working copy is untouched";
}

TEST_F(CurveDriverTest, OutOfRangeCurvesParametersAndPositionsStayInside) {
    EXPECT_EQ(Drive("CurveDriver 300 1 0 0 10 0", 200), 0);
    Drive("CurveDriver 3 200 0 0 10 0", 200);  // parameter 200 does not exist: nothing written
    for (int w = 1; w < 128; ++w) EXPECT_EQ(ReadStoredParam(Offset(2), w), 0);
    g_curveLength[3] = 0;
    EXPECT_EQ(Drive("CurveDriver 3 1 0 0 32767 1", 4738), 0);  // loop over an empty curve: point 0
    g_curveLength[3] = 10240;
    Drive("CurveDriver 255 1 2 3 32767 2", 4738);  // far past the end: read at the last point pair
    Drive("CurveDriver 3 1 0 0 10 0", std::numeric_limits<double>::infinity());
}

TEST_F(CurveDriverTest, OnlyTheLastDriverOfARowActs) {
    Load("CurveDriver 3 1 0 0 10 0\nCurveDriver 3 2 0 0 10 0\nInvert\nEnd\n");
    g_frameTime = 200;
    RenderFrame();
    EXPECT_EQ(ReadParam(Offset(1), 1), 3) << "the first driver wrote nothing";
    EXPECT_EQ(ReadParam(Offset(2), 2), 2000);
}

TEST_F(ClockTest, StoreCurveFromTheLastPathSpline) {
    g_splineSamplesPerSpan = 10;
    g_pathPoints.next = 7;
    for (int k = 0; k < 80; ++k) g_scratchVertices[k].x = static_cast<float>(k);
    Load("StoreCurve 9\nEnd\n");
    RenderFrame();
    EXPECT_EQ(g_curveLength[9], 40);
    EXPECT_EQ(g_curveX[9][69], 69.f);
    EXPECT_EQ(g_curveX[9][70], 0.f);

    g_pathPoints.next = 2;
    g_splineSamplesPerSpan = 10000;
    RenderFrame();
    EXPECT_EQ(g_curveLength[9], 0);
}

}  // namespace
