// The render-state presets and the device-state, material, light and texture-stage commands, checked on
// the state a device without graphics context keeps.
#include <gtest/gtest.h>

#include <string>

#include "render/materials_lights.h"
#include "render/presets.h"
#include "render/texture_slots.h"
#include "runtime/command.h"
#include "runtime/display.h"
#include "runtime/engine_buffers.h"
#include "runtime/opcodes.h"
#include "support/engine_fixture.h"

namespace {

using gpu::BlendFactor;
using gpu::BlendOp;
using gpu::Cmp;
using gpu::TexArg;
using gpu::TexOp;

// Each test starts from a 1280 x 768 viewport at the origin, aspect factors of 1 and a bind lock
// of -1. Rs() returns the device's own render state by reference, so assigning through it changes
// the device.
class RenderStateTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        g_viewport = gpu::Viewport{};
        g_viewport.width = 1280;
        g_viewport.height = 768;
        g_aspectFactorX = g_aspectFactorY = 1.f;
        // With the lock at -1, materials and textures reach the device. Tests that set it to 1
        // expect binds to be skipped.
        g_bindLock = -1;
    }
    gpu::RenderState& Rs() { return g_device->Rs(); }
};

TEST_F(RenderStateTest, BlendPresetsSetTheirStates) {
    struct Expect {
        bool blend;
        BlendFactor src, dst;
        BlendOp op;
        bool alphaTest;
    };
    // Indexed by preset number: 0 turns blending off with One/Zero, 1 to 5 are One/One and differ
    // only in the blend op, 6 is SrcAlpha/InvSrcAlpha with the alpha test on, and 7 matches 1 in
    // these fields.
    const Expect table[8] = {
        {false, BlendFactor::One, BlendFactor::Zero, BlendOp::Add, false},
        {true, BlendFactor::One, BlendFactor::One, BlendOp::Add, false},
        {true, BlendFactor::One, BlendFactor::One, BlendOp::Subtract, false},
        {true, BlendFactor::One, BlendFactor::One, BlendOp::RevSubtract, false},
        {true, BlendFactor::One, BlendFactor::One, BlendOp::Min, false},
        {true, BlendFactor::One, BlendFactor::One, BlendOp::Max, false},
        {true, BlendFactor::SrcAlpha, BlendFactor::InvSrcAlpha, BlendOp::Add, true},
        {true, BlendFactor::One, BlendFactor::One, BlendOp::Add, false},
    };
    for (int preset = 0; preset < 8; ++preset) {
        SCOPED_TRACE(preset);
        // A fresh state before each preset keeps one preset's leftovers out of the next. The
        // transition checks below show that a preset does not reset everything it leaves alone.
        Rs() = gpu::RenderState{};
        SetBlendMode(preset);
        EXPECT_EQ(g_blendMode, preset);
        EXPECT_EQ(Rs().alphaBlend, table[preset].blend);
        EXPECT_EQ(Rs().srcBlend, table[preset].src);
        EXPECT_EQ(Rs().dstBlend, table[preset].dst);
        EXPECT_EQ(Rs().blendOp, table[preset].op);
        EXPECT_EQ(Rs().alphaTest, table[preset].alphaTest);
        EXPECT_EQ(Rs().zWrite, preset == 0);  // presets 1..7 switch depth writes off
    }
    // After the loop the state comes from a fresh state plus preset 7, whose alpha function is
    // still Always. Only preset 6 sets GreaterEqual with a reference of 1.
    EXPECT_EQ(Rs().alphaFunc, Cmp::Always);
    SetBlendMode(6);
    EXPECT_EQ(Rs().alphaFunc, Cmp::GreaterEqual);
    EXPECT_EQ(Rs().alphaRef, 1u);

    // Transitions: 0 after 3 leaves depth writes off; 7 after 6 keeps the alpha test; 9 stores only.
    SetBlendMode(3);
    // Preset 0 leaves zWrite untouched, so the true value it showed inside the loop came from the
    // freshly reset state.
    SetBlendMode(0);
    EXPECT_FALSE(Rs().zWrite);
    SetBlendMode(6);
    SetBlendMode(7);
    EXPECT_TRUE(Rs().alphaTest);
    // Taking a snapshot before preset 9 lets the test show that 9 records g_blendMode without
    // changing any blend field.
    const gpu::RenderState before = Rs();
    SetBlendMode(9);
    EXPECT_EQ(g_blendMode, 9);
    EXPECT_EQ(Rs().blendOp, before.blendOp);
    EXPECT_EQ(Rs().alphaBlend, before.alphaBlend);
}

TEST_F(RenderStateTest, ColourWriteAndViewportPresets) {
    // Modes 0, 1 and 2 give colour masks 7, 15 and 8. g_alphaWritesOn is 0 only for mode 0, and an
    // unknown mode such as 5 also ends with mask 8.
    const std::uint32_t masks[3] = {7, 15, 8};
    for (int mode = 0; mode < 3; ++mode) {
        SetColorWriteMode(mode);
        EXPECT_EQ(Rs().colorWrite, masks[mode]);
        EXPECT_EQ(g_alphaWritesOn, mode == 0 ? 0 : 1);
    }
    SetColorWriteMode(5);
    EXPECT_EQ(Rs().colorWrite, 8u);

    // Mode 1 centres a 512 x 512 square in 1280 x 768: x = (1280 - 512) / 2 = 384 and y = (768 -
    // 512) / 2 = 128. The X aspect factor becomes 1280 / 768 ≈ 1.6667 and Y stays 1.
    SetViewportMode(1);
    const gpu::Viewport& v = g_device->GetViewport();
    EXPECT_EQ(v.x, 384u);
    EXPECT_EQ(v.y, 128u);
    EXPECT_EQ(v.width, 512u);
    EXPECT_EQ(v.height, 512u);
    EXPECT_EQ(g_viewport.x, 384u);
    EXPECT_FLOAT_EQ(g_aspectFactorX, 1.6666666f);
    EXPECT_EQ(g_aspectFactorY, 1.f);

    Run("ViewportRect 10 20 -5 100", OpViewportRect);  // a negative width cannot fit
    EXPECT_EQ(g_viewport.x, 384u);
    // A rectangle that fits goes to both the device and g_viewport, and the X aspect factor
    // returns to 1.
    Run("ViewportRect 10 20 300 100", OpViewportRect);
    EXPECT_EQ(g_device->GetViewport().x, 10u);
    EXPECT_EQ(g_viewport.height, 100u);
    EXPECT_EQ(g_aspectFactorX, 1.f);
    // The full viewport comes back to the fixture's 1280 x 768.
    Run("ViewportFull", OpViewportFull);
    EXPECT_EQ(g_viewport.width, 1280u);
    EXPECT_EQ(g_viewport.height, 768u);
}

// The presets fill g_viewport and the aspect factors whatever the device does with the rectangle; a
// device that refuses it (it does not fit the render target) keeps its previous viewport.
TEST_F(RenderStateTest, ViewportPresetsAreRecordedEvenWhenTheDeviceRefusesThem) {
    struct Case {
        int targetEdge;  // 0: the 1280 x 768 back buffer
        int mode;
        gpu::Viewport preset;
        float aspectX;
        // True when the device's viewport becomes the preset, false when it keeps the viewport
        // read before the call.
        bool deviceTakesIt;
    };
    // Mode 2 is 1280 x 800, too tall for the 768 back buffer. Mode 3 is refused on the back buffer
    // but taken on a 2048 target. On a 256 target even mode 0's full 1280 x 768 is refused, yet
    // g_viewport still records it.
    const Case cases[] = {
        {0, 2, {0, 0, 1280, 800, 0.f, 1.f}, 1.f, false},
        {0, 3, {0, 0, 1024, 1024, 0.f, 1.f}, 1.f, false},
        {2048, 3, {0, 0, 1024, 1024, 0.f, 1.f}, 1.f, true},
        // A scene that starts while a small slot is the target.
        {256, 0, {0, 0, 1280, 768, 0.f, 1.f}, 1.f, false},
        {256, 1, {384, 128, 512, 512, 0.f, 1.f}, 1280.f / 768.f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "target " << c.targetEdge << ", mode " << c.mode);
        gpu::TextureId target = g_backBuffer;
        // Cases with a positive edge bind a fresh square texture of that edge as the target.
        if (c.targetEdge > 0) target = g_device->CreateTexture(c.targetEdge, c.targetEdge, 1, gpu::Format::BGRA8, true);
        g_device->SetRenderTarget(target);
        const gpu::Viewport before = g_device->GetViewport();
        g_viewport = gpu::Viewport{};
        // Clearing g_viewport and setting the factors to 7 proves that SetViewportMode writes them
        // itself, even when the device refuses the rectangle.
        g_aspectFactorX = g_aspectFactorY = 7.f;
        SetViewportMode(c.mode);
        EXPECT_EQ(g_viewport.x, c.preset.x);
        EXPECT_EQ(g_viewport.y, c.preset.y);
        EXPECT_EQ(g_viewport.width, c.preset.width);
        EXPECT_EQ(g_viewport.height, c.preset.height);
        EXPECT_EQ(g_viewport.minZ, 0.f);
        EXPECT_EQ(g_viewport.maxZ, 1.f);
        EXPECT_FLOAT_EQ(g_aspectFactorX, c.aspectX);
        EXPECT_EQ(g_aspectFactorY, 1.f);
        const gpu::Viewport& device = g_device->GetViewport();
        const gpu::Viewport& expected = c.deviceTakesIt ? c.preset : before;
        EXPECT_EQ(device.x, expected.x);
        EXPECT_EQ(device.width, expected.width);
        EXPECT_EQ(device.height, expected.height);
        // Going back to the back buffer and releasing the texture lets every case start from the
        // back buffer without piling up textures.
        g_device->SetRenderTarget(g_backBuffer);
        if (target != g_backBuffer) g_device->ReleaseTexture(target);
    }
}

TEST_F(RenderStateTest, DeviceStateCommands) {
    Run("DepthOff", OpDepthOff);
    EXPECT_FALSE(Rs().zEnable);
    EXPECT_FALSE(Rs().zWrite);
    Run("DepthOn", OpDepthOn);
    EXPECT_TRUE(Rs().zEnable);
    EXPECT_TRUE(Rs().zWrite);
    Run("DepthWrite 0", OpDepthWrite);
    EXPECT_FALSE(Rs().zWrite);
    // 2, like 0, leaves depth writes off.
    Run("DepthWrite 2", OpDepthWrite);
    EXPECT_FALSE(Rs().zWrite);

    const gpu::Cull modes[3] = {gpu::Cull::None, gpu::Cull::CW, gpu::Cull::CCW};
    for (int p = 0; p < 3; ++p) {
        Run("CullMode " + std::to_string(p), OpCullMode);
        EXPECT_EQ(Rs().cull, modes[p]);
    }
    // An out-of-range mode leaves cull at CCW, the value CullMode 2 left.
    Run("CullMode 3", OpCullMode);
    EXPECT_EQ(Rs().cull, gpu::Cull::CCW);

    // Start and end are divided by 100 (150 gives 1.5, -250 gives -2.5). The three colour numbers
    // are packed with the first in bits 16 to 23, giving 0x00FF102C.
    Run("FogOn 150 -250 255 16 300", OpFogOn);
    EXPECT_TRUE(Rs().fogEnable);
    EXPECT_TRUE(Rs().fogLinearTable);
    EXPECT_FLOAT_EQ(Rs().fogStart, 1.5f);
    EXPECT_FLOAT_EQ(Rs().fogEnd, -2.5f);
    EXPECT_EQ(Rs().fogColor, 0x00FF102Cu);  // 300 is taken as its low byte, 44
    Run("FogOff", OpFogOff);
    EXPECT_FALSE(Rs().fogEnable);

    Run("BlendMode 4", OpBlendMode);
    EXPECT_EQ(Rs().blendOp, BlendOp::Min);
    Run("ColorWriteMode 1", OpColorWriteMode);
    EXPECT_EQ(Rs().colorWrite, 15u);

    // A first argument of 1 stores the second as the override, and 0 clears it to -1.
    Run("SetCullOverride 1 2", OpSetCullOverride);
    EXPECT_EQ(g_cullOverride, 2);
    Run("SetCullOverride 0 2", OpSetCullOverride);
    EXPECT_EQ(g_cullOverride, -1);

    Run("Projection 1", OpProjection);
    EXPECT_EQ(g_device->GetTransform(gpu::Transform::Projection).m[1][1], 1.f);
}

TEST_F(RenderStateTest, SamplerAddressSetsBorderAndKnownModes) {
    // The border packs 255 into bits 16 to 23, 128 into 8 to 15, 0 into 0 to 7, and 300's low byte
    // 0x2C into 24 to 31. Address numbers 1, 2 and 3 give Clamp, Mirror and Border.
    Run("SamplerAddress 2 5 3 255 128 0 300", OpSamplerAddress);
    const gpu::SamplerState& s = g_device->Sampler(2);
    EXPECT_EQ(s.border, 0x2CFF8000u);
    EXPECT_EQ(s.u, gpu::Address::Wrap);  // 5 is no mode
    EXPECT_EQ(s.v, gpu::Address::Border);
    // Sampler 258 exists on the device while sampler 9 does not.
    Run("SamplerAddress 258 1 2 0 0 0 0", OpSamplerAddress);
    EXPECT_EQ(g_device->Sampler(258).u, gpu::Address::Clamp);
    EXPECT_EQ(g_device->Sampler(258).v, gpu::Address::Mirror);
    Run("SamplerAddress 9 1 1 0 0 0 0", OpSamplerAddress);  // no such sampler: nothing, no crash
}

TEST_F(RenderStateTest, RenderTargetCommandSelectsSlotsAndTheBackBuffer) {
    const gpu::TextureId slot5 = g_device->CreateTexture(512, 512, 0, gpu::Format::BGRA8, true);
    g_textureSlots[5] = slot5;
    g_textureSlots[68] = gpu::kNoTexture;
    // Applying mode 1 first puts 384 into g_viewport, so the test can show that RenderTarget sets
    // only the device viewport to the target's full 512 x 512 at the origin.
    SetViewportMode(1);
    Run("RenderTarget 5", OpRenderTarget);
    EXPECT_EQ(g_device->RenderTarget(), slot5);
    EXPECT_EQ(g_renderTargetSlot, 5);
    EXPECT_EQ(g_device->GetViewport().width, 512u);
    EXPECT_EQ(g_device->GetViewport().x, 0u);
    EXPECT_EQ(g_viewport.x, 384u);  // g_viewport is left as it was
    Run("RenderTarget 68", OpRenderTarget);  // an empty slot: nothing
    // Neither slot 68 nor slot 69 changes the selected slot.
    Run("RenderTarget 69", OpRenderTarget);
    EXPECT_EQ(g_renderTargetSlot, 5);
    // -1 selects the back buffer again and restores both g_viewport and the device viewport to the
    // full 1280 width.
    Run("RenderTarget -1", OpRenderTarget);
    EXPECT_EQ(g_device->RenderTarget(), g_backBuffer);
    EXPECT_EQ(g_renderTargetSlot, -1);
    EXPECT_EQ(g_viewport.width, 1280u);
    EXPECT_EQ(g_device->GetViewport().width, 1280u);
}

TEST_F(RenderStateTest, MaterialAndLightCommandsFillTheTables) {
    // Slot 3, then ambient, diffuse, specular and emissive quadruples, each divided by 256 (256
    // gives 1, 512 gives 2, -256 gives -1). The power of 20 is stored as given.
    Run("Material 3 256 128 64 256 10 20 30 40 512 -256 0 20 1 2 3 4", OpMaterial);
    const gpu::Material& m = g_materialTable[3];
    EXPECT_EQ(m.ambient.r, 1.f);
    EXPECT_EQ(m.ambient.g, 0.5f);
    EXPECT_EQ(m.diffuse.a, 40.f / 256.f);
    EXPECT_EQ(m.specular.r, 2.f);
    EXPECT_EQ(m.specular.g, -1.f);
    EXPECT_EQ(m.power, 20.f);
    EXPECT_EQ(m.emissive.a, 4.f / 256.f);
    Run("Material 256 1 1 1 1", OpMaterial);  // the default material is not the command's
    EXPECT_EQ(g_materialTable[256].ambient.r, 0.f);

    // Position and range are divided by 1000, and z is then raised by 1. The ambient, diffuse and
    // specular triples are divided by 256, and attenuation 256 0 128 gives att0 1 and att2 0.5.
    Run("PointLight 2 1000 -500 0 3000 1 2 3 4 5 6 7 8 9 256 0 128", OpPointLight);
    const gpu::Light& p = g_device->GetLight(2);
    EXPECT_TRUE(g_device->LightEnabled(2));
    EXPECT_EQ(p.type, gpu::LightType::Point);
    EXPECT_EQ(p.position[0], 1.f);
    EXPECT_EQ(p.position[1], -0.5f);
    EXPECT_EQ(p.position[2], 1.f);  // z is raised by 1
    EXPECT_EQ(p.range, 3.f);
    EXPECT_EQ(p.diffuse.g, 5.f / 256.f);
    EXPECT_EQ(p.att0, 1.f);
    EXPECT_EQ(p.att2, 0.5f);

    // A y of 1000 becomes a direction y of -1. Attenuation is fixed at att0 0, att1 1 and falloff
    // 1, and colour 256 gives 1.
    Run("DirectionalLight 8 0 1000 0 10 20 30 256 256 256 0 0 0", OpDirectionalLight);
    const gpu::Light& d = g_device->GetLight(8);
    EXPECT_EQ(d.type, gpu::LightType::Directional);
    EXPECT_EQ(d.direction[0], 0.f);
    EXPECT_EQ(d.direction[1], -1.f);
    EXPECT_EQ(d.att0, 0.f);
    EXPECT_EQ(d.att1, 1.f);
    EXPECT_EQ(d.falloff, 1.f);
    EXPECT_EQ(d.diffuse.r, 1.f);

    // A directional light without direction fills the table but leaves the device's light as it was.
    Run("DirectionalLight 8 0 0 0 256 0 0", OpDirectionalLight);
    // The table holds the new ambient of 1, while the device still has the earlier 10 / 256.
    EXPECT_EQ(g_lightTable[8].ambient.r, 1.f);
    EXPECT_EQ(g_device->GetLight(8).direction[1], -1.f);
    EXPECT_EQ(g_device->GetLight(8).ambient.r, 10.f / 256.f);
    Run("PointLight 9 1 1 1 1", OpPointLight);  // no light 9: nothing
    EXPECT_FALSE(g_device->LightEnabled(9));
}

// One rule decides which lights reach the device: a point light's attenuation factors must be at least
// 0 and not all 0. Others fill the table, are enabled, and leave the device's light as it was.
TEST_F(RenderStateTest, PointLightsWithUnusableAttenuationAreRefused) {
    struct Case {
        const char* attenuation;  // p15 p16 p17
        bool taken;
    };
    const Case cases[] = {
        {"256 0 0", true}, {"0 256 0", true}, {"0 0 1", true}, {"0 0 0", false}, {"-1 256 0", false},
        {"256 -1 0", false}, {"256 0 -256", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attenuation);
        Run("PointLight 3 0 0 0 1000 0 0 0 64 64 64 0 0 0 64 0 0", OpPointLight);  // a usable light first
        // 64 / 256 = 0.25 confirms that the baseline light reached the device.
        ASSERT_EQ(g_device->GetLight(3).diffuse.r, 0.25f);
        Run(std::string("PointLight 3 0 0 0 1000 0 0 0 128 128 128 0 0 0 ") + c.attenuation, OpPointLight);
        EXPECT_EQ(g_lightTable[3].diffuse.r, 0.5f);
        EXPECT_TRUE(g_device->LightEnabled(3));
        // A taken light shows the new 128 / 256 = 0.5, and a refused one keeps 0.25. "0 0 1"
        // passes because one positive factor is enough.
        EXPECT_EQ(g_device->GetLight(3).diffuse.r, c.taken ? 0.5f : 0.25f);
    }
}

TEST_F(RenderStateTest, MaterialIsSetUnlessTheBindLockIsOn) {
    gpu::Material m{};
    m.power = 7.f;
    SetMaterialChecked(&m);
    EXPECT_EQ(g_device->GetMaterial().power, 7.f);
    // With the lock at 1, the power of 9 never reaches the device.
    g_bindLock = 1;
    m.power = 9.f;
    SetMaterialChecked(&m);
    EXPECT_EQ(g_device->GetMaterial().power, 7.f);
}

TEST_F(RenderStateTest, TextureStageCommand) {
    const gpu::TextureId texture = g_device->CreateTexture(32, 32, 1, gpu::Format::BGRA8, false);
    g_textureSlots[12] = texture;
    // Op numbers 0 to 9 map in this order and set both the colour and alpha ops.
    const TexOp table[10] = {TexOp::Modulate,  TexOp::Modulate2x,  TexOp::Modulate4x, TexOp::Add,
                             TexOp::AddSigned, TexOp::AddSigned2x, TexOp::Subtract,   TexOp::AddSmooth,
                             TexOp::ModulateAlphaAddColor, TexOp::DotProduct3};
    for (int op = 0; op < 10; ++op) {
        Run("TextureStage 1 12 0 " + std::to_string(op) + " 3", OpTextureStage);
        EXPECT_EQ(g_device->Stage(1).colorOp, table[op]);
        EXPECT_EQ(g_device->Stage(1).alphaOp, table[op]);
    }
    EXPECT_EQ(g_device->Texture(1), texture);
    EXPECT_EQ(g_device->Stage(1).texCoordIndex, 3u);
    EXPECT_EQ(g_device->Stage(1).textureTransformFlags, 2u);

    // Op 10 sets BumpEnvMap with a Current second argument and an identity bump matrix on stage 2.
    // It also rewrites stage 1, which had DotProduct3 from the loop, to Modulate, Diffuse and
    // SelectArg1.
    Run("TextureStage 2 12 1 10 4", OpTextureStage);  // reflection coordinates ignore p5
    const gpu::StageState& bump = g_device->Stage(2);
    const gpu::StageState& before = g_device->Stage(1);
    EXPECT_EQ(bump.texCoordIndex, 0x30000u);
    EXPECT_EQ(bump.colorOp, TexOp::BumpEnvMap);
    EXPECT_EQ(bump.colorArg2, TexArg::Current);
    EXPECT_EQ(bump.bumpMat[0][0], 1.f);
    EXPECT_EQ(bump.bumpMat[1][1], 1.f);
    EXPECT_EQ(bump.bumpMat[0][1], 0.f);
    EXPECT_EQ(before.colorOp, TexOp::Modulate);
    EXPECT_EQ(before.colorArg2, TexArg::Diffuse);
    EXPECT_EQ(before.alphaOp, TexOp::SelectArg1);

    // Coordinate mode 2 gives 0x40000, where mode 1 gave 0x30000. Op 11 sets only the colour op,
    // to Modulate.
    Run("TextureStage 3 12 2 11 0", OpTextureStage);
    EXPECT_EQ(g_device->Stage(3).texCoordIndex, 0x40000u);
    EXPECT_EQ(g_device->Stage(3).colorOp, TexOp::Modulate);
    EXPECT_EQ(g_device->Stage(3).alphaOp, TexOp::Disable);  // left as it was

    // 10 on stage 0 binds and sets coordinates only; a pair beyond 4 keeps pair 0.
    const gpu::StageState stage0 = g_device->Stage(0);
    Run("TextureStage 0 12 0 10 7", OpTextureStage);
    EXPECT_EQ(g_device->Stage(0).colorOp, stage0.colorOp);
    EXPECT_EQ(g_device->Stage(0).texCoordIndex, 0u);
    EXPECT_EQ(g_device->Texture(0), texture);

    // Under the bind lock the states are still set; stage 8 does nothing at all.
    g_bindLock = 1;
    // Clearing stage 4 first shows that the command under the lock does not bind the texture from
    // slot 12.
    g_device->SetTexture(4, gpu::kNoTexture);
    Run("TextureStage 4 12 0 3 1", OpTextureStage);
    EXPECT_EQ(g_device->Texture(4), gpu::kNoTexture);
    EXPECT_EQ(g_device->Stage(4).colorOp, TexOp::Add);
    // Stage 8 is outside the stages the command touches, so this call must not crash.
    Run("TextureStage 8 12 0 3 1", OpTextureStage);
}

}  // namespace
