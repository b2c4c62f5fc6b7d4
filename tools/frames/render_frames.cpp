// Runs the embedded project (or a program file made by the assembler) on the headless device with a
// simulated clock, without dialog, window or audio, and writes the frames asked for as PNG files.
//
//   render_frames [--project program.bin] [--out DIR] FRAME...      one PNG per frame number
//   render_frames [--project program.bin] --range FIRST LAST         every frame, timed, no files
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <stb/stb_image_write.h>

#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "runtime/engine_state.h"

namespace {

std::int64_t s_nowNs = 1;  // the simulated counter, in nanoseconds
std::int64_t SimulatedNow() { return s_nowNs; }

// Moves the simulated clock so that the next clock command reads `frame` frames of demo time.
void SetDemoTime(double frame) {
    const double ms = g_demoStartMs + frame * kFramePeriodMs + 1e-4;
    s_nowNs = g_timerBase + static_cast<std::int64_t>(std::llround(ms * 1e6));
}

bool WritePng(const std::string& path) {
    std::vector<std::uint8_t> bgra;
    if (!g_device->ReadRenderTarget(g_backBuffer, &bgra)) return false;
    const int w = g_device->TextureWidth(g_backBuffer), h = g_device->TextureHeight(g_backBuffer);
    for (std::size_t i = 0; i + 3 < bgra.size(); i += 4) {
        std::swap(bgra[i], bgra[i + 2]);
        bgra[i + 3] = 255;  // the picture as shown: the window ignores alpha
    }
    return stbi_write_png(path.c_str(), w, h, 4, bgra.data(), w * 4) != 0;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: render_frames [--project program.bin] [--out DIR] FRAME...\n"
                 "       render_frames [--project program.bin] --range FIRST LAST\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string projectPath, outDir = ".";
    std::vector<int> frames;
    bool range = false;
    int rangeFirst = -1, rangeLast = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--project" && i + 1 < argc) projectPath = argv[++i];
        else if (arg == "--out" && i + 1 < argc) outDir = argv[++i];
        else if (arg == "--range" && i + 2 < argc) {
            range = true;
            rangeFirst = std::atoi(argv[++i]);
            rangeLast = std::atoi(argv[++i]);
        } else if (!arg.empty() && arg[0] != '-') frames.push_back(std::atoi(arg.c_str()));
        else return Usage();
    }
    if (frames.empty() && !range) return Usage();
    if (range && (rangeFirst < 0 || rangeLast < rangeFirst)) {
        std::fprintf(stderr, "render_frames: --range %d %d: FIRST must be 0 or more and LAST at least FIRST\n",
                     rangeFirst, rangeLast);
        return 2;
    }

    std::vector<std::uint8_t> program;
    if (!projectPath.empty()) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(projectPath, ec)) {
            std::fprintf(stderr, "render_frames: %s is not a program file\n", projectPath.c_str());
            return 1;
        }
        std::ifstream file(projectPath, std::ios::binary);
        try {
            if (file) program.assign(std::istreambuf_iterator<char>(file), {});
        } catch (const std::ios_base::failure&) {
            file.setstate(std::ios::failbit);
        }
        if (!file && !file.eof()) {
            std::fprintf(stderr, "render_frames: cannot read %s\n", projectPath.c_str());
            return 1;
        }
        if (program.empty()) {
            std::fprintf(stderr, "render_frames: %s is empty: it holds no program\n", projectPath.c_str());
            return 1;
        }
        platform::RegisterResource(platform::kProjectResource, program);
    }

    platform::RecordMessageBoxes();
    platform::SetCounterSource(&SimulatedNow, 1000000000);
    StartupOptions options;
    options.headless = true;
    options.showDialog = false;
    options.audio = false;
    std::fill(g_curveLength, g_curveLength + 200, 0);
    if (InitDemo(options) != 1) {
        std::fprintf(stderr, "render_frames: start-up failed\n");
        return 1;
    }
    InitTimer();

    int status = 0;
    if (range) {
        const auto begin = std::chrono::steady_clock::now();
        for (int f = rangeFirst; f <= rangeLast; ++f) {
            SetDemoTime(f);
            RenderFrame();
        }
        // Reading the picture back waits until the renderer has finished every queued frame.
        std::vector<std::uint8_t> picture;
        g_device->ReadRenderTarget(g_backBuffer, &picture);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        const int count = rangeLast - rangeFirst + 1;
        std::printf("%d frames in %.3f s: %.1f frames per second\n", count, seconds, count / seconds);
    }
    std::sort(frames.begin(), frames.end());
    for (int f : frames) {
        SetDemoTime(f);
        RenderFrame();
        char name[64];
        std::snprintf(name, sizeof name, "/frame_%05d.png", f);
        if (!WritePng(outDir + name)) {
            std::fprintf(stderr, "render_frames: cannot write frame %d\n", f);
            status = 1;
        }
    }
    for (const auto& box : platform::RecordedMessageBoxes())
        std::fprintf(stderr, "message: %s [%s]\n", box.text.c_str(), box.caption.c_str());
    ShutdownAudioAndDevice();
    return status;
}
