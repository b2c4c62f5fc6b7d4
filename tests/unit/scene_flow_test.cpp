// Numbered scene calls with time windows, nesting and its limit, returns and the per-scene reset.
#include "player/player.h"
#include "render/mesh_slots.h"
#include "render/presets.h"
#include "render/transforms.h"
#include "runtime/animation.h"
#include "runtime/command.h"
#include "runtime/demo_clock.h"
#include "runtime/display.h"
#include "runtime/interpreter.h"
#include "runtime/opcodes.h"
#include "runtime/scene_stack.h"
#include "support/engine_fixture.h"

namespace {

class SceneFlowTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Record(kOpInvert);
        Record(kOpDesaturate);
    }
    int Count(std::int32_t opcode) { return static_cast<int>(std::count(Calls().begin(), Calls().end(), opcode)); }
};

TEST_F(SceneFlowTest, WindowIncludesBothEnds) {
    Load("SceneCall 1 1 100 p5=50\nDesaturate\nProgramEnd\nSceneStart\nInvert\nSceneReturn\nEnd\n");
    struct Case {
        double time;
        bool called;
    } cases[] = {{99.9, false}, {100.0, true}, {125.5, true}, {150.0, true}, {150.1, false}};
    for (const Case& c : cases) {
        Calls().clear();
        g_frameTime = c.time;
        RenderFrame();
        EXPECT_EQ(Count(kOpInvert), c.called ? 1 : 0) << c.time;
        EXPECT_EQ(Count(kOpDesaturate), 1) << "the walk goes on after the call at " << c.time;
    }
}

TEST_F(SceneFlowTest, MissingScenesAreNotCalledButTheWindowIsKept) {
    for (const char* scene : {"0", "-1", "3"}) {
        Load(std::string("SceneCall ") + scene + " 1 10 p5=20\nProgramEnd\nSceneStart\nInvert\nSceneReturn\n"
             "SceneStart\nInvert\nSceneReturn\nEnd\n");
        Calls().clear();
        g_sceneWindowStart = g_sceneWindowEnd = 0;
        g_frameTime = 15.0;
        RenderFrame();
        EXPECT_EQ(Count(kOpInvert), 0) << scene;
        EXPECT_EQ(g_sceneWindowStart, 10) << scene;
        EXPECT_EQ(g_sceneWindowEnd, 30) << scene;
    }
}

TEST_F(SceneFlowTest, MainStartIsNotCountedAsAScene) {
    Load("MainStart\nSceneCall 2\nProgramEnd\nSceneStart\nDesaturate\nSceneReturn\nSceneStart\nInvert\n"
         "SceneReturn\nEnd\n");
    RenderFrame();
    EXPECT_EQ(Calls(), (std::vector<std::int32_t>{kOpInvert}));
}

TEST_F(SceneFlowTest, NestingStopsAtTheDepthLimit) {
    // The Nop keeps each return from landing on the return command itself (a walk position that did
    // not change is stepped past).
    const char* program =
        "%sSceneCall 1\nDesaturate\nProgramEnd\nSceneStart\nInvert\nSceneCall 1\nNop\nSceneReturn\nEnd\n";
    struct Case {
        const char* limit;
        int calls;
    } cases[] = {{"", 64}, {"SetCallDepth 3\n", 3}, {"SetCallDepth 1\n", 64}, {"SetCallDepth 65\n", 64}};
    for (const Case& c : cases) {
        char text[256];
        std::snprintf(text, sizeof text, program, c.limit);
        Load(text);
        Calls().clear();
        g_callDepthLimit = 64;
        RenderFrame();
        EXPECT_EQ(Count(kOpInvert), c.calls) << c.limit;
        EXPECT_EQ(Count(kOpDesaturate), 1) << "the returns unwind to the main stream";
    }
}

TEST_F(SceneFlowTest, SceneCallingItselfTwiceEndsTheFrameAtTheCommandBudget) {
    // Within the depth limit the calls would fan out to 2^64 scenes; the walk stops at its budget and
    // the frame ends as at the program's end.
    Load("SceneCall 1\nDesaturate\nProgramEnd\nSceneStart\nInvert\nSceneCall 1\nSceneCall 1\nNop\n"
         "SceneReturn\nEnd\n");
    const std::uint64_t presents = g_device->PresentCount();
    RenderFrame();
    EXPECT_EQ(g_device->PresentCount(), presents + 1) << "the frame ended with its present";
    EXPECT_EQ(Count(kOpDesaturate), 0) << "nothing after the budget runs";
    // Every scene visit walks at least SceneStart, Invert, a call and the return.
    EXPECT_GT(Count(kOpInvert), kFrameCommandBudget / 8);
    EXPECT_LE(Count(kOpInvert), kFrameCommandBudget / 4);

    // The next frame starts afresh, with the call stack empty.
    Load("SceneCall 1\nDesaturate\nProgramEnd\nSceneStart\nInvert\nSceneReturn\nEnd\n");
    Calls().clear();
    RenderFrame();
    EXPECT_EQ(Calls(), (std::vector<std::int32_t>{kOpInvert, kOpDesaturate}));
}

TEST_F(SceneFlowTest, AnimationLeftByASceneCarriesOverItsReturn) {
    // Scene 1 leaves amplitude 100 at phase 90 behind: after its return every command is lifted by 100,
    // the second call too (it asks for scene 101, which does not exist), until the next scene start.
    Load("SceneCall 1\nSceneCall 1\nInvert 4\nProgramEnd\n"
         "SceneStart\nDesaturate\nAnimAmplitude 100\nAnimPhase 90\nSceneReturn\nEnd\n");
    g_opcodeTable[kOpInvert].procedure = [] { Calls().push_back(ReadParam(g_pc, 1)); };
    RenderFrame();
    EXPECT_EQ(Calls(), (std::vector<std::int32_t>{kOpDesaturate, 104}));
}

TEST_F(SceneFlowTest, ReturnAtDepthZeroGoesOnAndClosesABuild) {
    Load("MeshBegin 5\nSceneReturn\nInvert\nEnd\n");
    g_meshSlotVertexCount[5] = 0;
    RenderFrame();
    EXPECT_EQ(Count(kOpInvert), 1);
    EXPECT_EQ(g_meshBuildSlot, -1);
    EXPECT_EQ(g_meshSlotVertexCount[5], 0);
}

TEST_F(SceneFlowTest, SceneStartResetsTheSceneState) {
    Load("AnimAmplitude 5 5\nAnimSpeed 3\nSceneStart 1\nInvert\nEnd\n");
    g_animMode = 4;
    g_opcodeTable[kOpInvert].procedure = [] {
        EXPECT_EQ(g_animAmplitude[1], 0.f);
        EXPECT_EQ(g_animSpeed[1], 0.f);
        EXPECT_EQ(g_animMax[20], 32767.f);
        EXPECT_EQ(g_animMode, 4);  // the mode is kept
        // A flat scene on the back buffer: unit world and view, square projection, viewport preset 1.
        EXPECT_EQ(g_world.m[3][2], 1.f);
        EXPECT_EQ(g_device->GetTransform(gpu::Transform::View).m[3][2], 1.f);
        EXPECT_EQ(g_viewport.x, 384u);
        EXPECT_EQ(g_viewport.width, 512u);
        EXPECT_EQ(g_projection.m[1][1], 1.f);
        EXPECT_EQ(g_device->Rs().colorWrite, 7u);
    };
    RenderFrame();
}

// A scene starts on the engine's 68-byte vertex, whatever layout the drawing before it left.
TEST_F(SceneFlowTest, SceneStartSetsTheEngineVertexLayout) {
    for (const char* start : {"SceneStart 0", "MainStart 1"}) {
        SCOPED_TRACE(start);
        Load(std::string(start) + "\nEnd\n");
        g_device->SetLayout(gpu::VertexLayout::Particle());
        RenderFrame();
        const gpu::VertexLayout& layout = g_device->Layout();
        EXPECT_EQ(layout.stride, 68u);
        EXPECT_EQ(layout.normal, 12);
        EXPECT_EQ(layout.diffuse, 24);
        EXPECT_EQ(layout.texCoord[4], 60);
    }
}

TEST_F(SceneFlowTest, SceneStartOfA3DSceneKeepsWhatItIsTold) {
    Load("SceneStart 0 1 1\nInvert\nEnd\n");
    g_device->Rs().alphaBlend = true;
    g_projection.m[1][1] = 42.f;
    g_opcodeTable[kOpInvert].procedure = [] {
        EXPECT_FALSE(g_device->Rs().alphaBlend);
        EXPECT_FALSE(g_device->Rs().zWrite);
        EXPECT_TRUE(g_device->Rs().zEnable);
        EXPECT_TRUE(g_device->Rs().lighting);
        EXPECT_EQ(g_device->Rs().colorWrite, 15u);
        EXPECT_EQ(g_device->Rs().ambient, 0x00FFFFFFu);
        EXPECT_EQ(g_device->Stage(0).alphaOp, gpu::TexOp::SelectArg1);
        EXPECT_EQ(g_projection.m[1][1], 42.f);  // p3 keeps the projection
    };
    RenderFrame();
}

}  // namespace
