// A CPU engine for the camera, placement and scatter tests: every draw recorded, a 12-triangle box
// stored in mesh slot 1, and one command (with its modifier chain) run from project text.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gpu/math.h"
#include "render/materials_lights.h"
#include "render/mesh_slots.h"
#include "render/presets.h"
#include "render/project_shaders.h"
#include "render/scratch_mesh.h"
#include "render/texture_slots.h"
#include "runtime/command.h"
#include "runtime/display.h"
#include "support/engine_fixture.h"

class ScatterTest : public EngineTest {
protected:
    static constexpr int kBoxSlot = 1;

    void SetUp() override {
        EngineTest::SetUp();
        g_aspectFactorX = g_aspectFactorY = 1.f;
        g_bindLock = -1;
        g_shaderDrawOn = 0;
        for (gpu::Material& m : g_materialTable) m = gpu::Material{};
        StoreBox(kBoxSlot, 0.5f);
        g_device->SetDrawObserver([this](const gpu::DrawRecord& r) { draws_.push_back(r); });
    }

    // Writes a box of half edge `half` about the origin (8 corners, 12 triangles) into the slot.
    static void StoreBox(int slot, float half) {
        for (int i = 0; i < 8; ++i) {
            EngineVertex& v = g_scratchVertices[i];
            v = EngineVertex{};
            v.x = (i & 1) ? half : -half;
            v.y = (i & 2) ? half : -half;
            v.z = (i & 4) ? half : -half;
            v.nx = v.x;
            v.ny = v.y;
            v.nz = v.z;
            v.diffuse = 0xFFFFFFFF;
        }
        const std::uint32_t faces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                                            {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
        for (int t = 0; t < 12; ++t) {
            for (int k = 0; k < 3; ++k) g_scratchIndices[3 * t + k] = faces[t][k];
        }
        g_scratchVertexCount = 8;
        g_scratchIndexCount = 36;
        g_scratchTriangleCount = 12;
        if (g_meshSlotVB[slot] == gpu::kNoBuffer) {
            g_meshSlotVB[slot] = g_device->CreateBuffer(64 * sizeof(EngineVertex));
            g_meshSlotIB[slot] = g_device->CreateBuffer(256 * sizeof(std::uint32_t));
        }
        g_meshSlotVertexCount[slot] = 8;
        g_meshSlotIndexCount[slot] = 36;
        g_meshSlotTriangleCount[slot] = 12;
        FillMeshSlot(slot);
        g_slotBounds[slot] = {0.f, 0.f, 0.f, 1.4f * 2.f * half};
    }

    // The draws that are triangle lists of the box slot.
    std::vector<gpu::DrawRecord> BoxDraws() const {
        std::vector<gpu::DrawRecord> out;
        for (const gpu::DrawRecord& r : draws_) {
            if (r.indexed && r.prim == gpu::Prim::TriangleList) out.push_back(r);
        }
        return out;
    }

    static void ExpectMatrixNear(const gpu::Mat4& a, const gpu::Mat4& b, float tolerance, const std::string& what) {
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                EXPECT_NEAR(a.m[r][c], b.m[r][c], tolerance) << what << " m" << r + 1 << c + 1;
            }
        }
    }

    std::vector<gpu::DrawRecord> draws_;
};
