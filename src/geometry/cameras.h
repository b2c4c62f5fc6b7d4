// The camera commands' state: the view a light view replaced, and the orbit view.
#pragma once

#include <cstdint>

#include "platform/gpu/types.h"

// The camera view the light view replaced, and whether a light view waits for the view restore.
extern gpu::Mat4 g_viewBeforeLight;
extern std::int32_t g_lightViewActive;

// g_view = UnitViewMatrix x T(third row of g_view) x YawPitchRoll x T(0, 0, -2) x T(fourth row of
// g_view), angles in radians; the device view follows at the next view apply.
void OrbitView(float yaw, float pitch, float roll);
