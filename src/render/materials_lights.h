// The material and light tables.
#pragma once

#include <cstdint>

#include "platform/gpu/types.h"

constexpr int kMaterialCount = 257;  // entry 256 is the default material
constexpr int kLightCount = 9;
extern gpu::Material g_materialTable[kMaterialCount];
extern gpu::Light g_lightTable[kLightCount];
// Sets the material on the device unless the bind lock is on.
void SetMaterialChecked(const gpu::Material* material);
// Index check shared by the drawers.
inline bool MaterialInRange(std::int32_t material) { return material >= 0 && material < kMaterialCount; }
