// The decoding process: picture decoding, the model library's imports and the OBJ reader run in a child
// process, under processor-time, wall-time and memory limits, so that a file that crashes a decoder,
// loops in it or makes it allocate without bound costs only the child. The result comes back over a
// socket. Each file's limits grow with what it declares (a picture's pixels, a model file's bytes), so
// every file within the admitted sizes loads on a slow or busy machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// Makes the decoding process now if there is none. Called early at start-up, while this process is
// small and has a single thread, so that the fork is cheap; otherwise the first file makes it.
void StartDecodeProcess();

// How many decoding processes were made so far (a file that ended the process makes the next file
// start a fresh one).
std::uint64_t DecodeProcessesStarted();

// Why a file failed in the decoding process.
enum class DecodeFailure : std::uint32_t {
    Crash,          // the decoder crashed, or answered out of bounds
    Memory,         // it needed more memory than the file's limit
    ProcessorTime,  // it ran past the file's processor time, twice
    Clock,          // it got no further on the clock (stopped or starved), twice
    NoProcess,      // no decoding process could be made: user files are never decoded in this one
};
const char* DecodeFailureText(DecodeFailure why);

struct FailedFile {
    std::string path;  // as the command named it
    DecodeFailure why;
};
// The files that failed to load so far and why, each once, in the order they failed.
std::vector<FailedFile> DecodeFailures();

// --- between the readers and the decoding process ---

enum class DecodeKind : std::uint32_t { Picture = 1, XModel = 2, FbxModel = 3, ObjModel = 4 };

// What a reader asks for besides the file: the most corners of a model, and for OBJ files the most lines
// of each list.
struct DecodeLimits {
    std::uint64_t corners = 0, positions = 0, texturePairs = 0, normals = 0;
};

// The status of a reply for a file that was no longer a regular file when the process came to open it.
constexpr std::uint32_t kDecodeCannotOpen = 0xFFFFFFFFu;

// What a decoder hands back: a status of its own, two sizes and the bytes (owned by `keep`).
struct DecodeOutput {
    std::uint32_t status = 0, width = 0, height = 0;
    const void* data = nullptr;
    std::size_t size = 0;
    std::shared_ptr<void> keep;
};

// The decoders themselves, run inside the decoding process (defined beside each reader).
DecodeOutput DecodePictureHere(const char* path);
DecodeOutput ReadXFileHere(const char* path, std::uint64_t cornerLimit);
DecodeOutput ReadFbxFileHere(const char* path, std::uint64_t cornerLimit);
DecodeOutput ReadObjFileHere(const char* path, const DecodeLimits& limits);

// Called by the picture decoder once it has read the picture's size from its header: the decoding
// process then gives the file the time and memory its pixels need. Does nothing elsewhere.
void GrantDecodePixels(std::uint64_t fileBytes, std::uint64_t pixels);

// A file's budget: processor time and memory beyond what the process has.
struct DecodeBudget {
    std::uint64_t cpuMilliseconds = 0, memoryBytes = 0;
};
// Before decoding, from the file's kind and size and the most corners a model may have; for a picture,
// once its pixels are known.
DecodeBudget BudgetForFile(DecodeKind kind, std::uint64_t fileBytes, std::uint64_t cornerLimit);
DecodeBudget BudgetForPicture(std::uint64_t fileBytes, std::uint64_t pixels);

// The reply's header as it arrives; for a reply with bytes, `room` gives the buffer of header.size
// bytes the data is read straight into, or null to refuse the reply.
struct DecodeHeader {
    std::uint32_t status = 0, width = 0, height = 0;
    std::uint64_t size = 0;
};
using DecodeRoom = std::function<void*(const DecodeHeader&)>;

// Decodes `path` (relative to the working directory, a regular file) in the decoding process. False
// when the file is not a regular file, or the process crashed, ran past the file's limits (after one
// more try with a larger budget, for time), sent a reply that `room` refused, or could not be made: the
// file then counts as unreadable, and a file that ended the process is not tried again while unchanged.
bool Decode(DecodeKind kind, const char* path, const DecodeLimits& limits, const DecodeRoom& room,
            DecodeHeader* header);

}  // namespace platform
