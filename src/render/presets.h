// The drawing presets and the device-state globals they keep: blend, colour writes, viewport, cull and
// render target.
#pragma once

#include "platform/gpu/types.h"

extern int g_blendMode;
extern int g_alphaWritesOn;
extern gpu::Viewport g_viewport;
extern float g_aspectFactorX, g_aspectFactorY;
extern int g_cullOverride;
extern int g_renderTargetSlot;  // -1: the back buffer
void SetBlendMode(int preset);
void SetColorWriteMode(int mode);
void SetViewportMode(int mode);
