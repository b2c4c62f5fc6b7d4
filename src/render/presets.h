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

// The presets by name, for the engine's own calls; commands pass their parameter straight through.
// Blend: off; one-to-one blending with the operations add, subtract, reverse subtract, min and max;
// alpha blending with the alpha test; one-to-one add that leaves the alpha test as it is.
enum BlendPreset : int {
    kBlendOff = 0,
    kBlendAdd = 1,
    kBlendSubtract = 2,
    kBlendReverseSubtract = 3,
    kBlendMin = 4,
    kBlendMax = 5,
    kBlendAlphaTested = 6,
    kBlendAddKeepAlphaTest = 7,
};
// Colour writes: red, green and blue; all four channels; alpha alone.
enum ColorWriteMode : int { kWriteRgb = 0, kWriteRgba = 1, kWriteAlphaOnly = 2 };
// Viewports: the whole screen; the centred 512 x 512 square; 1280 x 800 and 1024 x 1024 from the corner.
enum ViewportMode : int { kViewportScreen = 0, kViewportCentredSquare = 1, kViewport1280x800 = 2, kViewport1024 = 3 };
void SetBlendMode(int preset);
void SetColorWriteMode(int mode);
void SetViewportMode(int mode);
