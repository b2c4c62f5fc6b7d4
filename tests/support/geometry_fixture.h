// A CPU engine for the mesh operators: mesh slot 0 with room for test grids, every draw recorded, and
// grids written straight into the scratch mesh.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "render/mesh_slots.h"
#include "render/presets.h"
#include "render/scratch_mesh.h"
#include "runtime/command.h"
#include "runtime/display.h"
#include "support/engine_fixture.h"

class GeometryTest : public EngineTest {
protected:
    static constexpr std::size_t kSlotVertices = 70000;

    void SetUp() override {
        EngineTest::SetUp();
        g_meshSlotVB[0] = g_device->CreateBuffer(kSlotVertices * sizeof(EngineVertex));
        g_meshSlotIB[0] = g_device->CreateBuffer(6 * kSlotVertices * sizeof(std::uint32_t));
        g_aspectFactorX = g_aspectFactorY = 1.f;
        g_device->SetDrawObserver([this](const gpu::DrawRecord& r) { draws_.push_back(r); });
    }

    // Runs one command given as project text, followed by `chain` (modifier lines).
    void Run(const std::string& command, void (*op)(), const std::string& chain = "") {
        EngineTest::Run(command + "\n" + chain, op);
    }

    // A grid of C+1 columns and R+1 rows with positions from `place(r, c)` and pair 0 = (c/C, r/R).
    static void MakeGrid(std::int32_t columns, std::int32_t rows,
                         const std::function<void(EngineVertex&, int r, int c)>& place) {
        g_gridColumns = columns;
        g_gridRows = rows;
        std::int64_t k = 0;
        for (int r = 0; r <= rows; ++r) {
            for (int c = 0; c <= columns; ++c, ++k) {
                EngineVertex& v = g_scratchVertices[k];
                v = EngineVertex{};
                v.uv[0][0] = columns > 0 ? static_cast<float>(c) / static_cast<float>(columns) : 0.f;
                v.uv[0][1] = rows > 0 ? static_cast<float>(r) / static_cast<float>(rows) : 0.f;
                place(v, r, c);
            }
        }
        g_scratchVertexCount = static_cast<std::int32_t>(k);
    }

    static EngineVertex& At(int r, int c) {
        return g_scratchVertices[static_cast<std::int64_t>(r) * (g_gridColumns + 1) + c];
    }

    std::vector<gpu::DrawRecord> draws_;
};
