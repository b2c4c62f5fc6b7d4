// The file loaders' own work: the OBJ reader on a grid of quads, the picture resample from a small
// picture to a slot's size with the conversion to texels, and the desktop sample into the desktop
// texture on the device that keeps state only; a picture read through the decoding process and in this
// one; the large admitted files against the processor time their decoding budgets grant.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "image/texture_ops.h"
#include "platform/assets/decode_process.h"
#include "platform/assets/image_file.h"
#include "platform/assets/model_file.h"
#include "platform/message_box.h"
#include "platform/regular_file.h"
#include "render/stock_textures.h"
#include "runtime/command.h"
#include "runtime/display.h"
#include "runtime/opcodes.h"
#include "support/large_files.h"
#include "support/program.h"
#include "support/stb.h"

namespace {

// An OBJ text of n x n quads over (n+1)^2 positions, with texture pairs and one normal.
std::string GridObj(int n) {
    std::string text;
    for (int y = 0; y <= n; ++y) {
        for (int x = 0; x <= n; ++x) {
            text += "v " + std::to_string(x * 100) + " " + std::to_string(y * 100) + " 0\n";
            text += "vt " + std::to_string(x / static_cast<double>(n)) + " " + std::to_string(y / static_cast<double>(n)) + "\n";
        }
    }
    text += "vn 0 0 1\n";
    auto corner = [n](int x, int y) {
        const std::string k = std::to_string(y * (n + 1) + x + 1);
        return k + "/" + k + "/1";
    };
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            text += "f " + corner(x, y) + " " + corner(x + 1, y) + " " + corner(x + 1, y + 1) + " " + corner(x, y + 1) + "\n";
        }
    }
    return text;
}

void BM_ObjParse(benchmark::State& state) {
    const std::string text = GridObj(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        platform::ObjModel model;
        benchmark::DoNotOptimize(platform::ParseObjText(text, {}, &model));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void BM_PictureToSlot(benchmark::State& state) {
    platform::Picture picture;
    picture.width = picture.height = 256;
    picture.rgba.resize(256u * 256u * 4u);
    for (std::size_t i = 0; i < picture.rgba.size(); ++i) picture.rgba[i] = static_cast<std::uint8_t>(i * 7);
    const int edge = static_cast<int>(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            platform::PictureTexels(platform::ResamplePicture(picture, edge, edge), gpu::Format::BGRA8));
    }
}

void BM_DesktopSample(benchmark::State& state) {
    static std::unique_ptr<gpu::Device> device = gpu::Device::CreateNull();
    platform::RecordMessageBoxes();
    g_device = device.get();
    CreateStockTextures();
    g_desktopCapture.width = 1920;
    g_desktopCapture.height = 1080;
    g_desktopCapture.pixels.assign(1920u * 1080u, 0x00336699u);
    const auto program = AssembleOrDie("DesktopToTexture 3\nEnd\n");
    std::vector<std::uint8_t> project(kProjectBytes, 0);
    std::copy(program.begin(), program.end(), project.begin());
    g_project = project.data();
    for (auto _ : state) {
        g_pc = 0;
        OpDesktopToTexture();
    }
}

// The demo's 512 x 512 JPEG read through the decoding process (a request, the decode there and the
// pixels back over the socket) and decoded in this process, for the cost of the isolation per file.
std::string DemoPicture() {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / ".." / "demo" / "pictures" / "rings.jpg")
        .string();
}

void BM_LoadPictureThroughTheDecodingProcess(benchmark::State& state) {
    const std::string path = DemoPicture();
    for (auto _ : state) {
        platform::Picture picture;
        if (!platform::LoadPicture(path.c_str(), &picture)) state.SkipWithError("the picture did not load");
        benchmark::DoNotOptimize(picture.rgba.data());
    }
}

void BM_DecodePictureInThisProcess(benchmark::State& state) {
    const std::string path = DemoPicture();
    for (auto _ : state) {
        const int fd = platform::OpenRegularFile(path.c_str());
        const platform::DecodeOutput out = platform::DecodePictureHere(fd);
        ::close(fd);
        if (out.status != 1) state.SkipWithError("the picture did not decode");
        benchmark::DoNotOptimize(out.data);
    }
}

// The large files of the decoding process's test, decoded in this process: the processor time each
// decode takes, and `budget_over_cost`, the processor time the file's budget grants over that. A
// machine N times slower than this one still decodes the file while the figure is above N (and a
// time-out's one retry doubles the budget).
enum LargeFile { kNoisyPng, kLargestX };

void BM_LargeFileAgainstItsBudget(benchmark::State& state) {
    constexpr int kSide = 2048;
    std::filesystem::path path;
    platform::DecodeBudget budget;
    if (state.range(0) == kNoisyPng) {
        const std::vector<std::uint8_t> rgb = NoisyRgb(kSide);
        path = TempDir() / "noisy.png";
        if (stbi_write_png(path.c_str(), kSide, kSide, 3, rgb.data(), kSide * 3) == 0) {
            state.SkipWithError("cannot write the picture");
            return;
        }
        budget = platform::BudgetForPicture(std::filesystem::file_size(path), std::uint64_t{kSide} * kSide);
    } else {
        path = WriteTempFile("largest.x", ManyTrianglesX(kLargestXTriangles));
        budget = platform::BudgetForFile(platform::DecodeKind::XModel, std::filesystem::file_size(path), 1 << 20);
    }
    state.SetLabel(std::to_string(std::filesystem::file_size(path)) + " bytes");
    for (auto _ : state) {
        const int fd = platform::OpenRegularFile(path.c_str());
        const platform::DecodeOutput out = state.range(0) == kNoisyPng
                                               ? platform::DecodePictureHere(fd)
                                               : platform::ReadXFileHere(fd, path.c_str(), 1 << 20);
        ::close(fd);
        if (out.data == nullptr || (state.range(0) == kNoisyPng && out.width != kSide)) {
            state.SkipWithError("the file did not decode");
        }
        benchmark::DoNotOptimize(out.data);
    }
    // Divided by the processor time of every iteration: the budget's seconds over one decode's.
    state.counters["budget_over_cost"] = benchmark::Counter(static_cast<double>(budget.cpuMilliseconds) / 1000.0,
                                                            benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(BM_ObjParse)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PictureToSlot)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DesktopSample)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPictureThroughTheDecodingProcess)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePictureInThisProcess)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeFileAgainstItsBudget)->Arg(kNoisyPng)->Arg(kLargestX)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
