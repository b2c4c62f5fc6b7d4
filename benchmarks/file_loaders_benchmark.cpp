// The file loaders' own work: the OBJ reader on a grid of quads, the picture resample from a small
// picture to a slot's size with the conversion to texels, and the desktop sample into the desktop
// texture on the device that keeps state only; a picture read through the decoding process and in this
// one; the largest admitted file of each kind against the processor time and memory its decoding budget
// grants.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// The largest admitted file of each kind, decoded in this process: the processor time one decode takes
// against the processor time the file's budget grants (`budget_over_cost`), and, for one decode in a
// fresh process as the decoding process's first file, the same (`budget_over_fresh_cost`) and the address
// space it needs against the memory budget (`memory_over_need`). A machine N times slower than this one
// still decodes the file while the time figures are above N (a time-out on the clock gets one retry
// with twice the time); the memory figure does not change with the machine.
enum LargeFile { kNoisyPng, kTextX, kBinaryX, kObj, kBinaryFbx, kCompressedBinaryFbx, kShortTextFbx, kLongTextFbx };

struct LargeFileCase {
    const char* name;
    platform::DecodeKind kind;
    std::string (*make)();
};

const LargeFileCase kLargeFiles[] = {
    {"noisy.png", platform::DecodeKind::Picture, nullptr},
    {"text.x", platform::DecodeKind::XModel, [] { return ManyTrianglesX(kLargestXTriangles); }},
    {"binary.x", platform::DecodeKind::XModel, [] { return ManyTrianglesBinaryX(kLargestXTriangles); }},
    {"long.obj", platform::DecodeKind::ObjModel, [] { return ManyTrianglesObj(kLargestXTriangles); }},
    {"binary.fbx", platform::DecodeKind::FbxModel,
     [] { return ManyTrianglesFbx(kLargestXTriangles, FbxForm::Binary); }},
    {"compressed.fbx", platform::DecodeKind::FbxModel,
     [] { return ManyTrianglesFbx(kLargestXTriangles, FbxForm::CompressedBinary); }},
    {"short.fbx", platform::DecodeKind::FbxModel,
     [] { return ManyTrianglesFbx(kLargestXTriangles, FbxForm::ShortText); }},
    {"long.fbx", platform::DecodeKind::FbxModel,
     [] { return ManyTrianglesFbx(kLargestXTriangles, FbxForm::LongText); }},
};

constexpr int kNoisySide = 2048;

platform::DecodeOutput DecodeLargeFile(platform::DecodeKind kind, int fd, const char* path) {
    platform::DecodeLimits limits;
    limits.corners = limits.positions = limits.texturePairs = limits.normals = platform::kModelListLimit;
    return platform::DecodeFileHere(kind, fd, path, limits);
}

// The corners (pixels for a picture) a decode gave back; 0 when it failed.
std::uint64_t Decoded(platform::DecodeKind kind, const platform::DecodeOutput& out) {
    if (out.data == nullptr) return 0;
    if (kind == platform::DecodeKind::Picture) return std::uint64_t{out.width} * out.height;
    const std::size_t corner = sizeof(platform::ModelCorner) + (kind == platform::DecodeKind::ObjModel ? 4 : 0);
    return out.size / corner;
}

// A line of /proc/self/status in bytes ("VmSize", "VmPeak").
std::uint64_t StatusBytes(const char* field) {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return 0;
    char line[256];
    std::uint64_t kb = 0;
    const std::size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, field, length) == 0 && line[length] == ':')
            kb = std::strtoull(line + length + 1, nullptr, 10);
    }
    std::fclose(status);
    return kb * 1024;
}

double ProcessCpuSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Run as "file_loaders_benchmark --fresh-decode KIND PATH": decodes the file once in this fresh process
// and prints the address space the decode added at its peak (what the decoding process's memory limit
// bounds) and its processor seconds. A fresh process needs the most of both: one that decoded before
// reuses the memory it freed, without new pages to map and fault in. "0 0" when the decode failed.
int PrintFreshDecode(const char* kindNumber, const char* path) {
    const auto kind = static_cast<platform::DecodeKind>(std::atoi(kindNumber));
    const std::uint64_t before = StatusBytes("VmSize");
    const double start = ProcessCpuSeconds();
    const int fd = platform::OpenRegularFile(path);
    const platform::DecodeOutput out = DecodeLargeFile(kind, fd, path);
    const double seconds = ProcessCpuSeconds() - start;
    if (Decoded(kind, out) == 0) return std::printf("0 0\n") < 0;
    return std::printf("%llu %.3f\n", static_cast<unsigned long long>(StatusBytes("VmPeak") - before), seconds) < 0;
}

struct FreshDecode {
    std::uint64_t addressSpace = 0;
    double cpuSeconds = 0;
};

// The same, asked of a fresh copy of this program; zeros when it could not be told.
FreshDecode DecodeInAFreshProcess(platform::DecodeKind kind, const char* path) {
    const std::string command = "'" + std::filesystem::read_symlink("/proc/self/exe").string() + "' --fresh-decode " +
                                std::to_string(static_cast<std::uint32_t>(kind)) + " '" + path + "'";
    FreshDecode fresh;
    std::FILE* child = ::popen(command.c_str(), "r");
    if (child == nullptr) return fresh;
    unsigned long long bytes = 0;
    if (std::fscanf(child, "%llu %lf", &bytes, &fresh.cpuSeconds) == 2) fresh.addressSpace = bytes;
    ::pclose(child);
    return fresh;
}

void BM_LargeFileAgainstItsBudget(benchmark::State& state) {
    const LargeFileCase& file = kLargeFiles[state.range(0)];
    const std::filesystem::path path = TempDir() / file.name;
    if (file.make == nullptr) {
        const std::vector<std::uint8_t> rgb = NoisyRgb(kNoisySide);
        if (stbi_write_png(path.c_str(), kNoisySide, kNoisySide, 3, rgb.data(), kNoisySide * 3) == 0) {
            state.SkipWithError("cannot write the picture");
            return;
        }
    } else {
        WriteTempFile(file.name, file.make());
    }
    const int stored = platform::OpenRegularFile(path.c_str());
    const std::uint64_t storedBytes = platform::StoredBytes(stored);
    ::close(stored);
    const platform::DecodeBudget budget =
        file.kind == platform::DecodeKind::Picture
            ? platform::BudgetForPicture(storedBytes, std::uint64_t{kNoisySide} * kNoisySide)
            : platform::BudgetForFile(file.kind, storedBytes, platform::kModelListLimit);
    const FreshDecode fresh = DecodeInAFreshProcess(file.kind, path.c_str());
    const std::uint64_t need = fresh.addressSpace;
    if (need == 0) {
        state.SkipWithError("the file did not decode in a child");
        return;
    }
    std::uint64_t decoded = 0;
    for (auto _ : state) {
        const int fd = platform::OpenRegularFile(path.c_str());
        const platform::DecodeOutput out = DecodeLargeFile(file.kind, fd, path.c_str());
        ::close(fd);
        decoded = Decoded(file.kind, out);
        if (decoded == 0) state.SkipWithError("the file did not decode");
        benchmark::DoNotOptimize(out.data);
    }
    state.SetLabel(std::string(file.name) + ", " + std::to_string(storedBytes) + " bytes");
    state.counters["decoded"] = static_cast<double>(decoded);
    state.counters["budget_s"] = static_cast<double>(budget.cpuMilliseconds) / 1000.0;
    // Divided by the processor time of every iteration: the budget's seconds over one decode's.
    state.counters["budget_over_cost"] = benchmark::Counter(static_cast<double>(budget.cpuMilliseconds) / 1000.0,
                                                            benchmark::Counter::kIsIterationInvariantRate);
    // The same for the decode in a fresh process, the decoding process's first file.
    state.counters["fresh_cpu_s"] = fresh.cpuSeconds;
    state.counters["budget_over_fresh_cost"] = static_cast<double>(budget.cpuMilliseconds) / 1000.0 / fresh.cpuSeconds;
    state.counters["memory_need_MB"] = static_cast<double>(need) / (1 << 20);
    state.counters["memory_budget_MB"] = static_cast<double>(budget.memoryBytes) / (1 << 20);
    state.counters["memory_over_need"] = static_cast<double>(budget.memoryBytes) / static_cast<double>(need);
    std::filesystem::remove(path);
}

}  // namespace

BENCHMARK(BM_ObjParse)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PictureToSlot)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DesktopSample)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPictureThroughTheDecodingProcess)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePictureInThisProcess)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeFileAgainstItsBudget)->DenseRange(kNoisyPng, kLongTextFbx)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--fresh-decode") == 0) return PrintFreshDecode(argv[2], argv[3]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
