// What a file may cost the decoding process: processor time and memory from what the file holds (the
// bytes it stores, a picture's declared pixels) and the corners a model command admits.
#include <algorithm>

#include "platform/assets/decode_process.h"

namespace platform {

namespace {

// Processor time: a floor for reading the file and its header, then a share per pixel the picture
// declares, or for a model a share per stored byte of the file and per corner the command admits (a
// model's own count is known only once it is decoded, and a compressed file holds many corners in few
// bytes): at least three times what this machine needs for the largest admitted file of each kind, so
// that a machine three times slower still decodes it. FBX text costs the most per byte: the model
// library makes a token of every number and separator, and single-digit numbers pack a token into
// every other byte. The corner share, what a tiny file that loops for ever may cost, stays a few seconds.
constexpr std::uint64_t kFloorCpuMs = 500;
constexpr double kPictureNsPerByte = 10, kPictureNsPerPixel = 500;
constexpr double kXNsPerByte = 200, kFbxNsPerByte = 3000, kObjNsPerByte = 200, kModelNsPerCorner = 4000;
// Memory beyond what the process had: the floor, the file's bytes (read whole) and a share per pixel (a
// 16-bit picture is inflated, widened and narrowed) or per byte of a model file. FBX text again needs
// the most: in a fresh process its tokens and the lists made from them take about 75 bytes of address
// space per byte of single-digit text (1.4 GB for 19 MB at the corner limit); with the floor the budget
// stands nearly twice above that, and any text at the corner limit with longer numbers reaches the cap.
constexpr std::uint64_t kPictureBytesPerPixel = 32, kModelMemoryPerByte = 16, kFbxMemoryPerByte = 96,
                        kObjMemoryPerByte = 4;

std::uint64_t Scaled(std::uint64_t value, double perUnit) {
    return static_cast<std::uint64_t>(static_cast<double>(value) * perUnit);
}

}  // namespace

DecodeBudget BudgetForFile(DecodeKind kind, std::uint64_t storedBytes, std::uint64_t cornerLimit) {
    // Sizes past any real file stay finite and fall to the caps.
    storedBytes = std::min<std::uint64_t>(storedBytes, std::uint64_t{1} << 40);
    cornerLimit = std::min<std::uint64_t>(cornerLimit, std::uint64_t{1} << 32);
    double nsPerByte = kPictureNsPerByte;
    std::uint64_t memoryPerByte = 1;
    switch (kind) {
        case DecodeKind::Picture:
            cornerLimit = 0;
            break;
        case DecodeKind::XModel:
            nsPerByte = kXNsPerByte;
            memoryPerByte = kModelMemoryPerByte;
            break;
        case DecodeKind::FbxModel:
            nsPerByte = kFbxNsPerByte;
            memoryPerByte = kFbxMemoryPerByte;
            break;
        case DecodeKind::ObjModel:
            nsPerByte = kObjNsPerByte;
            memoryPerByte = kObjMemoryPerByte;
            break;
    }
    const std::uint64_t cpu =
        kFloorCpuMs + Scaled(storedBytes, nsPerByte / 1e6) + Scaled(cornerLimit, kModelNsPerCorner / 1e6);
    return {std::min(kDecodeMaxCpuMs, cpu),
            std::min(kDecodeMaxMemoryBytes, kDecodeFloorMemoryBytes + storedBytes * memoryPerByte)};
}

DecodeBudget BudgetForPicture(std::uint64_t storedBytes, std::uint64_t pixels) {
    DecodeBudget budget = BudgetForFile(DecodeKind::Picture, storedBytes, 0);
    pixels = std::min<std::uint64_t>(pixels, std::uint64_t{1} << 40);
    budget.cpuMilliseconds =
        std::min(kDecodeMaxCpuMs, budget.cpuMilliseconds + Scaled(pixels, kPictureNsPerPixel / 1e6));
    budget.memoryBytes = std::min(kDecodeMaxMemoryBytes, budget.memoryBytes + pixels * kPictureBytesPerPixel);
    return budget;
}

}  // namespace platform
