// Parameter animation: every mode on a table of cases, clamping, and the commands never animated.
#include <cmath>
#include <cstring>

#include "platform/crt_random.h"
#include "player/player.h"
#include "runtime/animation.h"
#include "runtime/command.h"
#include "runtime/curves.h"
#include "runtime/demo_clock.h"
#include "support/engine_fixture.h"

namespace {

class AnimationTest : public EngineTest {
protected:
    // Animates p1 of an Invert command whose stored p1 is `base`; returns the working value.
    int Animate(int base, double time) {
        Load("Invert " + std::to_string(base) + "\nEnd\n");
        std::memcpy(g_projectBase, g_project, kRecordSize);  // mid-frame: the stored project is the base
        g_pc = 0;
        g_frameTime = time;
        AnimateParameters();
        return ReadParam(0, 1);
    }
    void Set(int mode, float speed, float amplitude, float phase) {
        g_animMode = mode;
        g_animSpeed[1] = speed;
        g_animAmplitude[1] = amplitude;
        g_animPhase[1] = phase;
    }
};

TEST_F(AnimationTest, WaveformModes) {
    struct Case {
        int mode;
        float s, a, p;
        double t;
        int base, expected;
    } cases[] = {
        {0, 0, 0, 0, 50, 7, 7},            // all tables zero: the stored value
        {0, 0, 100, 90, 50, 7, 107},       // phase 90 degrees
        {0, 10, 1000, 0, 157.07963267948966, 0, 1000},  // x = pi / 2
        {8, 10, 1000, 0, 471.23889803846897, 0, 1000},  // |sin(3 pi / 2)|
        {0, 10, 1000, 0, 471.23889803846897, 0, -1000},
        {1, 0, 1000, 0, 50, 7, 7},         // speed 0: left as copied
        {1, 100, 1000, 0, 100, 5, 15},     // climbs by 0.1 per frame
        {1, 100, 1000, 0, 10050, 5, 10},   // and wraps at the amplitude: 1005 -> 5
        {2, 5, 1000, 0, 1000, 0, 250},     // f = 0.5: f squared
        {3, 5, 1000, 0, 1000, 0, 125},
        {4, 5, 1000, 0, 1000, 0, 840},     // fourth root of 0.5
        {6, 5, 1000, 0, 1000, 0, 707},
        {6, 5, 1000, -1200, 1000, 9, 0},   // a negative ramp has no root: 0
        {2, 5, 0, 0, 1000, 9, 9},          // zero amplitude contributes nothing
        {1, 5, 0, 0, 1000, 9, 9},
        {0, 1000, 32000, 0, 0, 32000, 32000},
        {0, 0, 30000, 90, 0, 10000, -25536},  // 40000 wraps to 16 bits
    };
    for (const Case& c : cases) {
        Set(c.mode, c.s, c.a, c.p);
        EXPECT_EQ(Animate(c.base, c.t), c.expected) << "mode " << c.mode << " t " << c.t;
    }
}

TEST_F(AnimationTest, InfiniteTimeGivesNoNumberAndSoZero) {
    Set(0, 0, 0, 0);
    EXPECT_EQ(Animate(123, std::numeric_limits<double>::infinity()), 0);
}

TEST_F(AnimationTest, ClampingAppliesAfterTheWaveExceptForCurves) {
    Set(0, 0, 150, 90);
    g_animClamp = 1;
    g_animMin[1] = 0;
    g_animMax[1] = 100;
    EXPECT_EQ(Animate(0, 0), 100);
    Set(0, 0, 20, -90);
    EXPECT_EQ(Animate(0, 0), 0);
    g_animClamp = 2;  // only 1 turns clamping on
    EXPECT_EQ(Animate(0, 0), -20);
}

TEST_F(AnimationTest, RandomModeContinuesTheSharedSequence) {
    Set(5, 1, 1000, 0);
    platform::CrtSrand(0);
    platform::CrtRand();
    platform::CrtRand();
    const int third = [] {
        platform::CrtSrand(0);
        platform::CrtRand();
        platform::CrtRand();
        return platform::CrtRand();
    }();
    platform::CrtSrand(0);
    platform::CrtRand();
    platform::CrtRand();
    EXPECT_EQ(Animate(500, 0), ToInt16Wrap((2.0 * third - 32767.0) * 1000 / 32768.0));
}

TEST_F(AnimationTest, CurveMode) {
    const int curve = 4;
    g_curveLength[curve] = 4;
    const float keys[] = {0.f, 1.f, 2.f, 3.f};
    for (int k = 0; k < 4; ++k) {
        g_curveX[curve][k] = keys[k];
        g_curveY[curve][k] = 10.f * keys[k];
    }
    g_animCurve[1] = curve;
    g_animClamp = 1;
    g_animMax[1] = 0;  // ignored in curve mode
    Set(7, 1, 0, 0);
    EXPECT_EQ(Animate(5, 1500), 15 * 1000 + 5);  // t' = 1.5: value 15
    EXPECT_EQ(Animate(5, 2500), 2 * 1000 + 5);   // past key k = 2: the key time 2, not its value
    g_animCurve[1] = 300;                         // no such curve: left as copied
    EXPECT_EQ(Animate(5, 1500), 5);
    g_animCurve[1] = 5;                           // fewer than two keys: value 0
    g_curveLength[5] = 1;
    EXPECT_EQ(Animate(5, 1500), 5);
}

TEST_F(AnimationTest, CurveModeAtSinglePrecisionAndItsKeyLimit) {
    // Demo time 100 is key time 0.1 exactly as the curve stores it: the value is key 1's own, 0.5.
    const float keys[] = {0.f, 0.1f, 0.2f};
    for (int k = 0; k < 3; ++k) {
        g_curveX[6][k] = keys[k];
        g_curveY[6][k] = 5.f * keys[k];
    }
    g_curveLength[6] = 3;
    // A long curve: keys every 0.01, but nothing past key 1000 (time 10) is ever read.
    for (int k = 0; k < 2000; ++k) {
        g_curveX[7][k] = static_cast<float>(k) / 100.f;
        g_curveY[7][k] = 3.f;
    }
    g_curveLength[7] = 2000;
    Set(7, 1, 0, 0);
    g_animCurve[1] = 6;
    EXPECT_EQ(Animate(5, 100), 500 + 5);
    g_animCurve[1] = 7;
    EXPECT_EQ(Animate(5, 9000), 3000 + 5);   // inside the keys: their value
    EXPECT_EQ(Animate(5, 10500), 10000 + 5);  // past key 1000: its key time, 10
}

TEST_F(AnimationTest, TableCommandsAreNeverAnimated) {
    Set(0, 0, 100, 90);
    for (const char* command : {"AnimSpeed", "AnimPhase", "AnimAmplitude", "AnimMax", "AnimMin", "AnimClamp",
                                "AnimModeCurve"}) {
        Load(std::string(command) + " 3\nEnd\n");
        std::memcpy(g_projectBase, g_project, kRecordSize);
        g_pc = 0;
        AnimateParameters();
        EXPECT_EQ(ReadParam(0, 1), 3) << command;
    }
}

TEST_F(AnimationTest, ModeCommandsSetTheModeAndCurves) {
    Load("AnimModeSaw\nAnimModeCurve 7 8\nEnd\n");
    RenderFrame();
    EXPECT_EQ(g_animMode, 7);
    EXPECT_EQ(g_animCurve[2], 8);
}

}  // namespace
