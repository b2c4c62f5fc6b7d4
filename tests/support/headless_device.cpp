#include "support/headless_device.h"

std::unique_ptr<gpu::Device> CreateHeadlessDevice(int backBufferWidth, int backBufferHeight, std::string* error) {
    gpu::DeviceConfig config;
    config.backBufferWidth = backBufferWidth;
    config.backBufferHeight = backBufferHeight;
    config.debugOutput = true;
    return gpu::Device::Create(config, error);
}
