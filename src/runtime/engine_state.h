// The program layer's global state, which every operator reads: screen settings, the clock, the
// device and the engine buffers, the interpreter, scene flow, parameter animation, demo time and the
// curve store.
#pragma once

#include <cstdint>

#include "platform/desktop.h"
#include "platform/gpu/device.h"
#include "platform/gpu/types.h"
#include "runtime/command.h"
#include "runtime/opcodes.h"

namespace platform {
class Window;
}

// --- screen settings (set by the start-up dialog) ---
extern double g_screenWidth;     // 1280.0
extern std::int32_t g_screenHeight;  // 768
extern float g_aspect;           // 1.6666666
extern std::uint8_t g_windowed;  // 1 windowed, 0 full screen

// --- window, desktop, device ---
extern platform::Window* g_hwnd;  // null when running headless
extern platform::DesktopCapture g_desktopCapture;
extern gpu::Device* g_device;
// What the status window would show (loaders and the music voice write it); the window never exists.
extern const char* g_statusWindowText;

// --- clock (milliseconds) ---
extern double g_ticksPerMs;    // 0 until the clock is started
extern std::int64_t g_timerBase;
extern double g_demoStartMs;
extern double g_lastFrameMs;
constexpr double kFramePeriodMs = 16.666666666666668;
constexpr double kDemoLengthFrames = 4738.0;

void InitTimer();
double TimeMs();  // positive infinity before the first InitTimer

// --- engine buffers (allocated by the start-up) ---
extern std::uint8_t* g_fontBitmap;   // 1280 x 1280 bytes
extern char* g_textBuffer;           // 10,000 bytes
extern char* g_shaderNameTable;      // 4,096 bytes
extern std::uint8_t* g_cpuImage;     // 16,777,216 bytes
extern gpu::BufferId g_quadVB, g_quadIB, g_particleVB;
extern gpu::TextureId g_backBuffer, g_depthTexture;
// Allocates zero-filled memory that lives until exit; shows a message and returns null on failure.
void* AllocateEngineBuffer(std::size_t bytes, const char* what);

// --- messages ---
// Shows `value` in a message box titled `caption`.
void ShowNumberBox(const char* caption, int value);

// --- interpreter ---
extern std::int32_t g_curOpcode;
extern OperatorProc g_currentProcedure;
extern std::int32_t g_startMarkerSet;
extern std::int32_t g_startPc;
// Commands one frame walks at most (a whole program holds 10,000); a frame that reaches it ends there.
constexpr std::int32_t kFrameCommandBudget = 1000000;
void RunModifierChain();
// True when a whole command of this opcode fits inside the working copy at `offset`.
bool CommandFits(std::int32_t offset);
// A bounded walk of the working copy: the offset of the command after the one at `offset`, or -1 when
// either does not fit. Walks stop there as they stop at opcode 0.
std::int32_t NextCommandOffset(std::int32_t offset);
// The opcode at an offset of the working copy; a command that would reach past the working copy reads
// as the end of the program.
std::int32_t OpcodeAt(std::int32_t offset);

// --- scene flow ---
constexpr int kCallStackSize = 64;
extern std::int32_t g_callStack[kCallStackSize];
extern std::int32_t g_callDepth;
extern std::int32_t g_callDepthLimit;
extern std::int32_t g_sceneWindowStart;
extern std::int32_t g_sceneWindowEnd;

// --- parameter animation ---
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

// --- clock command, view scroll, curves ---
extern double g_frameTime;  // demo time in frames of 1/60 s
constexpr int kCurveCount = 256;
constexpr int kCurvePoints = 10240;
extern float g_curveX[kCurveCount][kCurvePoints];
extern float g_curveY[kCurveCount][kCurvePoints];
extern float g_curveZ[kCurveCount][kCurvePoints];
extern std::int32_t g_curveLength[kCurveCount];
extern gpu::Mat4 g_scrollView;
extern std::int32_t g_viewScrollOn;
