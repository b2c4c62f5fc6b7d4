// Grid generators drawn on a real device: a plane lands on the pixels its size and place give (the
// orientation and aspect of the picture), and a lit sphere shows its outside to the camera (winding
// and normals).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "render/materials_lights.h"
#include "render/mesh_slots.h"
#include "render/presets.h"
#include "render/scratch_mesh.h"
#include "render/texture_slots.h"
#include "render/transforms.h"
#include "runtime/command.h"
#include "runtime/display.h"
#include "runtime/opcodes.h"
#include "support/draw_helpers.h"
#include "support/program.h"

namespace {

using drawtest::Bgra;

struct PixelCheck {
    int x, y;
    Bgra expected;
    int tolerance;
};

struct DrawCase {
    const char* name;
    std::string program;
    void (*op)();
    bool lighting;
    std::vector<PixelCheck> pixels;
};

class GeneratorDraw : public drawtest::DrawTest {
protected:
    void SetUp() override {
        MakeEngine(1280, 768);
        g_aspectFactorX = g_aspectFactorY = 1.f;
        g_bindLock = -1;
        InitOpcodeTable();
        g_meshSlotVB[0] = device_->CreateBuffer(8192 * sizeof(EngineVertex));
        g_meshSlotIB[0] = device_->CreateBuffer(6 * 8192 * sizeof(std::uint32_t));
        g_lastMeshSlot = 63;
    }
    void TearDown() override {
        DrawTest::TearDown();
        g_device = nullptr;
        g_project = nullptr;
        g_projectBase = nullptr;
    }
    std::vector<std::uint8_t> program_;
};

TEST_F(GeneratorDraw, PlaneLandsOnItsPixelsAndALitSphereShowsItsOutside) {
    // Material 3: red diffuse only, so a lit pixel is red in proportion to N . L.
    g_materialTable[3] = gpu::Material{};
    g_materialTable[3].diffuse = {1.f, 0.f, 0.f, 1.f};
    const Bgra black{0, 0, 0, 255}, white{255, 255, 255, 255}, red{0, 0, 255, 255};
    const DrawCase cases[] = {
        // A 0.5 x 0.5 plane centred at (0.5, 0.5, 0), seen from 3 units away with projection mode 0:
        // it covers x 693..800 and y 224..331 (y up on the screen).
        {"plane", "Plane 500 500 0 500 500 0 -4 256 1 1 0", OpPlane, false,
         {{746, 277, white, 2}, {746, 491, black, 2}, {640, 384, black, 2}, {690, 277, black, 2},
          {746, 220, black, 2}, {797, 328, white, 2}}},
        // A unit sphere under one directional light along +z (from the camera): the centre faces the
        // light, so a wrong winding or an inverted normal shows black there.
        {"sphere", "Sphere 0 0 0 1000 1000 1000 -4 3 24 12 0", OpSphere, true,
         {{640, 384, red, 5}, {640, 20, black, 2}}},
    };
    for (const DrawCase& k : cases) {
        gpu::Mat4 view = IdentityMatrix;
        view.m[3][2] = 3.f;
        g_view = view;
        device_->SetTransform(gpu::Transform::World, IdentityMatrix);
        device_->SetTransform(gpu::Transform::View, view);
        SetProjectionMode(0);
        gpu::RenderState& rs = device_->Rs();
        rs.lighting = k.lighting;
        rs.ambient = 0;
        gpu::Light light{};
        light.type = gpu::LightType::Directional;
        light.diffuse = {1.f, 1.f, 1.f, 1.f};
        light.direction[2] = 1.f;
        device_->SetLight(0, light);
        device_->EnableLight(0, k.lighting);
        device_->Clear(true, true, 0xFF000000, 1.f);

        program_ = AssembleOrDie(k.program + "\nEnd\n");
        g_project = program_.data();
        g_projectBase = program_.data();
        g_pc = 0;
        k.op();

        const std::vector<std::uint8_t> picture = Read();
        for (const PixelCheck& p : k.pixels) {
            const Bgra got = At(picture, p.x, p.y);
            EXPECT_TRUE(drawtest::Near(got, p.expected, p.tolerance))
                << k.name << " at (" << p.x << ", " << p.y << "): " << got << ", expected " << p.expected;
        }
    }
}

}  // namespace
