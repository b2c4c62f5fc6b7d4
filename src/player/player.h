// The player's driver: start-up, the main loop, the tear-down and the frame. It sits above every other
// part of the engine and calls down into them.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/window.h"

// --- start-up, main loop, tear-down ---
struct StartupOptions {
    bool headless = false;             // no dialog, no window, no audio device: tests and tools
    bool showDialog = true;            // false: take `choice` without asking
    platform::StartupChoice choice = platform::StartupChoice::Windowed;  // dialog result when not shown
    bool audio = true;                 // start the audio layer
};
// Builds everything up to the first shown frame. Returns 1 to go on, 0 to end (dialog cancelled, or a
// quit requested during the start-up), -1 when start-up failed (a message has been shown, or said on stderr where the dialog itself could
// not be shown).
int InitDemo(const StartupOptions& options);
// The device, the engine buffers, the mesh slots, the shaders and the stock textures.
bool InitDirect3D(const StartupOptions& options);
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
// Runs the main loop until the demo ends, a key is pressed or a quit is requested otherwise.
void RunMainLoop();
// Takes the main window off the screen, if there is one: the first step of the end.
void HideMainWindow();
// The tear-down: the audio, then the mesh slots' buffers, then the device. With `processEnds` the
// process ends right after (std::_Exit): the device's other objects, its context and the window are
// left to it.
void ShutdownAudioAndDevice(bool processEnds = false);
// The whole program: dialog, start-up, loop, tear-down. Returns the exit code.
int PlayerMain();

// --- the frame ---
// One walk of the command program, then the end of the scene, the present and the reset of the
// device state.
void RenderFrame();
