// Runs the embedded project (or a program file made by the assembler) on the headless device with a
// simulated clock, without dialog, window or audio, and writes the frames asked for as PNG files.
// The desktop capture is a fixed picture made here, never the display, so every run draws the same.
//
//   render_frames [--project program.bin] [--out DIR] FRAME...      one PNG per frame number
//   render_frames [--project program.bin] --range FIRST LAST         every frame, timed, no files: the
//       frames per second, then for every scene window of the main stream's scene calls the mean, 95th
//       percentile and maximum frame time (each frame waits until the renderer has finished it), and
//       the median processor time of the whole process per frame (with LP_NUM_THREADS=0 the frame's
//       single-threaded work, which other load on the machine hardly moves)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include <stb/stb_image_write.h>

#include "platform/clock.h"
#include "platform/desktop.h"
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

// The fixed desktop: 640 x 400, diagonal colour bands with a grid every 40 pixels.
platform::DesktopCapture FixedDesktop() {
    platform::DesktopCapture desktop;
    desktop.width = 640;
    desktop.height = 400;
    desktop.pixels.resize(static_cast<std::size_t>(desktop.width) * desktop.height);
    for (int y = 0; y < desktop.height; ++y) {
        for (int x = 0; x < desktop.width; ++x) {
            const bool line = x % 40 == 0 || y % 40 == 0;
            const std::uint32_t r = line ? 230u : static_cast<std::uint32_t>((x + y) % 256);
            const std::uint32_t g = line ? 230u : static_cast<std::uint32_t>(y * 255 / desktop.height);
            const std::uint32_t b = line ? 230u : 160u;
            desktop.pixels[static_cast<std::size_t>(y) * desktop.width + x] = r << 16 | g << 8 | b;
        }
    }
    return desktop;
}

// A scene window of the main stream: SceneCall with p2 = 1 runs scene p1 from frame p3 to p3 + p5.
struct SceneWindow {
    int scene, first, last;
};

// The scene calls before the main stream's end, in program order.
std::vector<SceneWindow> SceneWindows(const std::uint8_t* program, std::size_t bytes) {
    constexpr int kSceneCall = 31, kProgramEnd = 33, kEnd = 0, kShaderText = 225;
    const auto word = [&](std::size_t offset) {
        return static_cast<std::int16_t>(program[offset] | program[offset + 1] << 8);
    };
    std::vector<SceneWindow> windows;
    for (std::size_t offset = 0; offset + 256 <= bytes;) {
        const int opcode = word(offset);
        if (opcode == kEnd || opcode == kProgramEnd) break;
        if (opcode == kSceneCall && word(offset + 4) == 1) {
            const int first = word(offset + 6);
            windows.push_back({word(offset + 2), first, first + word(offset + 10)});
        }
        offset += opcode == kShaderText ? 256 + 65536 : 256;
    }
    return windows;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[(values.size() - 1) / 2];
}

void PrintSceneTable(const std::vector<SceneWindow>& windows, int first, const std::vector<double>& ms,
                     const std::vector<double>& cpuMs) {
    std::printf("%-6s %-11s %7s %8s %8s %8s %8s %8s\n", "scene", "frames", "count", "mean ms", "median",
                "p95 ms", "max ms", "cpu med");
    for (const SceneWindow& window : windows) {
        std::vector<double> times, cpu;
        for (int f = std::max(window.first, first); f <= window.last && f - first < static_cast<int>(ms.size()); ++f) {
            times.push_back(ms[static_cast<std::size_t>(f - first)]);
            cpu.push_back(cpuMs[static_cast<std::size_t>(f - first)]);
        }
        if (times.empty()) continue;
        double sum = 0;
        for (double t : times) sum += t;
        std::sort(times.begin(), times.end());
        const auto rank = [&](double share) {
            const std::size_t i = static_cast<std::size_t>(std::ceil(share * times.size()));
            return times[std::min(times.size() - 1, i == 0 ? 0 : i - 1)];
        };
        char frames[32];
        std::snprintf(frames, sizeof frames, "%d..%d", window.first, window.last);
        std::printf("%-6d %-11s %7zu %8.2f %8.2f %8.2f %8.2f %8.2f\n", window.scene, frames, times.size(),
                    sum / times.size(), rank(0.5), rank(0.95), times.back(), Median(cpu));
    }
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

    g_desktopCapture = FixedDesktop();
    platform::RecordMessageBoxes();
    platform::SetCounterSource(&SimulatedNow, 1000000000);
    StartupOptions options;
    options.headless = true;
    options.showDialog = false;
    options.audio = false;
    std::fill(g_curveLength, g_curveLength + 200, 0);
    const auto startBegin = std::chrono::steady_clock::now();
    if (InitDemo(options) != 1) {
        std::fprintf(stderr, "render_frames: start-up failed\n");
        return 1;
    }
    InitTimer();
    if (range) {
        // Start-up as the viewer sees it: from the dialog's answer to the first frame on screen.
        std::vector<float> depth;
        SetDemoTime(rangeFirst);
        RenderFrame();
        g_device->ReadDepth(1, 1, &depth);
        std::printf("start-up to the first frame: %.3f s\n",
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - startBegin).count());
    }

    int status = 0;
    if (range) {
        // Reading one depth value back waits until the renderer has finished the frame.
        std::vector<float> depth;
        std::vector<double> frameMs, cpuMs;
        const auto begin = std::chrono::steady_clock::now();
        auto last = begin;
        std::clock_t lastCpu = std::clock();
        for (int f = rangeFirst; f <= rangeLast; ++f) {
            SetDemoTime(f);
            RenderFrame();
            g_device->ReadDepth(1, 1, &depth);
            const auto now = std::chrono::steady_clock::now();
            frameMs.push_back(std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
            const std::clock_t cpuNow = std::clock();
            cpuMs.push_back(1000.0 * static_cast<double>(cpuNow - lastCpu) / CLOCKS_PER_SEC);
            lastCpu = cpuNow;
        }
        const double seconds = std::chrono::duration<double>(last - begin).count();
        const int count = rangeLast - rangeFirst + 1;
        std::printf("%d frames in %.3f s: %.1f frames per second\n", count, seconds, count / seconds);
        const std::span<const std::uint8_t> bytes = platform::FindResource(platform::kProjectResource);
        PrintSceneTable(SceneWindows(bytes.data(), bytes.size()), rangeFirst, frameMs, cpuMs);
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
