// The curve paths end to end: a project lays a spline through points on the line y = 2x, stores it as a
// curve, and moves a rectangle along it by curve animation and by the curve driver; the spline follows the
// view scroll.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "image/image_state.h"
#include "platform/gpu/math.h"
#include "player/player.h"
#include "render/mesh_slots.h"
#include "render/presets.h"
#include "render/scratch_mesh.h"
#include "render/texture_slots.h"
#include "render/transforms.h"
#include "runtime/curves.h"
#include "runtime/demo_clock.h"
#include "runtime/display.h"
#include "support/engine_fixture.h"

namespace {

// Six points (0, 0), (1, 2), ... (5, 10), ten samples per span, stored as curve 5: the spline's next index is
// 7, so the curve is (7 - 3) x 10 = 40 points long with 70 stored. Every sample lies on y = 2x; sample 10 g
// is control point g + 1 at x = g, and on the spans whose outer points are both real (g = 1 .. 3) x runs
// evenly: sample k lies at x = k / 10.
const char* const kCurveProgram =
    "ViewScroll\n"
    "PathSpline 9 0 0 255 255 255\n"
    "PathPoint 0 0 0\nPathPoint 1000 2000 0\nPathPoint 2000 4000 0\n"
    "PathPoint 3000 6000 0\nPathPoint 4000 8000 0\nPathPoint 5000 10000 0\n"
    "StoreCurve 5\n";

class CurvePathsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        g_aspectFactorX = g_aspectFactorY = 1.f;
        g_bindLock = -1;
        g_meshSlotVB[0] = g_device->CreateBuffer(4096 * sizeof(EngineVertex));
        g_meshSlotIB[0] = g_device->CreateBuffer(6 * 4096 * sizeof(std::uint32_t));
        g_device->SetDrawObserver([this](const gpu::DrawRecord& d) { draws_.push_back(d); });
    }
    void Frame(const std::string& program, double time) {
        draws_.clear();
        Load(std::string(kCurveProgram) + program + "\nEnd\n");
        g_frameTime = time;
        RenderFrame();
    }
    // The left edge and bottom of the zero-sized rectangle the frame drew last: its centre.
    std::pair<float, float> RectCentre() {
        std::vector<EngineVertex> v(1);
        EXPECT_TRUE(g_device->ReadBuffer(g_meshSlotVB[0], 0, v.data(), sizeof(EngineVertex)));
        return {v[0].x, v[0].y};
    }
    std::vector<gpu::DrawRecord> draws_;
};

TEST_F(CurvePathsTest, StoredSplineIsACurveOnTheLineThatFollowsTheViewScroll) {
    Frame("", 500.0);
    EXPECT_EQ(g_curveLength[5], 40);
    for (int k = 0; k < 70; ++k) EXPECT_NEAR(g_curveY[5][k], 2.f * g_curveX[5][k], 1e-5) << k;
    for (int k = 10; k < 40; ++k) EXPECT_NEAR(g_curveX[5][k], k / 10.0, 1e-6) << k;
    ASSERT_EQ(draws_.size(), 1u);
    const gpu::Mat4 scroll = gpu::MatTranslation(-0.5f, 0.f, 0.f);
    EXPECT_EQ(std::memcmp(&draws_[0].view, &scroll, sizeof scroll), 0) << "the spline is drawn in the scrolled view";
    EXPECT_EQ(std::memcmp(&draws_[0].world, &g_world, sizeof g_world), 0);
}

TEST_F(CurvePathsTest, CurveAnimationMovesARectangleAlongTheCurve) {
    // Mode 7 on p1 and p2: key times are the curve's x, values its y, both times 1000; t' = frames / 1000.
    // Inside the keys the value is 2 t'; past key k = min(40 - 2, 1000) = 38 (x = 3.8) it is that key's time.
    const std::string animated = "AnimModeCurve 5\nAnimSpeed 1\nRect 0 0 0 0 0 255 255 255 0\nAnimModeSine";
    struct Case {
        double time;
        float x;
    } cases[] = {{2500.0, 5.f}, {1250.0, 2.5f}, {3700.0, 7.4f}, {3900.0, 3.8f}};
    for (const Case& c : cases) {
        Frame(animated, c.time);
        ASSERT_EQ(draws_.size(), 2u) << c.time;
        EXPECT_NEAR(RectCentre().first, c.x, 0.0015) << c.time;
    }
}

TEST_F(CurvePathsTest, CurveDriverEndModesPlaceTheRectangle) {
    // Speed p5 points per 1000 frames: position = p5 t / 1000, limited by the end mode on length 40.
    // Point 10 g lies on control point g: (g - 1, 2 (g - 1)).
    struct Case {
        const char* driver;
        double time;
        float x, y;
    } cases[] = {
        {"CurveDriver 5 1 2 0 1000 0", 20.0, 2.f, 4.f},    // point 20
        {"CurveDriver 5 1 2 0 1000 0", 100.0, 4.f, 8.f},   // held at point 40
        {"CurveDriver 5 1 2 0 1000 1", 100.0, 2.f, 4.f},   // looped: 100 mod 40 = 20
        {"CurveDriver 5 1 2 0 1000 2", 50.0, 5.f, 10.f},   // no limit: point 50
        {"CurveDriver 5 1 2 0 500 0", 70.0, 3.5f, 7.f},    // point 35: halfway along span 3
    };
    for (const Case& c : cases) {
        Frame(std::string("AnimModeSine\n") + c.driver + "\nRect 0 0 0 0 0 255 255 255 0", c.time);
        ASSERT_EQ(draws_.size(), 2u) << c.driver;
        const auto [x, y] = RectCentre();
        EXPECT_NEAR(x, c.x, 0.0015) << c.driver << " at " << c.time;
        EXPECT_NEAR(y, c.y, 0.0015) << c.driver << " at " << c.time;
    }
}

}  // namespace
