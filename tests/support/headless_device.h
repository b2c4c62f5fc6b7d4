// The device the gpu tests draw on: headless, with OpenGL errors reported and counted.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/gpu/device.h"

std::unique_ptr<gpu::Device> CreateHeadlessDevice(int backBufferWidth, int backBufferHeight, std::string* error);

// The check every case on a headless device ends with: OpenGL reported no error and the device refused
// no call.
void ExpectCleanDevice(const gpu::Device& device);

// A case on a headless device of its own, made by OpenDevice; the case ends with ExpectCleanDevice.
class HeadlessDeviceTest : public ::testing::Test {
protected:
    // A headless device with a back buffer of the given size; the case fails where there is none.
    void OpenDevice(int backBufferWidth, int backBufferHeight);
    void TearDown() override;

    std::unique_ptr<gpu::Device> device_;
};
