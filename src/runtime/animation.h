// Parameter animation: the waveform tables of parameters 1..20, the mode and clamp settings, and the
// step that recomputes the parameters before every command.
#pragma once

#include <cstdint>

constexpr int kAnimatedParams = 20;
extern float g_animSpeed[kAnimatedParams + 1];
extern float g_animAmplitude[kAnimatedParams + 1];
extern float g_animPhase[kAnimatedParams + 1];
extern float g_animMin[kAnimatedParams + 1];
extern float g_animMax[kAnimatedParams + 1];
extern std::int32_t g_animCurve[kAnimatedParams + 1];
extern std::int32_t g_animMode;
extern std::int32_t g_animClamp;
extern std::int32_t g_animModeFlag;
void AnimateParameters();
std::int32_t ClampAnimated(std::int32_t value, std::int32_t i);
void ResetAnimationTables();  // the scene-start reset
