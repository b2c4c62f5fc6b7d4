// The device the gpu tests draw on: headless, with OpenGL errors reported and counted.
#pragma once

#include <memory>
#include <string>

#include "platform/gpu/device.h"

std::unique_ptr<gpu::Device> CreateHeadlessDevice(int backBufferWidth, int backBufferHeight, std::string* error);

// The check every case on a headless device ends with: OpenGL reported no error and the device refused
// no call.
void ExpectCleanDevice(const gpu::Device& device);
