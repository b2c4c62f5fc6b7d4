/*
 * Creates the headless devices the gpu tests draw on and checks them when a case ends. A case
 * calls OpenDevice, and TearDown then runs ExpectCleanDevice only if a device was made.
 */
#include "support/headless_device.h"

#include <gtest/gtest.h>

std::unique_ptr<gpu::Device> CreateHeadlessDevice(int backBufferWidth, int backBufferHeight, std::string* error) {
    gpu::DeviceConfig config;
    config.backBufferWidth = backBufferWidth;
    config.backBufferHeight = backBufferHeight;
    // Error reporting is switched on so that DebugErrorCount, read by ExpectCleanDevice, counts
    // OpenGL errors.
    config.debugOutput = true;
    return gpu::Device::Create(config, error);
}

void ExpectCleanDevice(const gpu::Device& device) {
    EXPECT_EQ(device.DebugErrorCount(), 0u) << "OpenGL reported errors";
    EXPECT_EQ(device.Counters().refusedCalls, 0u) << "the device refused a call";
}

void HeadlessDeviceTest::OpenDevice(int backBufferWidth, int backBufferHeight) {
    std::string error;
    device_ = CreateHeadlessDevice(backBufferWidth, backBufferHeight, &error);
    ASSERT_NE(device_, nullptr) << error;
}

void HeadlessDeviceTest::TearDown() {
    if (device_) ExpectCleanDevice(*device_);
}
