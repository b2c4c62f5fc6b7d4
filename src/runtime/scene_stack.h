// The scene flow's state: the stack of scene calls, its depth limit and the frame window of the scene
// being played.
#pragma once

#include <cstdint>

constexpr int kCallStackSize = 64;
extern std::int32_t g_callStack[kCallStackSize];
extern std::int32_t g_callDepth;
extern std::int32_t g_callDepthLimit;
extern std::int32_t g_sceneWindowStart;
extern std::int32_t g_sceneWindowEnd;
