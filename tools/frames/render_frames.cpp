// Runs the embedded project (or a program file made by the assembler) on the headless device with a
// simulated clock, without dialog, window or audio, and writes the frames asked for as PNG files.
// The desktop capture is a fixed picture made here, never the display, so every run draws the same.
//
//   render_frames [--project program.bin] [--out DIR] FRAME...      one PNG per frame number, in DIR (the
//       working directory by default), which is made with its parents when it does not exist
//   render_frames [--project program.bin] --range FIRST LAST         every frame, timed, no files: the
//       frames per second, then for every scene window of the main stream's scene calls (named by the
//       number the call gives the scene) the mean, median, 95th percentile and maximum frame time (each
//       frame waits until the renderer has finished it)
//   render_frames [--project program.bin] --cpu --range FIRST LAST   the same, timed by the CPU time of the
//       whole process instead of the wall clock: with LP_NUM_THREADS=0 the work of one thread, which
//       other load on the machine moves far less than the wall clock
//
// Frame numbers are whole numbers from 0 to the last frame the player shows; anything else is refused
// with exit status 2. The files the program's commands name (music, pictures, models) are read from the
// working directory, as the player reads them: those missing there, and those that are there as something
// else than a regular file (a named pipe, a device, a folder), are named once on stderr, since the frames
// would be drawn without them; so are, at the end, the pictures and models whose decoding failed,
// with the reason (a crash, memory, processor time, the clock). Names and texts from the program are
// printed with the bytes a terminal would act on (control bytes, bytes of 0x80 and above) written as \xNN,
// and so is every argument a message quotes.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <stb/stb_image_write.h>

#include "common/printable.h"
#include "platform/assets/decode_process.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/heap.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "player/player.h"
#include "runtime/command.h"
#include "runtime/curves.h"
#include "runtime/demo_clock.h"
#include "runtime/display.h"
#include "runtime/engine_buffers.h"
#include "runtime/opcodes.h"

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

// The last frame the player shows: it stops once the demo time passes kDemoLengthFrames, and a frame
// here is drawn just after its start.
constexpr int kLastFrame = static_cast<int>(kDemoLengthFrames) - 1;

// A frame number: decimal digits only, 0..kLastFrame. False, with the message printed, otherwise.
bool ParseFrame(const char* text, int* frame) {
    const std::string_view s(text);
    const bool digits = !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits) {
        std::fprintf(stderr, "render_frames: '%s' is not a frame number (a whole number from 0 to %d)\n",
                     tools::Printable(s).c_str(), kLastFrame);
        return false;
    }
    long long value = 0;
    // Digits only, so the number is read whole: it can only be too large.
    if (std::from_chars(s.data(), s.data() + s.size(), value).ec != std::errc() || value > kLastFrame) {
        std::fprintf(stderr, "render_frames: frame %s is past the end of the demo: its last frame is %d\n",
                     tools::Printable(s).c_str(), kLastFrame);
        return false;
    }
    *frame = static_cast<int>(value);
    return true;
}

// The stride of a record, from the opcode table (the shader text is 65,792 bytes, every other command 256).
std::size_t RecordStride(int opcode) {
    static const bool tableMade = (InitOpcodeTable(), true);
    (void)tableMade;
    return static_cast<std::size_t>(LookupOpcode(opcode).stride);
}

std::int16_t WordAt(std::span<const std::uint8_t> program, std::size_t offset) {
    return static_cast<std::int16_t>(program[offset] | program[offset + 1] << 8);
}

// Why `program` is not a program the player can run whole, or empty when it is: a program is whole
// commands, and the player holds kProjectBytes of it.
std::string ProgramFault(std::span<const std::uint8_t> program) {
    if (program.size() > static_cast<std::size_t>(kProjectBytes))
        return "its " + std::to_string(program.size()) + " bytes are more than the " +
               std::to_string(kProjectBytes) + " the player holds";
    std::size_t offset = 0;
    while (offset + 2 <= program.size()) offset += RecordStride(WordAt(program, offset));
    if (offset != program.size())
        return "its " + std::to_string(program.size()) + " bytes end inside a command (commands are " +
               std::to_string(kRecordSize) + " bytes, the shader text 65,792)";
    return {};
}

// The files the program's commands read from the working directory, in program order, each once.
std::vector<std::string> NamedFiles(std::span<const std::uint8_t> program) {
    static constexpr int kFileCommands[] = {kOpLoadImage, kOpLoadXMesh, kOpLoadWave,
                                            kOpLoadMusicFile, kOpLoadObj, kOpImportFbx};
    std::vector<std::string> names;
    for (std::size_t offset = 0; offset + kRecordSize <= program.size();) {
        const int opcode = WordAt(program, offset);
        if (std::find(std::begin(kFileCommands), std::end(kFileCommands), opcode) != std::end(kFileCommands)) {
            const char* text = reinterpret_cast<const char*>(program.data() + offset + kStringOffset);
            std::string name(text, strnlen(text, kRecordSize - kStringOffset));
            if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(name);
        }
        offset += RecordStride(opcode);
    }
    return names;
}

// The files of the program that the working directory lacks (`missing`) and those it holds as something
// else than a regular file, such as a named pipe, a device or a folder (`notRegular`): the player reads
// neither.
void UnusableFiles(std::span<const std::uint8_t> program, std::vector<std::string>* missing,
                   std::vector<std::string>* notRegular) {
    for (const std::string& name : NamedFiles(program)) {
        std::error_code ec;
        const std::filesystem::file_type type = std::filesystem::status(name, ec).type();
        if (type == std::filesystem::file_type::regular) continue;
        const bool absent = type == std::filesystem::file_type::not_found || type == std::filesystem::file_type::none;
        (absent ? missing : notRegular)->push_back(name);
    }
}

// One line of stderr on files of the program that the frames are drawn without: how many, what is wrong
// with them (`state`, after "is" or "are"), their names and then `advice`. Names come from the program
// as they are: the bytes a terminal would act on are written as \xNN. Nothing when `files` is empty.
void ReportFilesDrawnWithout(const std::vector<std::string>& files, const std::string& state,
                             const std::string& advice) {
    if (files.empty()) return;
    std::string list;
    for (const std::string& name : files) list += (list.empty() ? "" : ", ") + tools::Printable(name);
    const bool one = files.size() == 1;
    std::fprintf(stderr,
                 "render_frames: %zu file%s the program reads %s %s, so the frames are drawn without %s: %s%s\n",
                 files.size(), one ? "" : "s", one ? "is" : "are", state.c_str(), one ? "it" : "them", list.c_str(),
                 advice.c_str());
}

void ReportUnusableFiles(std::span<const std::uint8_t> program) {
    std::vector<std::string> missing, notRegular;
    UnusableFiles(program, &missing, &notRegular);
    std::error_code ec;
    const std::string folder = tools::Printable(std::filesystem::current_path(ec).string());
    ReportFilesDrawnWithout(missing, "missing from the working directory " + folder,
                            " (the build copies the demo's files into build/demo/)");
    ReportFilesDrawnWithout(notRegular,
                            std::string(notRegular.size() == 1 ? "not a regular file" : "not regular files") +
                                " in the working directory " + folder,
                            " (a named pipe, a device or a folder is never opened)");
}

// The files the decoding process could not read (pictures and models), each with the reason.
void ReportUndecodedFiles() {
    std::vector<std::string> files;
    for (const platform::FailedFile& f : platform::DecodeFailures())
        files.push_back(f.path + " (" + platform::DecodeFailureText(f.why) + ")");
    ReportFilesDrawnWithout(files, "unreadable to the decoding process", "");
}

// Makes the folder the frames are written to, with its parents, unless it is there. False, with the
// reason printed, when it cannot be made or is not a folder.
bool MakeOutputFolder(const std::string& folder) {
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec)) return true;
    if (std::filesystem::exists(folder, ec)) {
        std::fprintf(stderr, "render_frames: --out %s is not a folder\n", tools::Printable(folder).c_str());
        return false;
    }
    std::filesystem::create_directories(folder, ec);
    if (ec || !std::filesystem::is_directory(folder, ec)) {
        std::fprintf(stderr, "render_frames: --out %s does not exist and cannot be made: %s\n",
                     tools::Printable(folder).c_str(), ec ? ec.message().c_str() : "it is not a folder");
        return false;
    }
    return true;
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

void PrintSceneTable(const std::vector<SceneWindow>& windows, int first, const std::vector<double>& ms) {
    std::printf("%-6s %-11s %7s %8s %8s %8s %8s\n", "scene", "frames", "count", "mean ms", "median",
                "p95 ms", "max ms");
    for (const SceneWindow& window : windows) {
        std::vector<double> times;
        for (int f = std::max(window.first, first); f <= window.last && f - first < static_cast<int>(ms.size()); ++f)
            times.push_back(ms[static_cast<std::size_t>(f - first)]);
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
        std::printf("%-6d %-11s %7zu %8.2f %8.2f %8.2f %8.2f\n", window.scene, frames, times.size(),
                    sum / times.size(), rank(0.5), rank(0.95), times.back());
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
                 "       render_frames [--project program.bin] [--cpu] --range FIRST LAST\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    platform::KeepFreedMemory();  // as the player does: frames are timed here
    std::string projectPath, outDir = ".";
    std::vector<int> frames;
    bool range = false, cpuClock = false;
    int rangeFirst = -1, rangeLast = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--project" && i + 1 < argc) projectPath = argv[++i];
        else if (arg == "--out" && i + 1 < argc) outDir = argv[++i];
        else if (arg == "--cpu") cpuClock = true;
        else if (arg == "--range" && i + 2 < argc) {
            range = true;
            if (!ParseFrame(argv[i + 1], &rangeFirst) || !ParseFrame(argv[i + 2], &rangeLast)) return 2;
            i += 2;
        } else if (arg.empty() || arg[0] != '-' || (arg.size() > 1 && arg[1] >= '0' && arg[1] <= '9')) {
            int frame = 0;
            if (!ParseFrame(arg.c_str(), &frame)) return 2;
            frames.push_back(frame);
        } else return Usage();
    }
    if (frames.empty() && !range) return Usage();
    if (range && (rangeFirst < 0 || rangeLast < rangeFirst)) {
        std::fprintf(stderr, "render_frames: --range %d %d: FIRST must be 0 or more and LAST at least FIRST\n",
                     rangeFirst, rangeLast);
        return 2;
    }

    std::vector<std::uint8_t> program;
    if (!projectPath.empty()) {
        const std::string shownPath = tools::Printable(projectPath);
        std::error_code ec;
        const std::filesystem::file_status status = std::filesystem::status(projectPath, ec);
        if (status.type() == std::filesystem::file_type::not_found) {
            std::fprintf(stderr, "render_frames: %s does not exist\n", shownPath.c_str());
            return 1;
        }
        if (status.type() != std::filesystem::file_type::regular) {
            std::fprintf(stderr, "render_frames: %s is not a program file\n", shownPath.c_str());
            return 1;
        }
        std::ifstream file(projectPath, std::ios::binary);
        try {
            if (file) program.assign(std::istreambuf_iterator<char>(file), {});
        } catch (const std::ios_base::failure&) {
            file.setstate(std::ios::failbit);
        }
        if (!file && !file.eof()) {
            std::fprintf(stderr, "render_frames: cannot read %s\n", shownPath.c_str());
            return 1;
        }
        if (program.empty()) {
            std::fprintf(stderr, "render_frames: %s is empty: it holds no program\n", shownPath.c_str());
            return 1;
        }
        if (const std::string fault = ProgramFault(program); !fault.empty()) {
            std::fprintf(stderr, "render_frames: %s is not a program file: %s\n", shownPath.c_str(), fault.c_str());
            return 1;
        }
        platform::RegisterResource(platform::kProjectResource, program);
    }

    if (!frames.empty() && !MakeOutputFolder(outDir)) return 1;
    ReportUnusableFiles(platform::FindResource(platform::kProjectResource));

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
        std::vector<double> frameMs;
        // Milliseconds on the chosen clock.
        const auto clockMs = [cpuClock] {
            if (cpuClock) {
                timespec t{};
                clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
                return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
            }
            return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
                .count();
        };
        const double begin = clockMs();
        double last = begin;
        for (int f = rangeFirst; f <= rangeLast; ++f) {
            SetDemoTime(f);
            RenderFrame();
            g_device->ReadDepth(1, 1, &depth);
            const double now = clockMs();
            frameMs.push_back(now - last);
            last = now;
        }
        const double seconds = (last - begin) / 1e3;
        const int count = rangeLast - rangeFirst + 1;
        std::printf("%d frames in %.3f s: %.1f frames per second\n", count, seconds, count / seconds);
        const std::span<const std::uint8_t> bytes = platform::FindResource(platform::kProjectResource);
        PrintSceneTable(SceneWindows(bytes.data(), bytes.size()), rangeFirst, frameMs);
    }
    std::sort(frames.begin(), frames.end());
    for (int f : frames) {
        SetDemoTime(f);
        RenderFrame();
        char name[64];
        std::snprintf(name, sizeof name, "/frame_%05d.png", f);
        if (!WritePng(outDir + name)) {
            std::fprintf(stderr, "render_frames: cannot write frame %d to %s\n", f,
                         tools::Printable(outDir + name).c_str());
            status = 1;
        }
    }
    ReportUndecodedFiles();
    for (const auto& box : platform::RecordedMessageBoxes())
        std::fprintf(stderr, "message: %s [%s]\n", tools::Printable(box.text).c_str(),
                     tools::Printable(box.caption).c_str());
    ShutdownAudioAndDevice();
    return status;
}
