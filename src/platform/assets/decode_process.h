// The decoding process: picture decoding, the model library's imports and the OBJ reader run in a child
// process, under processor-time, wall-time and memory limits, so that a file that crashes a decoder,
// loops in it or makes it allocate without bound costs only the child. The result comes back over a
// socket. Each file's limits grow with what it holds (a picture's declared pixels, the bytes a file
// stores, the corners a model command admits), so every file within the admitted sizes loads on a slow
// or busy machine, and a file costs nothing for bytes it does not hold.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// Makes the decoding process now if there is none. Called early at start-up, while this process is
// small, so that the fork is cheap; otherwise the first file makes it.
void StartDecodeProcess();
// Ends the decoding process, if any (the player is ending).
void StopDecodeProcess();

// How many decoding processes were made so far (a file that ended the process makes the next file
// start a fresh one).
std::uint64_t DecodeProcessesStarted();

// Why a file failed in the decoding process. A crash or the memory limit refuses the file for the run
// (while it is unchanged); a failure for time refuses it for a pause, after which it is read again.
enum class DecodeFailure : std::uint32_t {
    Crash,          // the decoder crashed, or answered out of bounds
    Memory,         // it needed more memory than the file's limit
    ProcessorTime,  // it ran past the file's processor time
    Clock,          // it got no further on the clock (stopped or starved), twice
    Killed,         // the process was killed from outside (the out-of-memory killer, a user), twice
    NoProcess,      // no decoding process could be made: user files are never decoded in this one
    Quit,           // the player was asked to end while the file was read (never listed)
};
const char* DecodeFailureText(DecodeFailure why);

struct FailedFile {
    std::string path;  // as the command named it
    DecodeFailure why;
};
// The files that failed to load so far and why, each once, in the order they failed.
std::vector<FailedFile> DecodeFailures();

// For tests: what the decoding processes made from now on serve with (null: the decoders; see
// decode_messages.h for what they speak), and the first pause of a refusal for time.
struct DecodeTestHooks {
    void (*serve)(int socket) = nullptr;
    std::chrono::milliseconds firstTimePause{30000};
};
void SetDecodeTestHooks(const DecodeTestHooks& hooks);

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

// The decoders themselves, run inside the decoding process (defined beside each reader) on the file it
// opened for the request: `fd` is that file, a regular file checked on this descriptor, and `path` its
// name (a model library finds the files a model names beside it). Every other file a decoder opens goes
// through the regular-file rule (platform/regular_file.h).
DecodeOutput DecodePictureHere(int fd);
DecodeOutput ReadXFileHere(int fd, const char* path, std::uint64_t cornerLimit);
DecodeOutput ReadFbxFileHere(int fd, const char* path, std::uint64_t cornerLimit);
DecodeOutput ReadObjFileHere(int fd, const DecodeLimits& limits);
// The decoder of `kind` on the open file, as the decoding process calls it (a benchmark calls it too).
DecodeOutput DecodeFileHere(DecodeKind kind, int fd, const char* path, const DecodeLimits& limits);

// Called by the picture decoder once it has read the picture's size from its header: the decoding
// process then gives the file the time and memory its pixels need. Does nothing elsewhere.
void GrantDecodePixels(std::uint64_t pixels);

// A file's budget: processor time and memory beyond what the process has.
struct DecodeBudget {
    std::uint64_t cpuMilliseconds = 0, memoryBytes = 0;
};
// The memory the decoding process has between files, and the most any file is granted.
constexpr std::uint64_t kDecodeFloorMemoryBytes = std::uint64_t{768} << 20;
constexpr std::uint64_t kDecodeMaxMemoryBytes = std::uint64_t{3} << 30;
constexpr std::uint64_t kDecodeMaxCpuMs = 120000;
// Before decoding, from the file's kind, the bytes it stores (a sparse tail stores none) and the most
// corners a model may have; for a picture, once its pixels are known. Within the caps above.
DecodeBudget BudgetForFile(DecodeKind kind, std::uint64_t storedBytes, std::uint64_t cornerLimit);
DecodeBudget BudgetForPicture(std::uint64_t storedBytes, std::uint64_t pixels);

// The reply's header as it arrives; for a reply with bytes, `room` gives the buffer of header.size
// bytes the data is read straight into, or null to refuse the reply.
struct DecodeHeader {
    std::uint32_t status = 0, width = 0, height = 0;
    std::uint64_t size = 0;
};
using DecodeRoom = std::function<void*(const DecodeHeader&)>;

// Decodes `path` (relative to the working directory, a regular file) in the decoding process. False
// when the file is not a regular file, or the process crashed, ran past the file's limits (after one
// more try with a larger budget, for time on the clock), sent a reply that `room` refused or that
// answers another request, or could not be made, or when the player is asked to quit (the wait ends at
// once): the file then counts as unreadable. A file that failed is not tried again while unchanged: for
// the run after a crash or the memory limit, for a pause after a failure for time.
bool Decode(DecodeKind kind, const char* path, const DecodeLimits& limits, const DecodeRoom& room,
            DecodeHeader* header);

}  // namespace platform
