// The player's frame log: records kept in memory during the run and written out at the end, so that
// logging costs the frame loop no file access.
#include "player/frame_log.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gpu/device.h"
#include "runtime/demo_clock.h"
#include "runtime/display.h"

namespace {

struct FrameRecord {
    double start;      // seconds on the log's clock
    double demoFrame;  // demo time the frame's clock command read
    double walkMs;     // RenderFrame without its end of scene and present
    double finishMs;   // the end of the scene: the renderer draws the frame
    double presentMs;  // the present, on the main thread
    gpu::DeviceCounters device;  // what the device did from the last present to this frame's
};

bool s_logOn = false;
std::string s_logPath;
double s_answered = 0.0;
std::vector<FrameRecord> s_frames;
std::uint64_t s_presentedBefore = 0, s_shownBefore = 0;  // by start-up (its frames are all settled)
double s_loopEnded = 0.0, s_windowHidden = 0.0;  // 0 until they happen

}  // namespace

double FrameLogNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void OpenFrameLog() {
    const char* path = std::getenv("PLAYER_FRAME_LOG");
    if (path == nullptr || *path == '\0') return;
    s_logOn = true;
    s_logPath = path;
    s_answered = FrameLogNow();
    s_frames.clear();
    s_frames.reserve(static_cast<std::size_t>(kDemoLengthFrames) + 64);
}

void LogDialogAnswered() {
    if (s_logOn) s_answered = FrameLogNow();
}

void LogClockStarted() {
    if (!s_logOn || g_device == nullptr) return;
    s_presentedBefore = g_device->PresentCount();
    s_shownBefore = g_device->ShownCount();
}

void LogFrame(double started) {
    if (!s_logOn) return;
    const double ended = FrameLogNow();
    const double finishMs = g_device != nullptr ? g_device->LastEndSceneMs() : 0.0;
    const double presentMs = g_device != nullptr ? g_device->LastPresentMs() : 0.0;
    const double totalMs = (ended - started) * 1000.0;
    const gpu::DeviceCounters device = g_device != nullptr ? g_device->FrameCounters() : gpu::DeviceCounters{};
    s_frames.push_back({started, g_frameTime, totalMs - finishMs - presentMs, finishMs, presentMs, device});
}

void LogLoopEnded() {
    if (s_logOn) s_loopEnded = FrameLogNow();
}

void LogWindowHidden() {
    if (s_logOn) s_windowHidden = FrameLogNow();
}

void CloseFrameLog() {
    if (!s_logOn) return;
    s_logOn = false;
    std::FILE* file = std::fopen(s_logPath.c_str(), "w");
    if (file == nullptr) {
        std::fprintf(stderr, "player: cannot write the frame log %s\n", s_logPath.c_str());
        return;
    }
    const std::uint64_t presented = g_device != nullptr ? g_device->PresentCount() - s_presentedBefore : 0;
    const std::uint64_t shown = g_device != nullptr ? g_device->ShownCount() - s_shownBefore : 0;
    std::fprintf(file, "# frame n start_ms demo_frame walk_ms finish_ms present_ms draws program_changes "
                       "state_applications bytes_uploaded refused (start: ms after the dialog answer)\n");
    std::uint64_t refused = 0;
    const char* lastRefusal = nullptr;
    for (std::size_t i = 0; i < s_frames.size(); ++i) {
        const FrameRecord& f = s_frames[i];
        const gpu::DeviceCounters& d = f.device;
        std::fprintf(file, "frame %zu %.3f %.3f %.3f %.3f %.3f %llu %llu %llu %llu %llu\n", i,
                     (f.start - s_answered) * 1000.0, f.demoFrame, f.walkMs, f.finishMs, f.presentMs,
                     static_cast<unsigned long long>(d.draws), static_cast<unsigned long long>(d.programChanges),
                     static_cast<unsigned long long>(d.stateApplications),
                     static_cast<unsigned long long>(d.bytesUploaded), static_cast<unsigned long long>(d.refusedCalls));
        refused += d.refusedCalls;
        if (d.lastRefusal != nullptr) lastRefusal = d.lastRefusal;
    }
    // Frames run by the main loop; presents made by it and frames the window showed of them.
    if (s_loopEnded > 0.0 && s_windowHidden > 0.0) {
        // The end: the main loop left, then the window went off the screen (ms after the dialog answer).
        std::fprintf(file, "exit loop_ended %.3f window_hidden %.3f\n", (s_loopEnded - s_answered) * 1000.0,
                     (s_windowHidden - s_answered) * 1000.0);
    }
    // Calls the device refused in those frames, and the last of them.
    if (lastRefusal != nullptr) std::fprintf(file, "last_refusal %s\n", lastRefusal);
    std::fprintf(file, "summary frames %zu presented %llu shown %llu refused %llu\n", s_frames.size(),
                 static_cast<unsigned long long>(presented), static_cast<unsigned long long>(shown),
                 static_cast<unsigned long long>(refused));
    std::fclose(file);
}
