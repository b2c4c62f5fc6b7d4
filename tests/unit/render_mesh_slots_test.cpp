// Mesh slots and builds on a device without graphics context (its buffers keep their bytes): slot
// growth, uploads, builds across commands, the particle quads and the guarded edge cases.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "player/player.h"
#include "render/mesh_slots.h"
#include "render/scratch_mesh.h"
#include "runtime/command.h"
#include "runtime/display.h"
#include "runtime/opcodes.h"
#include "support/engine_fixture.h"

namespace {

class MeshSlotTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The slot buffers as the start-up makes them: slot 0 large, slots 1..63 for one vertex.
        for (int slot = 0; slot < kMeshSlotsCreated; ++slot) {
            const std::size_t vertices = slot == 0 ? kSlot0Vertices : 1;
            const std::size_t indices = slot == 0 ? kSlot0Indices : 6;
            g_meshSlotVB[slot] = g_device->CreateBuffer(vertices * sizeof(EngineVertex));
            g_meshSlotIB[slot] = g_device->CreateBuffer(indices * sizeof(std::uint32_t));
            g_meshSlotVertexCount[slot] = g_meshSlotTriangleCount[slot] = g_meshSlotIndexCount[slot] = 0;
            g_meshSlotCapacity[slot] = 0;
        }
        g_lastMeshSlot = kMeshSlotsCreated - 1;
        g_currentBounds = {1.f, 2.f, 3.f, 4.f};
    }

    // A scratch mesh of n vertices (x = base + i) in a triangle fan order.
    static void MakeScratch(int n, float base = 0.f) {
        g_scratchVertexCount = n;
        g_scratchTriangleCount = n >= 3 ? n - 2 : 0;
        g_scratchIndexCount = 3 * g_scratchTriangleCount;
        for (int i = 0; i < n; ++i) {
            g_scratchVertices[i] = EngineVertex{};
            g_scratchVertices[i].x = base + static_cast<float>(i);
        }
        for (int t = 0; t < g_scratchTriangleCount; ++t) {
            g_scratchIndices[3 * t] = 0;
            g_scratchIndices[3 * t + 1] = static_cast<std::uint32_t>(t + 1);
            g_scratchIndices[3 * t + 2] = static_cast<std::uint32_t>(t + 2);
        }
    }

    static std::vector<std::uint32_t> SlotIndices(int slot, int count) {
        std::vector<std::uint32_t> out(static_cast<std::size_t>(count));
        EXPECT_TRUE(g_device->ReadBuffer(g_meshSlotIB[slot], 0, out.data(), out.size() * 4));
        return out;
    }

    static float SlotVertexX(int slot, int vertex) {
        EngineVertex v{};
        EXPECT_TRUE(g_device->ReadBuffer(g_meshSlotVB[slot], vertex * sizeof(EngineVertex), &v, sizeof v));
        return v.x;
    }
};

TEST_F(MeshSlotTest, StoreGrowsTheSlotAndKeepsBuffersThatFit) {
    MakeScratch(5);
    Run("StoreMesh 7", OpStoreMesh);
    EXPECT_EQ(g_meshSlotVertexCount[7], 5);
    EXPECT_EQ(g_meshSlotTriangleCount[7], 3);
    EXPECT_EQ(g_meshSlotIndexCount[7], 9);
    EXPECT_EQ(g_meshSlotCapacity[7], 5);
    EXPECT_GE(g_device->BufferSize(g_meshSlotVB[7]), 5 * sizeof(EngineVertex));
    EXPECT_EQ(SlotVertexX(7, 4), 4.f);
    EXPECT_EQ(SlotIndices(7, 9), (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3, 0, 3, 4}));
    EXPECT_EQ(g_slotBounds[7].radius, 4.f);

    // Cleared and stored again at the same size: the buffers stay.
    const gpu::BufferId vb = g_meshSlotVB[7], ib = g_meshSlotIB[7];
    Run("ClearMeshSlot 7", OpClearMeshSlot);
    EXPECT_EQ(g_meshSlotVertexCount[7], 0);
    EXPECT_EQ(g_meshSlotCapacity[7], 5);
    MakeScratch(5, 10.f);
    Run("StoreMesh 7", OpStoreMesh);
    EXPECT_EQ(g_meshSlotVB[7], vb);
    EXPECT_EQ(g_meshSlotIB[7], ib);
    EXPECT_EQ(SlotVertexX(7, 0), 10.f);

    // A store of nothing keeps the buffers (and asks nothing of the device).
    MakeScratch(0);
    Run("StoreMesh 7", OpStoreMesh);
    EXPECT_EQ(g_meshSlotVB[7], vb);
    EXPECT_EQ(g_meshSlotVertexCount[7], 0);
    EXPECT_TRUE(platform::RecordedMessageBoxes().empty());
}

// Slot 0 is the shared immediate-draw slot: a small store must not shrink it.
TEST_F(MeshSlotTest, SlotZeroKeepsItsLargeBuffers) {
    MakeScratch(4);
    Run("StoreMesh 0", OpStoreMesh);
    EXPECT_EQ(g_device->BufferSize(g_meshSlotVB[0]), std::size_t{kSlot0Vertices} * sizeof(EngineVertex));
    MakeScratch(100000);
    FillMeshSlot(0);
    EXPECT_EQ(SlotVertexX(0, 99999), 99999.f);
    EXPECT_TRUE(platform::RecordedMessageBoxes().empty());
}

// More than six indices per vertex: the index buffer is sized by the index count; indices that point
// past the slot's vertices are uploaded as 0.
TEST_F(MeshSlotTest, IndexBufferFollowsTheIndexCount) {
    MakeScratch(3);
    g_scratchTriangleCount = 10;
    g_scratchIndexCount = 30;
    for (int i = 0; i < 30; ++i) g_scratchIndices[i] = static_cast<std::uint32_t>(i % 3);
    g_scratchIndices[29] = 7;  // no such vertex
    Run("StoreMesh 3", OpStoreMesh);
    EXPECT_GE(g_device->BufferSize(g_meshSlotIB[3]), 30 * sizeof(std::uint32_t));
    const auto indices = SlotIndices(3, 30);
    EXPECT_EQ(indices[28], 1u);
    EXPECT_EQ(indices[29], 0u);
    EXPECT_TRUE(platform::RecordedMessageBoxes().empty());

    // An upload larger than the slot's buffers is refused and reported once.
    MakeScratch(50);
    FillMeshSlot(3);
    FillMeshSlot(3);
    ASSERT_EQ(platform::RecordedMessageBoxes().size(), 2u);  // vertices and indices, once each
    EXPECT_EQ(platform::RecordedMessageBoxes()[0].caption, "vb lock error");
    EXPECT_EQ(platform::RecordedMessageBoxes()[0].text, "3");
    EXPECT_EQ(platform::RecordedMessageBoxes()[1].caption, "ib lock error");
}

TEST_F(MeshSlotTest, SlotsOutsideTheTableDoNothing) {
    MakeScratch(3);
    for (const char* slot : {"-1", "64", "99"}) {
        Run(std::string("StoreMesh ") + slot, OpStoreMesh);
        Run(std::string("ClearMeshSlot ") + slot, OpClearMeshSlot);
        Run(std::string("MeshBegin ") + slot, OpMeshBegin);
        Run(std::string("AppendMesh ") + slot, OpAppendMesh);
        Run(std::string("ParticleQuads ") + slot + " 2", OpParticleQuads);
    }
    EXPECT_EQ(g_meshBuildSlot, -1);
    EXPECT_EQ(g_scratchVertexCount, 3);
    EXPECT_TRUE(platform::RecordedMessageBoxes().empty());
    FillMeshSlot(64);  // no buffers there: the box, no crash
    ASSERT_EQ(platform::RecordedMessageBoxes().size(), 1u);
    EXPECT_EQ(platform::RecordedMessageBoxes()[0].text, "fillvb");
    EXPECT_EQ(platform::RecordedMessageBoxes()[0].caption, "error");
}

// A build collects the scratch meshes of the commands that follow the mesh-begin command and is uploaded
// by the mesh-end command, with the bounds of the last bounds command.
TEST_F(MeshSlotTest, BuildAcrossCommandsIsUploadedAtTheEnd) {
    MakeScratch(3);
    Load("MeshBegin 9\nTorus\nInvert\nMeshEnd\nEnd\n");
    Record(kOpTorus);
    Record(kOpInvert);
    RenderFrame();
    EXPECT_EQ(g_meshBuildSlot, -1);
    EXPECT_EQ(g_meshSlotVertexCount[9], 6);
    EXPECT_EQ(g_meshSlotIndexCount[9], 6);
    EXPECT_EQ(g_meshSlotCapacity[9], 6);
    EXPECT_EQ(SlotIndices(9, 6), (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(g_slotBounds[9].centreX, 1.f);

    // Mesh-end without an open build touches nothing.
    const gpu::BufferId vb = g_meshSlotVB[9];
    g_meshSlotVertexCount[9] = 500;
    Run("MeshEnd", OpMeshEnd);
    EXPECT_EQ(g_meshSlotVB[9], vb);
    EXPECT_TRUE(platform::RecordedMessageBoxes().empty());

    // An empty build keeps the slot's buffers and leaves it empty.
    Run("MeshBegin 9", OpMeshBegin);
    Run("MeshEnd", OpMeshEnd);
    EXPECT_EQ(g_meshSlotVB[9], vb);
    EXPECT_EQ(g_meshSlotVertexCount[9], 0);
    EXPECT_TRUE(platform::RecordedMessageBoxes().empty());
}

// Appends stop at the accumulation buffers' limits: 1,048,576 vertices and 6,291,456 indices.
TEST_F(MeshSlotTest, AppendsPastTheIndexLimitAreDropped) {
    Run("MeshBegin 4", OpMeshBegin);
    g_meshSlotIndexCount[4] = kSlot0Indices - 3;
    MakeScratch(4);  // 6 indices: one too many
    AppendScratchToBuildSlot();
    EXPECT_EQ(g_meshSlotVertexCount[4], 0);
    EXPECT_EQ(g_meshSlotIndexCount[4], kSlot0Indices - 3);
    MakeScratch(3);  // 3 indices fit exactly
    AppendScratchToBuildSlot();
    EXPECT_EQ(g_meshSlotIndexCount[4], kSlot0Indices);
}

TEST_F(MeshSlotTest, ParticleQuadsRepeatTheirSeedsEveryFrame) {
    Run("ParticleQuads 12 3", OpParticleQuads);
    EXPECT_EQ(g_meshSlotVertexCount[12], 12);
    EXPECT_EQ(g_meshSlotTriangleCount[12], 6);
    EXPECT_EQ(g_meshSlotIndexCount[12], 18);
    EXPECT_EQ(SlotIndices(12, 18),
              (std::vector<std::uint32_t>{0, 1, 3, 1, 2, 3, 4, 5, 7, 5, 6, 7, 8, 9, 11, 9, 10, 11}));
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(g_scratchVertices[4 + k].uv[0][0], corners[k][0]);
        EXPECT_EQ(g_scratchVertices[4 + k].uv[0][1], corners[k][1]);
    }
    // The generator's first draws after seed 0 are 38, 7719, 21238, 2437.
    EXPECT_FLOAT_EQ(g_scratchVertices[0].uv[1][0], 0.38f);
    EXPECT_FLOAT_EQ(g_scratchVertices[3].uv[1][1], 0.19f);
    EXPECT_FLOAT_EQ(g_scratchVertices[4].uv[1][0], 0.38f);
    EXPECT_FLOAT_EQ(g_scratchVertices[7].uv[1][1], 0.37f);
    EngineVertex second{};
    ASSERT_TRUE(g_device->ReadBuffer(g_meshSlotVB[12], 4 * sizeof(EngineVertex), &second, sizeof second));
    EXPECT_FLOAT_EQ(second.uv[1][1], 0.37f);
    Run("ParticleQuads 12 3", OpParticleQuads);
    EXPECT_FLOAT_EQ(g_scratchVertices[0].uv[1][0], 0.38f);

    // A count below 1 empties the slot and keeps its buffers.
    const gpu::BufferId vb = g_meshSlotVB[12];
    Run("ParticleQuads 12 -2", OpParticleQuads);
    EXPECT_EQ(g_meshSlotVertexCount[12], 0);
    EXPECT_EQ(g_scratchIndexCount, 0);
    EXPECT_EQ(g_meshSlotVB[12], vb);
}

TEST_F(MeshSlotTest, ItemMeshTakesItsValuesAsGiven) {
    g_itemMesh = {};
    Run("SetItemMesh 70 -3 300 1", OpSetItemMesh);
    EXPECT_EQ(g_itemMesh.enabled, 1);
    EXPECT_EQ(g_itemMesh.meshSlot, 70);
    EXPECT_EQ(g_itemMesh.texture, -3);
    EXPECT_EQ(g_itemMesh.material, 300);
    EXPECT_EQ(g_itemMesh.matrixMode, 1);
}

}  // namespace
