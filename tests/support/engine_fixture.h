// A CPU-only engine for operator and interpreter tests: the device keeps state but draws nothing,
// message boxes are recorded, the clock is simulated, and programs are written as project text.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gpu/device.h"

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Assembles the text and makes it the stored project (as the start-up copies the resource).
    void Load(std::string_view programText);
    // Runs the first command of `text` (project text without the end; the modifier lines of its chain
    // follow it) through `op`, its operator called directly, or without `op` through the procedure the
    // opcode table holds for it. Both project buffers hold the program, as after the start-up: chains
    // animate their commands from the stored one.
    void Run(std::string_view text, void (*op)() = nullptr);
    // Byte offset of the n-th command (0-based) of the loaded program.
    std::int32_t Offset(int n) const { return offsets_.at(static_cast<std::size_t>(n)); }

    // Makes the clock read `ms` milliseconds after the demo start from now on.
    void SetClockMs(double ms);

    // Replaces an opcode's procedure by one that appends the opcode to Calls() (and, for `chain`,
    // then runs its modifier chain).
    void Record(std::int32_t opcode, bool chain = false);
    static std::vector<std::int32_t>& Calls();

    // The state a frame has when flat shapes and full-screen passes run: the full 1280x768 viewport,
    // no blend, bind lock or grab filter, the back buffer as target, slot 0's buffers for
    // `slotVertices` vertices, the three 512 screen copies and colour-write mode 0.
    void PrepareScreenState(int slotVertices);

    // Replaces the state-only device by a headless one of the given back-buffer size (OpenGL errors
    // counted) and makes the engine draw on it: the back buffer as target, no bind lock, identity world,
    // view and projection, empty shader slots. The screen size stays 1280x768. The case then ends with
    // ExpectCleanDevice, and the shader and texture slots are emptied again.
    void UseHeadlessDevice(int width, int height);

    std::unique_ptr<gpu::Device> device_;
    std::vector<std::uint8_t> program_;
    std::vector<std::int32_t> offsets_;

private:
    bool headless_ = false;
};

// The texts of the message boxes recorded so far, in order.
std::vector<std::string> BoxTexts();

// The engine draws on `device`: g_device, g_backBuffer and g_depthTexture point at it.
void DrawEngineOn(gpu::Device& device);
// The engine's screen is the whole back buffer of g_device: g_screenWidth, g_screenHeight and g_viewport.
void FitScreenToBackBuffer();
