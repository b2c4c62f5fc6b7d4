// The frame walk, modifier chains, mesh-build appends, the start marker and the frame-end state.
#include <cstring>

#include "player/player.h"
#include "render/mesh_slots.h"
#include "render/scratch_mesh.h"
#include "render/texture_slots.h"
#include "render/transforms.h"
#include "runtime/animation.h"
#include "runtime/command.h"
#include "runtime/display.h"
#include "runtime/engine_buffers.h"
#include "runtime/interpreter.h"
#include "runtime/opcodes.h"
#include "support/engine_fixture.h"

namespace {

// The fixture records each run of the six opcodes, so Calls() lists the operators in the order
// they ran.
class InterpreterTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // A generator that runs its chain, three modifiers and two plain commands, all recorded.
        Record(kOpTorus, true);
        Record(kOpSelMove);
        Record(kOpTwist);
        Record(kOpUvFlip);
        Record(kOpInvert);
        Record(kOpDesaturate);
    }
    using Calls_ = std::vector<std::int32_t>;
};

TEST_F(InterpreterTest, ModifiersRunOnceInsideTheGeneratorsChain) {
    Load("Torus\nSelMove\nTwist\nUvFlip\nInvert\nEnd\n");
    RenderFrame();
    // SelMove, Twist and UvFlip run once, in order, inside Torus's chain. The walk then resumes at
    // Invert, so none of them repeats at top level.
    EXPECT_EQ(Calls(), (Calls_{kOpTorus, kOpSelMove, kOpTwist, kOpUvFlip, kOpInvert}));
}

TEST_F(InterpreterTest, EveryCommandIsAnimatedBeforeItRunsInsideChainsToo) {
    // Amplitude 100 at a phase of 90 degrees lifts p1 of every animated command by 100.
    g_animAmplitude[1] = 100.f;
    g_animPhase[1] = 90.f;
    // seen is static so the captureless lambdas below can reach it.
    static Calls_ seen;
    seen.clear();
    g_opcodeTable[kOpTorus].procedure = [] {
        seen.push_back(ReadParam(g_pc, 1));
        // This replacement has to call RunModifierChain itself, or SelMove and Twist would not run
        // inside Torus's chain.
        RunModifierChain();
    };
    for (int op : {kOpSelMove, kOpTwist, kOpInvert})
        g_opcodeTable[op].procedure = [] { seen.push_back(ReadParam(g_pc, 1)); };
    Load("Torus 1\nSelMove 2\nTwist 3\nInvert 4\nEnd\n");
    RenderFrame();
    EXPECT_EQ(seen, (Calls_{101, 102, 103, 104}));
}

TEST_F(InterpreterTest, ChainReachingTheEndEndsTheWalk) {
    // End reached inside the chain stops the whole frame, so the Invert after it never runs.
    Load("Torus\nSelMove\nEnd\nInvert\n");
    RenderFrame();
    EXPECT_EQ(Calls(), (Calls_{kOpTorus, kOpSelMove}));
}

TEST_F(InterpreterTest, OpcodeWithoutOperatorEndsAChainAndIsSteppedOver) {
    // Raw 9 has no operator: it ends Torus's chain, and SelMove after it still runs. Raw 300 and
    // Raw -5 are stepped over before Invert.
    Load("Torus\nRaw 9\nSelMove\nRaw 300\nRaw -5\nInvert\nEnd\n");
    RenderFrame();
    EXPECT_EQ(Calls(), (Calls_{kOpTorus, kOpSelMove, kOpInvert}));
}

TEST_F(InterpreterTest, ModifierAfterASceneStartRunsAtTopLevel) {
    // With no generator before it, SelMove runs as a plain top-level command.
    Load("SceneStart\nSelMove\nInvert\nEnd\n");
    RenderFrame();
    EXPECT_EQ(Calls(), (Calls_{kOpSelMove, kOpInvert}));
}

TEST_F(InterpreterTest, ProgramEndStopsTheWalk) {
    Load("Invert\nProgramEnd\nDesaturate\nEnd\n");
    RenderFrame();
    EXPECT_EQ(Calls(), (Calls_{kOpInvert}));
}

TEST_F(InterpreterTest, WalkWithoutAnEndStopsAtTheWorkingCopysEnd) {
    Load("Invert\n");
    // Every record of the project is set to Invert, so the walk only stops when it reaches the end
    // of the working copy, after kWorkingRecords calls.
    for (std::int32_t offset = 0; offset < kProjectBytes; offset += kRecordSize) WriteParam(offset, 0, kOpInvert);
    RenderFrame();
    EXPECT_EQ(Calls().size(), static_cast<std::size_t>(kWorkingRecords));
}

TEST_F(InterpreterTest, ShaderTextAtTheEndOfTheWorkingCopyIsNotRun) {
    Load("Invert\n");
    // A shader-text command whose 65,792 bytes would run past the working copy.
    WriteParam(kWorkingBytes - 2 * kRecordSize, 0, kOpShaderText);
    // Nops fill the space between the first Invert and the shader text, so nothing else is
    // recorded before it.
    for (std::int32_t offset = kRecordSize; offset < kWorkingBytes - 2 * kRecordSize; offset += kRecordSize)
        WriteParam(offset, 0, kOpNop);
    // The shader text is recorded as well, so any run of it would appear in Calls().
    Record(kOpShaderText);
    RenderFrame();
    EXPECT_EQ(Calls(), (Calls_{kOpInvert}));
}

TEST_F(InterpreterTest, StartMarkerIsWhereLaterFramesBegin) {
    Load("Desaturate\nFrameLoopStart\nInvert\nEnd\n");
    RenderFrame();
    EXPECT_EQ(Calls(), (Calls_{kOpDesaturate, kOpInvert}));
    EXPECT_EQ(g_startMarkerSet, 1);
    // The marker is set at record 1, so the second frame starts at Invert and Desaturate runs only
    // in the first frame.
    EXPECT_EQ(g_startPc, Offset(1));
    Calls().clear();
    RenderFrame();
    EXPECT_EQ(Calls(), (Calls_{kOpInvert}));
}

class MeshBuildAppendTest : public InterpreterTest {
protected:
    void SetUp() override {
        InterpreterTest::SetUp();
        // Three vertices and one triangle stand in for a generator's output.
        g_scratchVertexCount = 3;
        g_scratchTriangleCount = 1;
        g_scratchIndexCount = 3;
        for (int i = 0; i < 3; ++i) g_scratchIndices[i] = static_cast<std::uint32_t>(i);
    }
};

TEST_F(MeshBuildAppendTest, KindOneCommandsAppendToABuildAboveSlotZero) {
    // Appends: after the generator (not its modifier), after the state command, and the explicit append;
    // the mesh-begin and append commands themselves add nothing automatically.
    Load("MeshBegin 5\nTorus\nSelMove\nClearColor 0 0 0\nAppendMesh 5\nEnd\n");
    RenderFrame();
    // Three appends of three vertices and one triangle each give 9 vertices and 3 triangles.
    EXPECT_EQ(g_meshSlotVertexCount[5], 9);
    EXPECT_EQ(g_meshSlotTriangleCount[5], 3);
    // The scratch indices stay rebased after each append, so the third one adds six more on top of three.
    EXPECT_EQ(g_buildIndices[6], 9u);
    EXPECT_EQ(g_meshBuildSlot, 5);
}

TEST_F(MeshBuildAppendTest, BuildOnSlotZeroGetsOnlyExplicitAppends) {
    Load("MeshBegin 0\nTorus\nInvert\nAppendMesh 0\nEnd\n");
    RenderFrame();
    // On slot 0 the generator and Invert add nothing; the explicit append alone gives 3 vertices.
    EXPECT_EQ(g_meshSlotVertexCount[0], 3);
}

TEST_F(MeshBuildAppendTest, NopAppendsLikeAnyCommand) {
    Load("MeshBegin 2\nNop\nRaw 192\nRaw 9\nEnd\n");
    RenderFrame();
    // Two appends of three vertices give 6.
    EXPECT_EQ(g_meshSlotVertexCount[2], 6);
}

TEST_F(MeshBuildAppendTest, AppendPastTheVertexLimitIsDropped) {
    Load("MeshBegin 4\nInvert\nEnd\n");
    g_scratchVertexCount = 1048576;
    RenderFrame();
    EXPECT_EQ(g_meshSlotVertexCount[4], 1048576);  // exactly the limit is accepted
    // The slot is set again and the append is called directly, so this single extra vertex is the
    // one tested against the limit.
    g_meshBuildSlot = 4;
    g_scratchVertexCount = 1;
    AppendScratchToBuildSlot();
    // One vertex past the limit is rejected, leaving the count at 1,048,576.
    EXPECT_EQ(g_meshSlotVertexCount[4], 1048576);
}

TEST_F(InterpreterTest, FrameEndLeavesTheKnownState) {
    Load("Invert\nEnd\n");
    gpu::Device& device = *g_device;
    device.Stage(3).colorOp = gpu::TexOp::Add;
    device.Rs().cull = gpu::Cull::CW;
    device.EnableLight(2, true);
    device.Rs().fogEnable = true;
    device.SetPixelShader(gpu::ShaderId{7});
    // g_bindLock is set to 1 here; the frame end is expected to reset it to -1.
    g_bindLock = 1;
    const auto presents = device.PresentCount();
    RenderFrame();
    EXPECT_EQ(device.PresentCount(), presents + 1);
    EXPECT_EQ(device.Stage(3).colorOp, gpu::TexOp::Disable);
    EXPECT_EQ(device.Stage(0).colorOp, gpu::TexOp::Modulate);
    EXPECT_EQ(device.Rs().cull, gpu::Cull::None);
    EXPECT_FALSE(device.LightEnabled(2));
    EXPECT_FALSE(device.Rs().lighting);
    EXPECT_FALSE(device.Rs().fogEnable);
    EXPECT_EQ(device.Rs().colorWrite, 7u);
    EXPECT_EQ(device.PixelShader(), gpu::kNoShader);
    EXPECT_EQ(g_bindLock, -1);
    EXPECT_EQ(device.RenderTarget(), g_backBuffer);
    EXPECT_EQ(device.GetViewport().width, 1280u);
    EXPECT_EQ(0, std::memcmp(&device.GetTransform(gpu::Transform::View), &IdentityMatrix, sizeof(gpu::Mat4)));
    EXPECT_EQ(0, std::memcmp(&device.GetTransform(gpu::Transform::World), &g_world, sizeof(gpu::Mat4)));
    // The projection's [1][1] entry is expected to be 1.6666666, the same value as the aspect
    // factor used in the image-pass tests.
    EXPECT_FLOAT_EQ(device.GetTransform(gpu::Transform::Projection).m[1][1], 1.6666666f);
}

TEST_F(InterpreterTest, WorkingCopyWritesAreGoneNextFrame) {
    Load("Invert 7\nEnd\n");
    // Each run adds 1 to Invert's p1 in the working copy, so after two frames a persisting write
    // would show as 8 or 9 rather than 7.
    g_opcodeTable[kOpInvert].procedure = [] { WriteParam(g_pc, 1, ReadParam(g_pc, 1) + 1); };
    RenderFrame();
    RenderFrame();
    EXPECT_EQ(ReadParam(0, 1), 7);  // between frames g_project is the stored project again
}

}  // namespace
