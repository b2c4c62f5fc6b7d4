// Model files on a device without graphics context (buffers keep their bytes): OBJ text models and FBX
// imports into mesh slots, .x meshes into the mesh table, the .x world transform, and malformed files
// (every truncation of each fixture, corrupt lines) that must load or fail without harm.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "geometry/model_files.h"
#include "platform/assets/model_file.h"
#include "platform/gpu/math.h"
#include "platform/message_box.h"
#include "render/materials_lights.h"
#include "render/mesh_slots.h"
#include "render/scratch_mesh.h"
#include "render/stock_textures.h"
#include "render/texture_slots.h"
#include "render/transforms.h"
#include "runtime/command.h"
#include "runtime/display.h"
#include "runtime/opcodes.h"
#include "support/engine_fixture.h"
#include "support/program.h"

namespace {

namespace fs = std::filesystem;

// Holds the three floats of a position, normal or tangent, so that EXPECT_V3 can compare them with
// one call whichever EngineVertex field they come from.
struct V3 {
    float x, y, z;
};

// Each test starts from freshly made mesh slots, an empty .x mesh table, the scratch corner limit,
// no status text and an empty scratch mesh. Many tests change the working folder, and the relative
// names such as "models/two_quads.obj" only resolve from the starting folder, so TearDown goes
// back there.
class ModelFiles : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Taken before any test moves to the temporary folder; later paths to fixture files are
        // built from it.
        fixtures_ = fs::current_path();
        // Slot buffers for one vertex each, as the start-up makes slots 1..63 (slot 0 too, here).
        for (int slot = 0; slot < kMeshSlotsCreated; ++slot) {
            // The buffers start with room for one vertex and six indices. The OBJ test checks that
            // the buffer afterwards holds at least 12 vertices, so a load has to grow it.
            g_meshSlotVB[slot] = g_device->CreateBuffer(sizeof(EngineVertex));
            g_meshSlotIB[slot] = g_device->CreateBuffer(6 * sizeof(std::uint32_t));
            g_meshSlotVertexCount[slot] = g_meshSlotTriangleCount[slot] = g_meshSlotIndexCount[slot] = 0;
            g_meshSlotCapacity[slot] = 0;
        }
        // Entries are reset because the mesh table outlives a single test; the bad-entry test
        // expects every entry to be unloaded.
        for (XMesh& mesh : g_meshTable) mesh = XMesh{};
        // The default is the scratch mesh's size; some tests lower it to 8 so that a fixture goes
        // past it.
        g_modelCornerLimit = kScratchVertices;
        // Tests read a null text as "the command reported nothing" and a set text as a failure.
        g_statusWindowText = nullptr;
        g_scratchVertexCount = g_scratchIndexCount = g_scratchTriangleCount = 0;
    }
    void TearDown() override {
        fs::current_path(fixtures_);
        EngineTest::TearDown();
    }

    // The length comes from the slot's vertex count, not from the buffer size. The read back works
    // only because the device without a graphics context keeps the bytes that were written.
    static std::vector<EngineVertex> SlotVertices(int slot) {
        std::vector<EngineVertex> out(static_cast<std::size_t>(g_meshSlotVertexCount[slot]));
        EXPECT_TRUE(g_device->ReadBuffer(g_meshSlotVB[slot], 0, out.data(), out.size() * sizeof(EngineVertex)));
        return out;
    }
    // Indices are 32-bit, so the byte count is four times the index count.
    static std::vector<std::uint32_t> SlotIndices(int slot) {
        std::vector<std::uint32_t> out(static_cast<std::size_t>(g_meshSlotIndexCount[slot]));
        EXPECT_TRUE(g_device->ReadBuffer(g_meshSlotIB[slot], 0, out.data(), out.size() * 4));
        return out;
    }
    // A .x mesh is drawn unindexed, so it holds three vertices per triangle. An entry with no
    // triangles has no buffer to read, which is why the function returns early.
    static std::vector<EngineVertex> XVertices(int entry) {
        const XMesh& mesh = g_meshTable[entry];
        std::vector<EngineVertex> out(static_cast<std::size_t>(mesh.triangleCount) * 3);
        if (out.empty()) return out;
        EXPECT_TRUE(g_device->ReadBuffer(mesh.vertices, 0, out.data(), out.size() * sizeof(EngineVertex)));
        return out;
    }
    static V3 Position(const EngineVertex& v) { return {v.x, v.y, v.z}; }
    static V3 Normal(const EngineVertex& v) { return {v.nx, v.ny, v.nz}; }
    static V3 Tangent(const EngineVertex& v) { return {v.TangentX(), v.TangentY(), v.TangentZ()}; }

    // Marks every slot and the scratch mesh, so that a refused load can be seen to change nothing.
    static void MarkSlotAndScratch(int slot) {
        // The marks contradict one another (7 triangles over one vertex and one index), so no load
        // could leave them. If they survive, the command wrote nothing.
        g_meshSlotVertexCount[slot] = 1;
        g_meshSlotIndexCount[slot] = 1;
        g_meshSlotTriangleCount[slot] = 7;
        g_scratchVertexCount = 11;
        g_scratchIndexCount = 12;
        g_scratchTriangleCount = 13;
        g_scratchVertices[0].x = 42.f;
    }
    // Checks exactly the values that MarkSlotAndScratch set.
    static void ExpectMarked(int slot) {
        EXPECT_EQ(g_meshSlotVertexCount[slot], 1);
        EXPECT_EQ(g_meshSlotIndexCount[slot], 1);
        EXPECT_EQ(g_meshSlotTriangleCount[slot], 7);
        EXPECT_EQ(g_scratchVertexCount, 11);
        EXPECT_EQ(g_scratchIndexCount, 12);
        EXPECT_EQ(g_scratchTriangleCount, 13);
        EXPECT_EQ(g_scratchVertices[0].x, 42.f);
    }

    fs::path fixtures_;
};

// The macro stores the actual value in a_ so that the expression runs only once. The do/while(0)
// makes it one statement, so it fits inside the if/else of the tangent check.
#define EXPECT_V3(actual, ex, ey, ez)                                                       \
    do {                                                                                     \
        const V3 a_ = (actual);                                                              \
        EXPECT_NEAR(a_.x, (ex), 1e-6f);                                                      \
        EXPECT_NEAR(a_.y, (ey), 1e-6f);                                                      \
        EXPECT_NEAR(a_.z, (ez), 1e-6f);                                                      \
    } while (0)

// --- OBJ ---

TEST_F(ModelFiles, ObjTwoQuadsGiveTwelveCornersInTheQuadOrderWithTheFileValues) {
    Run("LoadObj 5 \"models/two_quads.obj\"", &OpLoadObj);
    // Two quads give four triangles, so 12 unshared corners and 12 indices.
    ASSERT_EQ(g_meshSlotVertexCount[5], 12);
    EXPECT_EQ(g_meshSlotIndexCount[5], 12);
    EXPECT_EQ(g_meshSlotTriangleCount[5], 4);
    EXPECT_GE(g_device->BufferSize(g_meshSlotVB[5]), 12 * sizeof(EngineVertex));

    // Position lines x 0.001, in file order.
    const V3 positions[6] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}};
    // Quad 1 2 3 4 splits into 1 2 3 and 3 4 1. The second quad, 2 5 6 3, splits into 2 5 6 and 6
    // 3 2.
    const int numbers[12] = {1, 2, 3, 3, 4, 1, 2, 5, 6, 6, 3, 2};
    const std::vector<EngineVertex> v = SlotVertices(5);
    const std::vector<std::uint32_t> indices = SlotIndices(5);
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        // Position numbers in the file count from 1, and the positions array counts from 0.
        const int p = numbers[i] - 1;
        EXPECT_V3(Position(v[i]), positions[p].x, positions[p].y, positions[p].z);
        // The file's normals reach the vertex with z negated, as the number test further down
        // shows for vn 0 0 1.
        EXPECT_V3(Normal(v[i]), 0.f, 0.f, -1.f);
        // The step to the next position line; the file's last position has none.
        if (p == 5) {
            EXPECT_V3(Tangent(v[i]), 0.f, 0.f, 0.f);
        } else {
            // For example, position 1 at (0,0,0) has the tangent (1,0,0), which is position 2
            // minus position 1.
            EXPECT_V3(Tangent(v[i]), positions[p + 1].x - positions[p].x, positions[p + 1].y - positions[p].y,
                      positions[p + 1].z - positions[p].z);
        }
        // The slot's index buffer is the identity 0..11, because every corner is its own vertex.
        EXPECT_EQ(indices[i], static_cast<std::uint32_t>(i));
    }
    // Texture pairs as written (no flip): corners 1, 2, 3, 4 of a face use pairs 1, 2, 3, 4.
    EXPECT_FLOAT_EQ(v[0].uv[0][0], 0.25f);
    EXPECT_FLOAT_EQ(v[0].uv[0][1], 0.75f);
    EXPECT_FLOAT_EQ(v[4].uv[0][0], 0.f);  // corner 4
    EXPECT_FLOAT_EQ(v[4].uv[0][1], 1.f);

    // The scratch mesh is the loaded mesh.
    EXPECT_EQ(g_scratchVertexCount, 12);
    EXPECT_EQ(g_scratchIndexCount, 12);
    EXPECT_EQ(g_scratchTriangleCount, 4);
    EXPECT_EQ(g_scratchIndices[11], 11u);
    EXPECT_EQ(g_scratchVertices[6].x, v[6].x);
    EXPECT_TRUE(platform::RecordedMessageBoxes().empty());
}

// Every case parses successfully even when all its faces are dropped. A bad face is skipped, not
// treated as a failed file. Note that four corners split as 1 2 3, 3 4 1, while five corners fan
// from corner 1: 1 2 3, 1 3 4, 1 4 5.
TEST_F(ModelFiles, ObjLinesAndFacesTable) {
    const std::string head = "v 0 0 0\nv 1000 0 0\nv 1000 1000 0\nv 0 1000 0\nvt 0.5 0.25\nvn 0 0 1\n";
    struct Case {
        const char* name;
        std::string text;
        std::vector<int> numbers;  // position numbers of the corners; empty: no corners
    };
    // The v and f tokens inside the comment must not count: if they did, a fourth position would
    // exist and an extra face would appear before "f 1 2 3".
    const std::string longComment = "# " + std::string(2000, 'x') + " v 9 9 9 f 1 2 3\n";
    const Case cases[] = {
        {"quad", head + "f 1/1/1 2/1/1 3/1/1 4/1/1\n", {1, 2, 3, 3, 4, 1}},
        {"triangle", head + "f 1/1/1 2/1/1 3/1/1\n", {1, 2, 3}},
        {"pentagon fanned", head + "v 5 5 5\nf 1 2 3 4 5\n", {1, 2, 3, 1, 3, 4, 1, 4, 5}},
        {"short forms", head + "f 1//1 2//1 3//1 4//1\nf 1 2 3\nf 1/1 2/1 3/1\n", {1, 2, 3, 3, 4, 1, 1, 2, 3, 1, 2, 3}},
        {"relative numbers", head + "f -4/-1/-1 -3/-1/-1 -2/-1/-1 -1/-1/-1\n", {1, 2, 3, 3, 4, 1}},
        {"CR LF", "v 0 0 0\r\nv 1000 0 0\r\nv 0 1000 0\r\nf 1 2 3\r\n", {1, 2, 3}},
        {"number 0 drops the face", head + "f 0/1/1 1/1/1 2/1/1\nf 1 2 3\n", {1, 2, 3}},
        {"number past the list drops the face", head + "f 1/1/1 2/1/1 3/1/1 9/1/1\n", {}},
        {"texture number past the list", head + "f 1/2/1 2/1/1 3/1/1\n", {}},
        {"normal number past the list", head + "f 1/1/2 2/1/1 3/1/1\n", {}},
        {"relative number before the list", head + "f -5 1 2\n", {}},
        {"unreadable number", head + "f 1/a/1 2 3\nf 1.5 2 3\nf 1 2 3x\n", {}},
        {"four fields", head + "f 1/1/1/1 2 3\n", {}},
        {"empty position field", head + "f /1/1 2 3\n", {}},
        {"huge number", head + "f 99999999999999999999999 2 3\nf 1 2 -99999999999999999999999\n", {}},
        {"too few corners", head + "f 1 2\nf\n", {}},
        {"forward reference", "f 1 2 3\nv 0 0 0\nv 1 1 1\nv 2 2 2\n", {}},
        {"long comment line", head + longComment + "f 1 2 3\n", {1, 2, 3}},
        {"long token", head + std::string(5000, 'v') + " 1 2 3\nf 1 2 3\n", {1, 2, 3}},
        {"no final newline", head + "f 3 2 1", {3, 2, 1}},
        {"tabs and blanks", head + "\t f \t1  2\t3 \n", {1, 2, 3}},
        {"other keywords skipped", head + "vp 1 2\ng group\nusemtl m\ns off\nf 1 2 3\n", {1, 2, 3}},
        {"NUL bytes", head + std::string("f 1 2 3\0 4\n", 11), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::ObjModel model;
        // No limits are passed here, so only a parse that reports Loaded is accepted.
        ASSERT_EQ(platform::ParseObjText(c.text, {}, &model), platform::ObjStatus::Loaded);
        EXPECT_EQ(model.positionNumbers, c.numbers);
        // Each corner carries one position number, so the two sizes must agree.
        EXPECT_EQ(model.corners.size(), c.numbers.size());
    }
}

// Positions are scaled by 0.001 (1000 reads as 1) and normals have z negated. A missing value or
// one that cannot be read, such as "x" or "nan", reads as 0. For example, "vn 1 nan 2" becomes (1,
// 0, -2).
TEST_F(ModelFiles, ObjNumbersScaleNegateAndDefaultAsSpecified) {
    platform::ObjModel model;
    // The second corner uses texture pair 2, "vt 0.5", whose missing second value gives uv (0.5,
    // 0). The third corner names only a position.
    ASSERT_EQ(platform::ParseObjText("v 1000 2000 -500\nv 1 2\nv x 3 4\nvt 0.25 0.75\nvt 0.5\n"
                                     "vn 0 0 1\nvn 1 nan 2\n"
                                     "f 1/1/1 2/2/2 3\n",
                                     {}, &model),
              platform::ObjStatus::Loaded);
    ASSERT_EQ(model.corners.size(), 3u);
    const platform::ModelCorner* c = model.corners.data();
    EXPECT_FLOAT_EQ(c[0].position[0], 1.f);
    EXPECT_FLOAT_EQ(c[0].position[1], 2.f);
    EXPECT_FLOAT_EQ(c[0].position[2], -0.5f);
    EXPECT_FLOAT_EQ(c[0].normal[2], -1.f);  // z negated
    EXPECT_FLOAT_EQ(c[0].uv[0], 0.25f);
    EXPECT_FLOAT_EQ(c[0].uv[1], 0.75f);
    // A short line's missing value and an unreadable value read as 0.
    EXPECT_FLOAT_EQ(c[1].position[0], 0.001f);
    EXPECT_FLOAT_EQ(c[1].position[2], 0.f);
    EXPECT_FLOAT_EQ(c[2].position[0], 0.f);
    EXPECT_FLOAT_EQ(c[2].position[1], 0.003f);
    EXPECT_FLOAT_EQ(c[1].uv[1], 0.f);
    EXPECT_FLOAT_EQ(c[1].normal[0], 1.f);
    EXPECT_FLOAT_EQ(c[1].normal[1], 0.f);
    EXPECT_FLOAT_EQ(c[1].normal[2], -2.f);
    // Tangent of the corner at position 1: position 2 - position 1.
    EXPECT_FLOAT_EQ(c[0].tangent[0], 0.001f - 1.f);
    // A corner without texture or normal numbers.
    EXPECT_FLOAT_EQ(c[2].uv[0], 0.f);
    EXPECT_FLOAT_EQ(c[2].normal[1], 0.f);
}

// Each limit is compared with the count of its own list. Reaching the limit loads; going one past
// it gives TooLarge.
TEST_F(ModelFiles, ObjPastALimitIsRefusedAndChangesNothing) {
    // Each list at its limit is fine; one more is refused.
    const std::string eight = "v 0 0 0\nv 0 0 0\nv 0 0 0\nv 0 0 0\nv 0 0 0\nv 0 0 0\nv 0 0 0\nv 0 0 0\n";
    platform::ObjLimits limits;
    limits.positions = 8;
    platform::ObjModel model;
    // The number 7 is set again before the refused parse, because the successful parse just before
    // replaced it. That way the check shows that a refused parse writes nothing to the model.
    model.positionNumbers = {7};
    EXPECT_EQ(platform::ParseObjText(eight, limits, &model), platform::ObjStatus::Loaded);
    model.positionNumbers = {7};
    EXPECT_EQ(platform::ParseObjText(eight + "v 0 0 0\n", limits, &model), platform::ObjStatus::TooLarge);
    EXPECT_EQ(model.positionNumbers, std::vector<int>{7});
    // Resetting to the default limits means each of the following parses is held by only the one
    // limit set after it.
    limits = {};
    limits.texturePairs = 1;
    EXPECT_EQ(platform::ParseObjText("vt 0 0\nvt 0 0\n", limits, &model), platform::ObjStatus::TooLarge);
    limits = {};
    limits.normals = 1;
    EXPECT_EQ(platform::ParseObjText("vn 0 0 0\nvn 0 0 0\n", limits, &model), platform::ObjStatus::TooLarge);
    limits = {};
    limits.corners = 6;
    // One quad gives 6 corners, which is exactly the limit. The extra triangle brings the total to
    // 9 and is refused.
    EXPECT_EQ(platform::ParseObjText(eight + "f 1 2 3 4\n", limits, &model), platform::ObjStatus::Loaded);
    EXPECT_EQ(platform::ParseObjText(eight + "f 1 2 3 4\nf 1 2 3\n", limits, &model), platform::ObjStatus::TooLarge);

    // Through the command: a corner limit of 8 refuses the 12 corners of the two quads.
    MarkSlotAndScratch(5);
    // The two quads give 12 corners, which is more than 8, so the command must refuse the load and
    // leave the marks in place.
    g_modelCornerLimit = 8;
    Run("LoadObj 5 \"models/two_quads.obj\"", &OpLoadObj);
    ExpectMarked(5);
}

TEST_F(ModelFiles, ObjMissingFileSetsTheStatusTextAndSlotsOutOfRangeDoNothing) {
    MarkSlotAndScratch(5);
    Run("LoadObj 5 \"models/none.obj\"", &OpLoadObj);
    ASSERT_NE(g_statusWindowText, nullptr);
    EXPECT_STREQ(g_statusWindowText, "Impossible to open the file !");
    ExpectMarked(5);

    // A folder is no file.
    g_statusWindowText = nullptr;
    Run("LoadObj 5 \"models\"", &OpLoadObj);
    EXPECT_STREQ(g_statusWindowText, "Impossible to open the file !");
    ExpectMarked(5);

    g_statusWindowText = nullptr;
    // Out-of-range slots are refused before the file is opened: even a missing file sets no status
    // text, and loading the real file leaves the scratch count at its mark of 11.
    for (const char* slot : {"64", "-1", "255", "-32768"}) {
        Run(std::string("LoadObj ") + slot + " \"models/none.obj\"", &OpLoadObj);
        Run(std::string("LoadObj ") + slot + " \"models/two_quads.obj\"", &OpLoadObj);
        EXPECT_EQ(g_statusWindowText, nullptr) << slot;
    }
    EXPECT_EQ(g_scratchVertexCount, 11);
    EXPECT_EQ(g_meshSlotVertexCount[64], 0);
}

// A named pipe without a writer (opening it for reading would wait for ever) under each model command's
// name is a file that cannot be opened: each returns at once, as for a missing file.
TEST_F(ModelFiles, NoModelCommandWaitsOnANamedPipe) {
    // FIFOs are created in the temporary folder so that the relative names in the commands find
    // them. The old folder is restored at the end as well as in TearDown.
    const fs::path previous = EnterTempDir();
    for (const char* name : {"pipe.obj", "pipe.fbx", "pipe.x"}) ASSERT_EQ(::mkfifo(name, 0600), 0) << name;
    MarkSlotAndScratch(5);
    struct Case {
        const char* command;
        void (*op)();
        const char* status;  // what the command says of a file it cannot open
    };
    // The FBX command reports a pipe with "error1", the same text it gives for a missing file.
    for (const Case& c : {Case{"LoadObj 5 \"pipe.obj\"", &OpLoadObj, "Impossible to open the file !"},
                          Case{"ImportFbx 5 \"pipe.fbx\"", &OpImportFbx, "error1"}}) {
        g_statusWindowText = nullptr;
        Run(c.command, c.op);
        EXPECT_STREQ(g_statusWindowText, c.status) << c.command;
        ExpectMarked(5);
    }
    // The .x command sets no status text, so the only sign of its failure is the entry's loaded
    // flag.
    Run("LoadXMesh 3 \"pipe.x\"", &OpLoadXMesh);
    EXPECT_FALSE(g_meshTable[3].loaded);
    fs::current_path(previous);
}

TEST_F(ModelFiles, ObjIntoSlot0AndAnEmptyFile) {
    Run("LoadObj 0 \"models/two_quads.obj\"", &OpLoadObj);
    EXPECT_EQ(g_meshSlotVertexCount[0], 12);
    EXPECT_EQ(SlotVertices(0)[1].x, 1.f);
    // WriteTempFile writes into the temporary folder, and the command names the file relative to
    // the working folder, so the test moves there first.
    fs::current_path(TempDir());
    WriteTempFile("empty.obj", "# nothing\n");
    // A file with no lines to read is a successful load of zero corners, so it clears slot 0 and
    // the scratch mesh instead of being refused.
    Run("LoadObj 0 \"empty.obj\"", &OpLoadObj);
    EXPECT_EQ(g_meshSlotVertexCount[0], 0);
    EXPECT_EQ(g_meshSlotTriangleCount[0], 0);
    EXPECT_EQ(g_scratchVertexCount, 0);
}

// --- FBX ---

TEST_F(ModelFiles, FbxTwoTrianglesGiveTheirCornersNormalsTangentsAndFlippedTextures) {
    // Marking first shows that a successful import overwrites every count in the slot and in the
    // scratch mesh.
    MarkSlotAndScratch(30);
    Run("ImportFbx 30 \"models/tri2.fbx\"", &OpImportFbx);
    EXPECT_EQ(g_statusWindowText, nullptr);
    ASSERT_EQ(g_meshSlotVertexCount[30], 6);
    EXPECT_EQ(g_meshSlotIndexCount[30], 6);
    EXPECT_EQ(g_meshSlotTriangleCount[30], 2);
    EXPECT_EQ(g_scratchVertexCount, 6);
    EXPECT_EQ(g_scratchIndexCount, 6);
    EXPECT_EQ(g_scratchTriangleCount, 2);

    // Control points (1000, -500, 250), (2000, 0, 0), (2000, 1000, 0), (0, 1000, 0); faces 0 1 2, 0 2 3.
    const V3 points[4] = {{1.f, -0.5f, 0.25f}, {2.f, 0.f, 0.f}, {2.f, 1.f, 0.f}, {0.f, 1.f, 0.f}};
    const int corners[6] = {0, 1, 2, 0, 2, 3};
    // Texture pairs (u, 1 - v) of UV entries 0 1 2, 0 2 3: (0.25, 0.25) (1, 0) (1, 1) (0, 1).
    const float uvs[6][2] = {{0.25f, 0.75f}, {1.f, 1.f}, {1.f, 0.f}, {0.25f, 0.75f}, {1.f, 0.f}, {0.f, 0.f}};
    const std::vector<EngineVertex> v = SlotVertices(30);
    const std::vector<std::uint32_t> indices = SlotIndices(30);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const V3& p = points[corners[i]];
        EXPECT_V3(Position(v[i]), p.x, p.y, p.z);
        EXPECT_FLOAT_EQ(v[i].uv[0][0], uvs[i][0]);
        EXPECT_FLOAT_EQ(v[i].uv[0][1], uvs[i][1]);
        // The first triangle takes the file's normal (0,0,1) and the second takes (0,1,0), each
        // with its own tangent.
        if (i < 3) {
            EXPECT_V3(Normal(v[i]), 0.f, 0.f, 1.f);
            EXPECT_V3(Tangent(v[i]), 1.f, 0.f, 0.f);
        } else {
            EXPECT_V3(Normal(v[i]), 0.f, 1.f, 0.f);
            EXPECT_V3(Tangent(v[i]), 0.f, 0.f, 1.f);
        }
        EXPECT_EQ(indices[i], static_cast<std::uint32_t>(i));
        EXPECT_EQ(g_scratchVertices[i].x, v[i].x);
    }
    EXPECT_TRUE(platform::RecordedMessageBoxes().empty());
}

TEST_F(ModelFiles, FbxReadsRootChildrenInOrderSkipsDeeperMeshesAndZeroesMissingChannels) {
    // Stale values in the scratch mesh must not reach the slot.
    for (int i = 0; i < 9; ++i) {
        // The 5s are stale values in the scratch mesh. The test checks that the slot receives
        // zeroed normals, tangents and texture pairs instead.
        g_scratchVertices[i].nx = g_scratchVertices[i].uv[2][0] = g_scratchVertices[i].uv[0][0] = 5.f;
    }
    Run("ImportFbx 7 \"models/two_meshes.fbx\"", &OpImportFbx);
    ASSERT_EQ(g_meshSlotVertexCount[7], 9);
    EXPECT_EQ(g_meshSlotTriangleCount[7], 3);
    // The second mesh's quad fans from its first corner (0 1 2, 0 2 3), unlike the OBJ split of 1
    // 2 3, 3 4 1.
    const V3 expected[9] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0},                          // First
                            {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {1, 1, 0}, {0, 1, 0}};  // Second, fanned
    const std::vector<EngineVertex> v = SlotVertices(7);
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        EXPECT_V3(Position(v[i]), expected[i].x, expected[i].y, expected[i].z);
        EXPECT_V3(Normal(v[i]), 0.f, 0.f, 0.f);
        EXPECT_V3(Tangent(v[i]), 0.f, 0.f, 0.f);
        EXPECT_EQ(v[i].uv[0][0], 0.f);
        // With no texture data, v is 0, and the flip (1 - v) turns it into 1.
        EXPECT_EQ(v[i].uv[0][1], 1.f);
    }
}

TEST_F(ModelFiles, FbxKeepsThePolygonOrderOfAMeshOfSeveralMaterials) {
    Run("ImportFbx 8 \"models/mm.fbx\"", &OpImportFbx);
    ASSERT_EQ(g_meshSlotVertexCount[8], 6);
    const std::vector<EngineVertex> v = SlotVertices(8);
    // The corners of the two polygons, in the order the polygons appear in the file, whatever
    // material each uses.
    const float x[6] = {0.f, 1.f, 0.f, 5.f, 6.f, 5.f};
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(v[i].x, x[i]) << i;
}

TEST_F(ModelFiles, FbxRefusalsAndFailuresLeaveTheSlotAsItWas) {
    MarkSlotAndScratch(7);
    // The file gives 9 corners: a limit of 8 refuses them with "size error", and a limit of 9
    // loads them, so the limit is inclusive.
    g_modelCornerLimit = 8;
    Run("ImportFbx 7 \"models/two_meshes.fbx\"", &OpImportFbx);
    ASSERT_NE(g_statusWindowText, nullptr);
    EXPECT_STREQ(g_statusWindowText, "size error");
    ExpectMarked(7);
    g_modelCornerLimit = 9;
    Run("ImportFbx 7 \"models/two_meshes.fbx\"", &OpImportFbx);
    EXPECT_EQ(g_meshSlotVertexCount[7], 9);

    MarkSlotAndScratch(7);
    // A missing file, a folder and an empty name all give "error1", while a file that exists but
    // does not parse gives "error2".
    for (const char* name : {"models/none.fbx", "models", ""}) {
        g_statusWindowText = nullptr;
        Run(std::string("ImportFbx 7 \"") + name + "\"", &OpImportFbx);
        ASSERT_NE(g_statusWindowText, nullptr) << name;
        EXPECT_STREQ(g_statusWindowText, "error1") << name;
        ExpectMarked(7);
    }

    fs::current_path(TempDir());
    WriteTempFile("text.fbx", "this is not a model\n");
    Run("ImportFbx 7 \"text.fbx\"", &OpImportFbx);
    ASSERT_NE(g_statusWindowText, nullptr);
    EXPECT_STREQ(g_statusWindowText, "error2");
    ExpectMarked(7);

    g_statusWindowText = nullptr;
    fs::current_path(fixtures_);
    // Out-of-range slots stay silent even for a missing file, and the marked slot 7 is left as it
    // was.
    for (const char* slot : {"64", "-1", "200"}) {
        Run(std::string("ImportFbx ") + slot + " \"models/tri2.fbx\"", &OpImportFbx);
        Run(std::string("ImportFbx ") + slot + " \"models/none.fbx\"", &OpImportFbx);
    }
    EXPECT_EQ(g_statusWindowText, nullptr);
    ExpectMarked(7);
    EXPECT_TRUE(platform::RecordedMessageBoxes().empty());
}

// --- .x ---

TEST_F(ModelFiles, XMeshKeepsSubset0InTheFileSpaceWithItsFrameApplied) {
    Run("LoadXMesh 3 \"models/quad.x\"", &OpLoadXMesh);
    ASSERT_TRUE(g_meshTable[3].loaded);
    ASSERT_EQ(g_meshTable[3].triangleCount, 2);
    // File vertices (0,0,1) (1,0,1) (1,1,1) (0,1,1) moved by the frame's z + 5; the quad "4;0,3,2,1"
    // fanned from its first corner.
    const V3 file[4] = {{0, 0, 6}, {1, 0, 6}, {1, 1, 6}, {0, 1, 6}};
    const float uv[4][2] = {{0.f, 1.f}, {1.f, 1.f}, {1.f, 0.f}, {0.25f, 0.75f}};
    // The face 0,3,2,1 fans from its first corner into 0 3 2 and 0 2 1.
    const int corners[6] = {0, 3, 2, 0, 2, 1};
    const std::vector<EngineVertex> v = XVertices(3);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const int k = corners[i];
        EXPECT_V3(Position(v[i]), file[k].x, file[k].y, file[k].z);
        EXPECT_V3(Normal(v[i]), 0.f, 0.f, -1.f);
        EXPECT_FLOAT_EQ(v[i].uv[0][0], uv[k][0]);
        EXPECT_FLOAT_EQ(v[i].uv[0][1], uv[k][1]);
        // Every vertex gets an all-ones diffuse colour.
        EXPECT_EQ(v[i].diffuse, 0xFFFFFFFFu);
    }
}

TEST_F(ModelFiles, XMeshFailuresEmptyTheEntryReloadsReleaseTheOldMeshAndBadEntriesDoNothing) {
    Run("LoadXMesh 3 \"models/quad.x\"", &OpLoadXMesh);
    const gpu::BufferId first = g_meshTable[3].vertices;
    ASSERT_NE(first, gpu::kNoBuffer);
    Run("LoadXMesh 3 \"models/quad.x\"", &OpLoadXMesh);
    EXPECT_TRUE(g_meshTable[3].loaded);
    const gpu::BufferId second = g_meshTable[3].vertices;
    // The first mesh's buffer is released (its number may be given to the new one).
    EXPECT_TRUE(second == first || g_device->BufferSize(first) == 0u);

    Run("LoadXMesh 3 \"models/none.x\"", &OpLoadXMesh);
    EXPECT_FALSE(g_meshTable[3].loaded);
    Run("LoadXMesh 3 \"models/quad.x\"", &OpLoadXMesh);
    // The folder fails after quad.x had loaded. The entry ends up unloaded and its previous buffer
    // reads as size 0, so a failed reload also releases the old mesh.
    Run("LoadXMesh 3 \"models\"", &OpLoadXMesh);
    EXPECT_FALSE(g_meshTable[3].loaded);
    EXPECT_EQ(g_device->BufferSize(second), 0u);

    // None of these entries may mark any table entry as loaded. The check that follows relies on
    // entry 3 having been left unloaded just before.
    for (const char* entry : {"-1", "100", "-32768", "32767"}) {
        Run(std::string("LoadXMesh ") + entry + " \"models/quad.x\"", &OpLoadXMesh);
    }
    for (const XMesh& mesh : g_meshTable) EXPECT_FALSE(mesh.loaded);
    // LoadXMesh leaves entry 99 unloaded when given an OBJ file.
    Run("LoadXMesh 99 \"models/two_quads.obj\"", &OpLoadXMesh);  // only .x files are meshes
    EXPECT_FALSE(g_meshTable[99].loaded);
}

// Parameters are the position (x 0.001), the scale (x 0.0001) and yaw, pitch and roll (900 for
// pi/2). For example, (2,2,2) scaled by 0.5 gives (1,1,1), and moving it by (1,-2,0.5) gives
// (2,-1,1.5).
TEST_F(ModelFiles, DrawXMeshWorldTurnsScalesThenMovesAndIsRestoredAfterTheDraw) {
    struct Case {
        const char* params;  // p2..p8
        V3 in, out;
    };
    const Case cases[] = {
        {"0 0 0 10000 0 0 0", {1, 2, 3}, {1, 2, 3}},
        {"0 0 0 10000 900 0 0", {1, 0, 0}, {0, 0, -1}},  // yaw pi/2 about y
        {"0 0 0 20000 900 0 0", {1, 0, 0}, {0, 0, -2}},
        {"1000 -2000 500 5000 0 0 0", {2, 2, 2}, {2, -1, 1.5f}},
        {"0 0 0 10000 0 900 0", {0, 1, 0}, {0, 0, 1}},    // pitch pi/2 about x
        {"0 0 0 10000 0 0 900", {1, 0, 0}, {0, 1, 0}},    // roll pi/2 about z
        {"0 0 0 10000 1800 0 0", {1, 0, 0}, {-1, 0, 0}},  // the full value of pi
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        // Only the loaded program text is needed to build the matrix; nothing is drawn here.
        Load(std::string("DrawXMesh 0 ") + c.params + " 0 0 0\nEnd\n");
        const gpu::Mat4 world = XMeshWorld(0);
        const gpu::Vec3 p = gpu::Vec3TransformCoord({c.in.x, c.in.y, c.in.z}, world);
        EXPECT_NEAR(p.x, c.out.x, 1e-6f);
        EXPECT_NEAR(p.y, c.out.y, 1e-6f);
        EXPECT_NEAR(p.z, c.out.z, 1e-6f);
    }

    Run("LoadXMesh 4 \"models/quad.x\"", &OpLoadXMesh);
    // A material power of 12 marks material 12, so that the draw record can be matched to the
    // command.
    g_materialTable[12].power = 12.f;
    CreateStockTextures();
    g_bindLock = -1;
    // Vertex colour is switched on first, so that the test can see the draw turn it off.
    g_device->Rs().colorVertex = true;
    std::vector<gpu::DrawRecord> draws;
    g_device->SetDrawObserver([&draws](const gpu::DrawRecord& r) { draws.push_back(r); });
    // After the world parameters come texture slot 5, material 12 and a final 0.
    Run("DrawXMesh 4 0 0 0 10000 900 0 0 5 12 0", &OpDrawXMesh);
    // One draw of subset 0's two triangles, unindexed, with the command's world, material and texture.
    ASSERT_EQ(draws.size(), 1u);
    const gpu::DrawRecord& draw = draws[0];
    EXPECT_EQ(draw.prim, gpu::Prim::TriangleList);
    EXPECT_FALSE(draw.indexed);
    EXPECT_EQ(draw.start, 0u);
    EXPECT_EQ(draw.primCount, 2u);
    EXPECT_EQ(draw.stream, g_meshTable[4].vertices);
    EXPECT_EQ(draw.stride, 68u);
    // The same command is loaded again to build the expected world matrix, which is then compared
    // byte for byte with the one recorded.
    Load("DrawXMesh 4 0 0 0 10000 900 0 0 5 12 0\nEnd\n");
    const gpu::Mat4 world = XMeshWorld(0);
    EXPECT_EQ(std::memcmp(&draw.world, &world, sizeof world), 0);
    EXPECT_EQ(draw.material.power, 12.f);
    EXPECT_EQ(draw.textures[0], g_textureSlots[5]);
    // The draw uses the material's ambient colour and no vertex colour or blending, and these
    // states stay set after it. The world transform alone goes back to g_world.
    EXPECT_FALSE(draw.states.colorVertex);
    EXPECT_EQ(draw.states.ambientSource, gpu::MatSource::Material);
    EXPECT_FALSE(draw.states.alphaBlend);
    EXPECT_FALSE(g_device->Rs().colorVertex);
    EXPECT_EQ(g_device->Rs().ambientSource, gpu::MatSource::Material);
    EXPECT_EQ(g_device->GetMaterial().power, 12.f);
    EXPECT_EQ(std::memcmp(&g_device->GetTransform(gpu::Transform::World), &g_world, sizeof g_world), 0);

    // Entries without a mesh, entries and materials out of range: nothing, not even the chain.
    g_device->Rs().colorVertex = true;
    for (const char* command : {"DrawXMesh 5 0 0 0 10000 0 0 0 0 0 0", "DrawXMesh -1 0 0 0 10000 0 0 0 0 0 0",
                                "DrawXMesh 100 0 0 0 10000 0 0 0 0 0 0", "DrawXMesh 4 0 0 0 10000 0 0 0 0 257 0",
                                "DrawXMesh 4 0 0 0 10000 0 0 0 0 -1 0"}) {
        Run(command, &OpDrawXMesh);
        // A program counter still at 0 shows that a refused command also skips the modifier lines
        // that follow it.
        EXPECT_EQ(g_pc, 0) << command;
    }
    EXPECT_TRUE(g_device->Rs().colorVertex);
    EXPECT_EQ(draws.size(), 1u);

    // The modifiers that follow the command run before the draw.
    Record(kOpSelMove);
    Record(kOpUvFlip);
    Load("DrawXMesh 4 0 0 0 10000 0 0 0 5 12 0\nSelMove 1 2 3\nUvFlip 1\nEnd\n");
    // The handler is called directly here, so the program counter is set by hand to the DrawXMesh
    // line.
    g_pc = 0;
    OpDrawXMesh();
    EXPECT_EQ(Calls(), (std::vector<std::int32_t>{kOpSelMove, kOpUvFlip}));
    EXPECT_EQ(draws.size(), 2u);
    g_device->SetDrawObserver({});
}

// The production's own models load whole.
TEST_F(ModelFiles, TheDemoModelsLoad) {
    // The demo's resources sit two folders above the fixture folder.
    const fs::path models = fixtures_ / ".." / ".." / "resources" / "demo" / "models";
    platform::ObjModel obj;
    ASSERT_EQ(platform::ReadObjFile((models / "box.obj").c_str(), {}, &obj), platform::ObjStatus::Loaded);
    EXPECT_EQ(obj.corners.size(), 36u);
    platform::XModel x;
    ASSERT_TRUE(platform::ReadXFile((models / "pyramid.x").c_str(), kScratchVertices, &x));
    EXPECT_EQ(x.corners.size(), 18u);
    platform::FbxModel fbx;
    ASSERT_EQ(platform::ReadFbxFile((models / "tetra.fbx").c_str(), kScratchVertices, &fbx), platform::FbxStatus::Loaded);
    ASSERT_EQ(fbx.corners.size(), 12u);
    // Every imported normal and tangent has length 1 within 1e-4, and each pair is perpendicular
    // within 1e-3.
    for (const platform::ModelCorner& c : fbx.corners) {
        EXPECT_NEAR(std::hypot(c.normal[0], c.normal[1], c.normal[2]), 1.f, 1e-4f);
        EXPECT_NEAR(std::hypot(c.tangent[0], c.tangent[1], c.tangent[2]), 1.f, 1e-4f);
        EXPECT_NEAR(c.normal[0] * c.tangent[0] + c.normal[1] * c.tangent[1] + c.normal[2] * c.tangent[2], 0.f, 1e-3f);
    }
}

// --- malformed files ---

// Every truncation of each fixture loads or fails without harm; a failed load leaves the model as it was.
TEST_F(ModelFiles, EveryTruncationOfEachFixtureLoadsOrFailsCleanly) {
    const fs::path dir = TempDir();
    struct Fixture {
        const char* name;
        int kind;  // 0 OBJ, 1 FBX, 2 .x
    };
    for (const Fixture& f : {Fixture{"two_quads.obj", 0}, Fixture{"tri2.fbx", 1}, Fixture{"two_meshes.fbx", 1},
                             Fixture{"mm.fbx", 1}, Fixture{"quad.x", 2}}) {
        const std::string text = ReadFile(fixtures_ / "models" / f.name);
        ASSERT_FALSE(text.empty()) << f.name;
        int loaded = 0;
        // The loop runs from n = 0 to the full size, so it covers the empty file and every cut,
        // and its last pass is the whole file. That last pass is what makes the loaded count
        // positive.
        for (std::size_t n = 0; n <= text.size(); ++n) {
            const std::string path = WriteTempFile(std::string("cut_") + f.name, text.substr(0, n)).string();
            // The x value of 77 makes the marker corner easy to tell apart from anything a reader
            // would produce.
            platform::ModelCorner marker;
            marker.position[0] = 77.f;
            bool ok = false;
            if (f.kind == 0) {
                platform::ObjModel model;
                ok = platform::ReadObjFile(path.c_str(), {}, &model) == platform::ObjStatus::Loaded;
            } else if (f.kind == 1) {
                platform::FbxModel model;
                model.corners = {marker};
                ok = platform::ReadFbxFile(path.c_str(), kScratchVertices, &model) == platform::FbxStatus::Loaded;
                // A failed read must leave only the marker corner.
                if (!ok) {
                    EXPECT_EQ(model.corners.size(), 1u) << f.name << " cut at " << n;
                }
                for (const platform::ModelCorner& c : model.corners) {
                    for (float x : c.position) EXPECT_FALSE(std::isnan(x));
                }
            } else {
                platform::XModel model;
                model.corners = {marker};
                ok = platform::ReadXFile(path.c_str(), kScratchVertices, &model);
                if (!ok) {
                    EXPECT_EQ(model.corners.size(), 1u) << f.name << " cut at " << n;
                }
                // On success the count is a multiple of three; on failure it is the single marker,
                // and 1 % 3 is 1.
                EXPECT_EQ(model.corners.size() % 3, 0u + (ok ? 0u : 1u));
            }
            loaded += ok ? 1 : 0;
        }
        EXPECT_GT(loaded, 0) << f.name << ": the whole file loads";
    }
    (void)dir;
}

// Corrupt lines in the FBX and .x fixtures: each file loads or fails, and the commands leave the slot or
// entry as it was when it fails.
TEST_F(ModelFiles, CorruptLinesInModelFilesLoadOrFailCleanly) {
    struct Edit {
        const char* file;
        const char* from;
        const char* to;
    };
    // Each edit replaces the first match of "from" in the fixture. The search is asserted, so an
    // edit whose text is missing from the fixture stops the test.
    const Edit edits[] = {
        {"tri2.fbx", "a: 0,1,-3, 0,2,-4", "a: 0,1,-3, 0,2,-40"},         // control point past the list
        {"tri2.fbx", "a: 0,1,-3, 0,2,-4", "a: 0,1,-3, 0,2,4"},           // no polygon end
        {"tri2.fbx", "a: 0,1,-3, 0,2,-4", "a: -1,-2,-3"},
        {"tri2.fbx", "a: 0,1,-3, 0,2,-4", "a: 0,1"},
        {"tri2.fbx", "Vertices: *12", "Vertices: *1200000000"},
        {"tri2.fbx", "a: 1000,-500,250, 2000,0,0, 2000,1000,0, 0,1000,0", "a: 1000,-500"},
        {"tri2.fbx", "a: 1000,-500,250, 2000,0,0, 2000,1000,0, 0,1000,0", "a: x,y,z"},
        {"tri2.fbx", "a: 0,0,1, 0,0,1, 0,0,1, 0,1,0, 0,1,0, 0,1,0", "a: 0,0,1"},
        {"tri2.fbx", "a: 0,1,2, 0,2,3", "a: 0,1,2, 0,2,99"},              // UV index past the list
        {"tri2.fbx", "a: 0,1,2, 0,2,3", "a: 0"},
        {"tri2.fbx", "\"ByPolygonVertex\"", "\"ByEdge\""},
        {"tri2.fbx", "\"Direct\"", "\"Sideways\""},
        {"tri2.fbx", "C: \"OO\",1000,2000", "C: \"OO\",1000,1000"},      // a geometry connected to itself
        {"tri2.fbx", "C: \"OO\",2000,0", "C: \"OO\",2000,2000"},         // a model its own parent
        {"tri2.fbx", "FBXVersion: 7400", "FBXVersion: 6100"},
        {"tri2.fbx", "{", "{{"},
        {"two_meshes.fbx", "C: \"OO\",2002,2001", "C: \"OO\",2001,2002"},  // a cycle of models
        {"quad.x", "4;0,3,2,1;;", "4;0,3,2,9;;"},                          // corner past the vertex list
        {"quad.x", "3;0,0,0;,", "3;0,0,7;,"},                              // normal number past the list
        {"quad.x", "  4;\n  0.0;0.0;1.0;,", "  40000;\n  0.0;0.0;1.0;,"},
        {"quad.x", "   2;\n   1,\n   0;;", "   2;\n   1,\n   5;;"},          // material past the list
        {"quad.x", "0.0;1.0;,", "0.0;"},
        {"quad.x", "xof 0303txt 0032", "xof 0303bin 0032"},
    };
    // The edited file is written to the temporary folder, and the commands name it relative to
    // that folder.
    fs::current_path(TempDir());
    for (const Edit& e : edits) {
        SCOPED_TRACE(std::string(e.file) + ": " + e.to);
        std::string text = ReadFile(fixtures_ / "models" / e.file);
        const std::size_t at = text.find(e.from);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, std::string(e.from).size(), e.to);
        const bool x = std::string(e.file).ends_with(".x");
        WriteTempFile(x ? "bad.x" : "bad.fbx", text);
        if (x) {
            // The path names no file, so this load empties entry 3 first. A set loaded flag
            // afterwards can then only come from bad.x.
            Run("LoadXMesh 3 \"models/../none.x\"", &OpLoadXMesh);
            Run("LoadXMesh 3 \"bad.x\"", &OpLoadXMesh);
            if (g_meshTable[3].loaded) {
                const std::vector<EngineVertex> v = XVertices(3);
                for (const EngineVertex& vertex : v) EXPECT_TRUE(std::isfinite(vertex.x));
            }
        } else {
            MarkSlotAndScratch(9);
            g_statusWindowText = nullptr;
            Run("ImportFbx 9 \"bad.fbx\"", &OpImportFbx);
            // A set status text means the import failed, and the slot must keep its marks.
            // Otherwise the loaded mesh must be unindexed whole triangles.
            if (g_statusWindowText != nullptr) {
                ExpectMarked(9);
            } else {
                EXPECT_EQ(g_meshSlotIndexCount[9], g_meshSlotVertexCount[9]);
                EXPECT_EQ(g_meshSlotVertexCount[9] % 3, 0);
            }
        }
    }
}

}  // namespace
