// Per-draw constants and the material shader on a device without a context: real shader texts are
// compiled (the HLSL front end runs on the CPU) and the device's register files are read back through
// the slots' constant tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "platform/gpu/math.h"
#include "render/materials_lights.h"
#include "render/project_shaders.h"
#include "render/scratch_mesh.h"
#include "render/texture_slots.h"
#include "render/transforms.h"
#include "runtime/command.h"
#include "runtime/demo_clock.h"
#include "runtime/opcodes.h"
#include "support/engine_fixture.h"

namespace {

using gpu::ShaderStage;

// Every constant register starts each test holding this value, so a constant that still reads it
// was never written by the code under test; a real value equal to it would also read as untouched.
constexpr float kSentinel = -12345.f;

// A text whose two entry points see the given globals and "//vars" block.
std::string Text(const std::string& globals, const std::string& vars = "") {
    // Builds a shader text with vertex and pixel entry point markers, a //vars block and CRLF line
    // endings; the globals follow the block, so a name passed as globals is a plain shader global,
    // not one of the numbered variables.
    return "//vs:vs_main\r\n//ps:ps_main\r\n//vars\r\n" + vars + "//endvars\r\n" + globals +
           "\r\nfloat4 vs_main(float4 p : POSITION) : POSITION { return p; }\r\n"
           "float4 ps_main(float2 uv : TEXCOORD0) : COLOR { return 1; }\r\n;";
}

// Compiles real shader texts into slots, runs a command or apply call, then reads the device's
// register files back through each slot's constant tables and compares the result against the
// sentinel fill.
class ShaderConstantsTest : public EngineTest {
protected:
    void SetUp() override {
        // The base set-up runs first so the device's register files exist before they are filled
        // with the sentinel.
        EngineTest::SetUp();
        for (ShaderSlot& s : g_shaderSlots) s = ShaderSlot{};
        g_shaderDrawOn = 0;
        g_currentShaderSlot = 0;
        g_instanceNumber = 0;
        g_pixelShaderOverrideOn = 0;
        g_pixelShaderOverrideSlot = 0;
        g_materialShaderSlot = 0;
        // Every test starts from the same lock value; the material shader test sets its own.
        g_bindLock = -1;
        g_world = IdentityMatrix;
        g_view = IdentityMatrix;
        g_projection = IdentityMatrix;
        // Stage 0 is the vertex register file and stage 1 the pixel one; every register in both
        // gets the sentinel in all four lanes.
        for (int stage = 0; stage < 2; ++stage) {
            gpu::RegisterFile& r = device_->Registers(stage == 0 ? ShaderStage::Vertex : ShaderStage::Pixel);
            for (gpu::Vec4& c : r.c) c = {kSentinel, kSentinel, kSentinel, kSentinel};
        }
    }
    void TearDown() override {
        // Slots and texture slots are cleared before the base tear-down so no compiled shader or
        // created texture id is left for the next test.
        for (ShaderSlot& s : g_shaderSlots) s = ShaderSlot{};
        for (gpu::TextureId& t : g_textureSlots) t = gpu::kNoTexture;
        EngineTest::TearDown();
    }

    void Fill(int slot, const std::string& text) {
        // An ASSERT inside a void helper ends only the helper, so a failed compile marks the test
        // failed and prints the compile log, but the test body goes on.
        ASSERT_EQ(ParseShaderText(text.c_str(), slot), 0) << LastShaderCompileLog();
    }

    void Run(int n, void (*op)()) {
        // Points the program counter at command n of the loaded program, as Offset gives it, and
        // runs that one procedure alone.
        g_pc = Offset(n);
        op();
    }

    const gpu::ShaderConstant& Constant(int slot, ShaderStage stage, const char* name) {
        const ShaderSlot& s = g_shaderSlots[slot];
        const gpu::ConstantTable* table =
            stage == ShaderStage::Vertex ? s.vertexConstants.get() : s.pixelConstants.get();
        static const gpu::ShaderConstant none;
        // A missing table or name adds a non-fatal failure and returns one shared
        // default-constructed constant, so the caller can still read without stopping the test.
        if (table == nullptr || table->Find(name) == nullptr) {
            ADD_FAILURE() << "no constant " << name;
            return none;
        }
        return *table->Find(name);
    }
    // Element [row][column] of a constant as stored in the stage's register file.
    float Float(int slot, ShaderStage stage, const char* name, int row = 0, int column = 0) {
        const gpu::ShaderConstant& c = Constant(slot, stage, name);
        float v;
        // Byte address into the register array: offset plus row times row stride plus column times
        // element stride, copied with memcpy so the bytes are read as a float.
        std::memcpy(&v, reinterpret_cast<const std::uint8_t*>(device_->Registers(stage).c) + c.offset +
                            row * c.rowStride + column * c.elementStride,
                    4);
        return v;
    }
    std::int32_t Int(int slot, ShaderStage stage, const char* name) {
        const gpu::ShaderConstant& c = Constant(slot, stage, name);
        std::int32_t v;
        // Reads only the first 4 bytes at the constant's offset, so it suits scalar ints and not
        // vectors or matrices.
        std::memcpy(&v, reinterpret_cast<const std::uint8_t*>(device_->Registers(stage).c) + c.offset, 4);
        return v;
    }
    bool Untouched(int slot, ShaderStage stage, const char* name) {
        // Checks element [0][0] only; the other elements of a vector or matrix are not looked at.
        return Float(slot, stage, name) == kSentinel;
    }
};

TEST_F(ShaderConstantsTest, FullSetUpAndConstantsOnly) {
    Fill(1, Text("int time; int instN; float FogStart; float4 FogColor; int scrW; int scrH; float4x4 mW;"));
    Load("UseShader 1\nFogParams 16384 -32768 255 0 51 255 8192\nEnd\n");
    // The fog command is run on its own before UseShader. By the expectations below, 16384, 8192
    // and -32768 come out as 0.5, 0.25 and -1 (each divided by 32768), and the colour bytes 255
    // and 51 as 1 and 0.2 (divided by 255).
    Run(1, OpFogParams);
    g_frameTime = 99.75;
    g_instanceNumber = 3;
    g_world = gpu::MatTranslation(1.f, 2.f, 3.f);
    // With a final argument of 1, only the per-draw constants (instance number and world matrix)
    // are written to both stages; time and fog keep the sentinel and no shader is bound.
    ApplyProjectShader(1, Offset(0), 1);
    for (ShaderStage stage : {ShaderStage::Vertex, ShaderStage::Pixel}) {
        EXPECT_TRUE(Untouched(1, stage, "time"));
        EXPECT_TRUE(Untouched(1, stage, "FogStart"));
        EXPECT_EQ(Int(1, stage, "instN"), 3);
        EXPECT_EQ(Float(1, stage, "mW", 3, 2), 3.f);
    }
    EXPECT_EQ(g_shaderDrawOn, 1);
    EXPECT_EQ(device_->VertexShader(), gpu::kNoShader);  // constants only: no shaders set

    Run(0, OpUseShader);
    for (ShaderStage stage : {ShaderStage::Vertex, ShaderStage::Pixel}) {
        // The clock 99.75 is truncated to the int 99.
        EXPECT_EQ(Int(1, stage, "time"), 99);
        EXPECT_EQ(Float(1, stage, "FogStart"), 0.5f);
        EXPECT_EQ(Float(1, stage, "FogColor", 0, 0), 1.f);
        EXPECT_EQ(Float(1, stage, "FogColor", 0, 2), 0.2f);
        EXPECT_EQ(Int(1, stage, "scrW"), 1280);
        EXPECT_EQ(Int(1, stage, "scrH"), 768);
    }
    EXPECT_EQ(g_vertexFogStart, 0.25f);
    EXPECT_EQ(g_fogEnd, -1.f);
    EXPECT_EQ(device_->VertexShader(), g_shaderSlots[1].vertexShader);
    EXPECT_EQ(device_->PixelShader(), g_shaderSlots[1].pixelShader);
}

TEST_F(ShaderConstantsTest, TimeOfANonFiniteClockIsZero) {
    Fill(1, Text("int time; float ftime;"));
    Load("UseShader 1\nEnd\n");
    // Infinity, NaN and 1e12 (too large for a 32-bit int) are all expected to give time 0.
    for (double t : {std::numeric_limits<double>::infinity(), std::nan(""), 1e12}) {
        g_frameTime = t;
        Run(0, OpUseShader);
        EXPECT_EQ(Int(1, ShaderStage::Vertex, "time"), 0) << t;
    }
}

TEST_F(ShaderConstantsTest, IntegerVariablesTakeTheirParameters) {
    std::string vars, uses;
    for (int i = 0; i < 25; ++i) vars += "int v" + std::to_string(i) + ";\r\n";
    // Twenty-five int variables v0..v24 in the vars block, plus the two grid globals outside it.
    Fill(1, Text("float greedx; int greedy;", vars));
    std::string command = "UseShader 1";
    // Values 100..124 go into parameters p2..p26, so variable vN is given 100 + N.
    for (int i = 0; i < 25; ++i) command += " " + std::to_string(100 + i);  // p2..p26
    Load(command + "\nEnd\n");
    // The grid size is set directly; greedx and greedy are expected to take these values on the
    // vertex side only, and greedx is converted to float because it is declared float.
    g_gridColumns = 40;
    g_gridRows = 30;
    Run(0, OpUseShader);
    EXPECT_EQ(Int(1, ShaderStage::Vertex, "v0"), 100);
    EXPECT_EQ(Int(1, ShaderStage::Pixel, "v0"), 100);
    EXPECT_EQ(Int(1, ShaderStage::Vertex, "v18"), 118);  // entry 20: the last one sent
    // Only v0..v18 are written, so a variable past the nineteenth keeps the sentinel even though
    // its parameter was given.
    EXPECT_TRUE(Untouched(1, ShaderStage::Vertex, "v19"));
    EXPECT_TRUE(Untouched(1, ShaderStage::Vertex, "v24"));
    EXPECT_EQ(Float(1, ShaderStage::Vertex, "greedx"), 40.f);  // converted to the declared float
    EXPECT_EQ(Int(1, ShaderStage::Vertex, "greedy"), 30);
    EXPECT_TRUE(Untouched(1, ShaderStage::Pixel, "greedx"));
    EXPECT_TRUE(Untouched(1, ShaderStage::Pixel, "greedy"));
}

// Before any grid generator has run, the grid is one cell: last column and last row 1.
TEST_F(ShaderConstantsTest, GridConstantsReadOneBeforeTheFirstGrid) {
    Fill(1, Text("int greedx; int greedy;", ""));
    Load("UseShader 1\nEnd\n");
    Run(0, OpUseShader);
    EXPECT_EQ(Int(1, ShaderStage::Vertex, "greedx"), 1);
    EXPECT_EQ(Int(1, ShaderStage::Vertex, "greedy"), 1);
}

TEST_F(ShaderConstantsTest, OverrideTakesThePixelSideAndItsNames) {
    // Slot 1 declares variable a and slot 2 declares q; both take the first UseShader parameter,
    // 77.
    Fill(1, Text("", "int a;\r\n"));
    Fill(2, Text("", "int q;\r\n"));
    Load("UseShader 1 77\nPixelShaderOverride 1 2\nPixelShaderOverride 1 0\nPixelShaderOverride 1 64\nEnd\n");
    // The override command is run before UseShader, so the apply sees it: vertex side from slot 1,
    // pixel side and its variable names from slot 2.
    Run(1, OpPixelShaderOverride);
    Run(0, OpUseShader);
    EXPECT_EQ(Int(1, ShaderStage::Vertex, "a"), 77);
    EXPECT_EQ(Int(2, ShaderStage::Pixel, "q"), 77);
    EXPECT_EQ(device_->VertexShader(), g_shaderSlots[1].vertexShader);
    EXPECT_EQ(device_->PixelShader(), g_shaderSlots[2].pixelShader);
    // Override slots 0 and above 63 leave the pixel side with the applied slot.
    for (int n : {2, 3}) {
        Run(n, OpPixelShaderOverride);
        Run(0, OpUseShader);
        EXPECT_EQ(device_->PixelShader(), g_shaderSlots[1].pixelShader);
    }
}

TEST_F(ShaderConstantsTest, SlotsOutOfRangeOrEmpty) {
    Fill(1, Text(""));
    Load("UseShader 1\nUseShader 64\nUseShader 5\nUseShader -1\nEnd\n");
    Run(0, OpUseShader);
    // UseShader 64 is expected to leave the current slot and both bound shaders as they were.
    Run(1, OpUseShader);  // above 63: nothing at all
    EXPECT_EQ(g_currentShaderSlot, 1);
    EXPECT_EQ(device_->PixelShader(), g_shaderSlots[1].pixelShader);
    Run(2, OpUseShader);  // never filled: no tables, no shaders
    EXPECT_EQ(g_currentShaderSlot, 5);
    EXPECT_EQ(g_shaderDrawOn, 1);
    EXPECT_EQ(device_->PixelShader(), gpu::kNoShader);
    // Slot 1 is applied again first so that UseShader -1 is seen to clear both shaders and turn
    // shader drawing off.
    Run(0, OpUseShader);
    Run(3, OpUseShader);
    EXPECT_EQ(g_shaderDrawOn, 0);
    EXPECT_EQ(device_->VertexShader(), gpu::kNoShader);
    EXPECT_EQ(device_->PixelShader(), gpu::kNoShader);
}

TEST_F(ShaderConstantsTest, DerivedMatricesAndVectors) {
    Fill(1, Text("float4x4 mWV; float4x4 mWVPt; float4x4 mWLP; float4 vVP; float4 vL;"));
    g_world = gpu::MatTranslation(1.f, 2.f, 3.f);
    g_view = gpu::MatScaling(2.f, 2.f, 2.f);
    g_projection = gpu::MatTranslation(0.f, 0.f, 5.f);
    g_lightWorld = gpu::MatTranslation(4.f, 0.f, 0.f);
    g_lightView = gpu::MatScaling(1.f, 1.f, 3.f);
    g_lightTable[0].direction[0] = 0.5f;
    g_lightTable[0].direction[1] = -1.f;
    g_lightTable[0].direction[2] = 2.f;
    ApplyProjectShader(1, 0, 1);
    const ShaderStage vs = ShaderStage::Vertex;
    // World translation x 1 times the view scale 2 gives 2 in mWV's translation row; the view
    // scale 2 also lands on the diagonal.
    EXPECT_EQ(Float(1, vs, "mWV", 3, 0), 2.f);
    EXPECT_EQ(Float(1, vs, "mWV", 0, 0), 2.f);
    EXPECT_EQ(Float(1, vs, "mWVPt", 2, 3), 11.f);  // WVP[3][2] = 2 * 3 + 5
    EXPECT_EQ(Float(1, vs, "mWLP", 3, 0), 1.f);    // 4 * 0.25
    EXPECT_EQ(Float(1, vs, "mWLP", 2, 2), 3.f * (-2.f / 1599.f));
    EXPECT_EQ(Float(1, vs, "mWLP", 3, 2), -1.f / 1599.f);
    EXPECT_EQ(Float(1, vs, "mWLP", 3, 3), 1.f);
    // The eye (origin of the view) in object space: minus the world translation, unscaled.
    EXPECT_FLOAT_EQ(Float(1, vs, "vVP", 0, 0), -1.f);
    EXPECT_FLOAT_EQ(Float(1, vs, "vVP", 0, 1), -2.f);
    EXPECT_FLOAT_EQ(Float(1, vs, "vVP", 0, 2), -3.f);
    // vL holds light 0's direction with w 0, read from the pixel stage.
    EXPECT_EQ(Float(1, ShaderStage::Pixel, "vL", 0, 1), -1.f);
    EXPECT_EQ(Float(1, ShaderStage::Pixel, "vL", 0, 3), 0.f);
    // A world without an inverse gives the plain origin.
    g_world = gpu::MatScaling(0.f, 1.f, 1.f);
    ApplyProjectShader(1, 0, 1);
    EXPECT_EQ(Float(1, vs, "vVP", 0, 0), 0.f);
    // With no inverse of the world, vVP is expected to be (0, 0, 0, 1).
    EXPECT_EQ(Float(1, vs, "vVP", 0, 3), 1.f);
}

TEST_F(ShaderConstantsTest, MaterialConstantsNeedAnAppliedShaderAndAMaterial) {
    Fill(1, Text("float4 cA; float4 cD; float4 cS; float cSP;"));
    g_materialTable[3].diffuse = {0.1f, 0.2f, 0.3f, 0.4f};
    g_materialTable[3].power = 25.f;
    Load("MaterialConstants 3\nMaterialConstants -1\nMaterialConstants 257\nEnd\n");
    // g_currentShaderSlot is 0 from set-up, so no constants are written yet.
    Run(0, OpMaterialConstants);  // no shader applied yet
    EXPECT_TRUE(Untouched(1, ShaderStage::Vertex, "cD"));
    // The applied slot is set directly instead of running UseShader; material -1 and 257 then
    // write nothing.
    g_currentShaderSlot = 1;
    Run(1, OpMaterialConstants);
    Run(2, OpMaterialConstants);
    EXPECT_TRUE(Untouched(1, ShaderStage::Vertex, "cD"));
    Run(0, OpMaterialConstants);
    EXPECT_EQ(Float(1, ShaderStage::Vertex, "cD", 0, 2), 0.3f);
    EXPECT_EQ(Float(1, ShaderStage::Pixel, "cD", 0, 3), 0.4f);
    // Material power 25 is expected to appear as 2.5, ten times smaller.
    EXPECT_EQ(Float(1, ShaderStage::Pixel, "cSP"), 2.5f);
}

TEST_F(ShaderConstantsTest, VertexTextureRanges) {
    g_textureSlots[69] = device_->CreateTexture(4, 4, 1, gpu::Format::BGRA8, false);
    g_textureSlots[70] = device_->CreateTexture(4, 4, 1, gpu::Format::BGRA8, false);
    Load("VertexTexture 3 69\nVertexTexture 4 69\nVertexTexture 0 70\nVertexTexture -1 1\nEnd\n");
    // All four commands run in order; the expectations show only "3 69" binding, while sampler 0
    // stays empty even though slot 70 holds a texture.
    for (int n = 0; n < 4; ++n) Run(n, OpVertexTexture);
    EXPECT_EQ(device_->Texture(gpu::kVertexSamplerBase + 3), g_textureSlots[69]);
    EXPECT_EQ(device_->Texture(gpu::kVertexSamplerBase), gpu::kNoTexture);
}

TEST_F(ShaderConstantsTest, MaterialShaderSetsItsFixedInputs) {
    Fill(4, Text("float dUV; float nUV; float height; float bumpV; float4 diffuse; float specularPower;"
                 "float4 vecViewPos; float4x4 matWorld;"));
    g_materialTable[2].diffuse = {0.5f, 0.25f, 0.125f, 1.f};
    g_materialTable[2].power = 5.f;
    g_world = gpu::MatTranslation(0.f, 0.f, 7.f);
    for (int slot : {10, 11, 12, 13, 14}) {
        g_textureSlots[slot] = device_->CreateTexture(4, 4, 1, gpu::Format::BGRA8, false);
    }
    Load("MaterialShader 4 10 11 2 51 12 25 13 14 0 0\nMaterialShader -1 1 1 1\nMaterialShader 0\n"
         "MaterialShader 4 300 -5 999 0 256\nEnd\n");
    g_bindLock = 1;  // stages 6 and 7 keep their textures; the direct binds still happen
    // By the expectations, the parameters give height 51/255 = 0.2, bumpV 25/10 = 2.5 and
    // specularPower 5/10 = 0.5; diffuse comes from material 2, and the view position is minus the
    // world translation z of 7.
    Run(0, OpMaterialShader);
    EXPECT_EQ(g_shaderDrawOn, 1);
    EXPECT_EQ(g_materialShaderSlot, 4);
    for (ShaderStage stage : {ShaderStage::Vertex, ShaderStage::Pixel}) {
        EXPECT_EQ(Float(4, stage, "dUV"), 1.f);
        EXPECT_EQ(Float(4, stage, "nUV"), 1.f);
        EXPECT_EQ(Float(4, stage, "height"), 0.2f);
        EXPECT_EQ(Float(4, stage, "bumpV"), 2.5f);
        EXPECT_EQ(Float(4, stage, "diffuse", 0, 1), 0.25f);
        EXPECT_EQ(Float(4, stage, "specularPower"), 0.5f);
        EXPECT_EQ(Float(4, stage, "vecViewPos", 0, 2), -7.f);
        EXPECT_EQ(Float(4, stage, "matWorld", 3, 2), 7.f);
    }
    EXPECT_EQ(device_->Texture(gpu::kVertexSamplerBase), g_textureSlots[10]);
    EXPECT_EQ(device_->Texture(gpu::kVertexSamplerBase + 1), g_textureSlots[11]);
    // Slot 11 is bound both to vertex sampler 1 and to pixel stage 1, and slot 12 to stage 2;
    // stage 6 stays empty under the bind lock.
    EXPECT_EQ(device_->Texture(1), g_textureSlots[11]);
    EXPECT_EQ(device_->Texture(2), g_textureSlots[12]);
    EXPECT_EQ(device_->Texture(6), gpu::kNoTexture);
    // Vertex sampler 0 magnifies linearly and minifies by point; sampler 1 is the reverse.
    EXPECT_EQ(device_->Sampler(gpu::kVertexSamplerBase).mag, gpu::Filter::Linear);
    EXPECT_EQ(device_->Sampler(gpu::kVertexSamplerBase).min, gpu::Filter::Point);
    EXPECT_EQ(device_->Sampler(gpu::kVertexSamplerBase + 1).min, gpu::Filter::Linear);
    EXPECT_EQ(device_->Sampler(gpu::kVertexSamplerBase + 1).mag, gpu::Filter::Point);
    EXPECT_EQ(device_->VertexShader(), g_shaderSlots[4].vertexShader);

    Run(1, OpMaterialShader);  // negative: nothing at all
    EXPECT_EQ(g_shaderDrawOn, 1);
    EXPECT_EQ(device_->PixelShader(), g_shaderSlots[4].pixelShader);
    Run(2, OpMaterialShader);
    // MaterialShader 0 turns shader drawing off and unbinds the pixel shader.
    EXPECT_EQ(g_shaderDrawOn, 0);
    EXPECT_EQ(device_->PixelShader(), gpu::kNoShader);
    // Texture slots and a material out of range bind nothing and set no material colours.
    Run(3, OpMaterialShader);
    EXPECT_EQ(device_->Texture(gpu::kVertexSamplerBase), g_textureSlots[10]);
    EXPECT_EQ(device_->Texture(2), g_textureSlots[12]);
    EXPECT_EQ(Float(4, ShaderStage::Vertex, "diffuse", 0, 1), 0.25f);
    // A slot without shaders is skipped.
    const gpu::ShaderId before = device_->PixelShader();
    ApplyMaterialShader(9);
    // Slot 9 was never filled and 64 is above the slot range; neither call changes the bound pixel
    // shader.
    ApplyMaterialShader(64);
    EXPECT_EQ(device_->PixelShader(), before);
}

}  // namespace
