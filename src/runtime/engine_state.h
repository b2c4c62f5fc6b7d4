// The player runtime's global state: screen settings, the clock, the device, the interpreter, scene
// flow, parameter animation, demo time and the curve store.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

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

// --- start-up, main loop, tear-down ---
struct StartupOptions {
    bool headless = false;             // no dialog, no window, no audio device: tests and tools
    bool showDialog = true;            // false: take `choice` without asking
    int choice = 5;                    // dialog result when not shown: 5 windowed, 6 full screen
    bool audio = true;                 // start the audio layer
};
// Builds everything up to the first shown frame. Returns 1 to go on, 0 to end (dialog cancelled),
// -1 when start-up failed (a message has been shown).
int InitDemo(const StartupOptions& options);
// The frames played once at start-up, before the clock starts and the window shows, so that the
// driver's work for every scene's drawing states is done before the first shown frame: the first frame
// of every time window the main stream calls a scene in, and frame 0 last.
std::vector<std::int32_t> WarmUpFrames();
void WarmUpSceneFrames();
// What one idle turn of the main loop does at clock reading `now`.
struct IdleDecision {
    bool exit;
    bool runFrame;
};
IdleDecision IdleStep(double now);
// Runs the main loop until the demo ends or a key is pressed.
void RunMainLoop();
// Takes the main window off the screen, if there is one: the first step of the end.
void HideMainWindow();
// The tear-down: the audio, then the mesh slots' buffers, then the device. With `processEnds` the
// process ends right after (std::_Exit): the device's other objects, its context and the window are
// left to it.
void ShutdownAudioAndDevice(bool processEnds = false);
// The whole program: dialog, start-up, loop, tear-down. Returns the exit code.
int PlayerMain();

// --- device and engine buffers ---
bool InitDirect3D(const StartupOptions& options);
extern std::uint8_t* g_fontBitmap;   // 1280 x 1280 bytes
extern char* g_textBuffer;           // 10,000 bytes
extern char* g_shaderNameTable;      // 4,096 bytes
extern std::uint8_t* g_cpuImage;     // 16,777,216 bytes
extern gpu::BufferId g_quadVB, g_quadIB, g_particleVB;
extern gpu::TextureId g_backBuffer, g_depthTexture;
// Allocates zero-filled memory that lives until exit; shows a message and returns null on failure.
void* AllocateEngineBuffer(std::size_t bytes, const char* what);

// --- interpreter ---
extern std::int32_t g_curOpcode;
extern OperatorProc g_currentProcedure;
extern std::int32_t g_startMarkerSet;
extern std::int32_t g_startPc;
// Commands one frame walks at most (a whole program holds 10,000); a frame that reaches it ends there.
constexpr std::int32_t kFrameCommandBudget = 1000000;
void RenderFrame();
void RunModifierChain();
// True when a whole command of this opcode fits inside the working copy at `offset`.
bool CommandFits(std::int32_t offset);
// A bounded walk of the working copy: the offset of the command after the one at `offset`, or -1 when
// either does not fit. Walks stop there as they stop at opcode 0.
std::int32_t NextCommandOffset(std::int32_t offset);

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
