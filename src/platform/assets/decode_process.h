// The decoding process: picture decoding and the model library's imports run in a child process, under
// processor-time, wall-time and memory limits, so that a file that crashes a decoder, loops in it or
// makes it allocate without bound costs only the child. The result comes back over a socket.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

// Makes the decoding process now if there is none. Called early at start-up, while this process is
// small and has a single thread, so that the fork is cheap; otherwise the first file makes it.
void StartDecodeProcess();

// How many decoding processes were made so far (a file that ended the process makes the next file
// start a fresh one).
std::uint64_t DecodeProcessesStarted();

// --- between the readers and the decoding process ---

enum class DecodeKind : std::uint32_t { Picture = 1, XModel = 2, FbxModel = 3 };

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

// The reply's header as it arrives; for a reply with bytes, `room` gives the buffer of header.size
// bytes the data is read straight into, or null to refuse the reply.
struct DecodeHeader {
    std::uint32_t status = 0, width = 0, height = 0;
    std::uint64_t size = 0;
};
using DecodeRoom = std::function<void*(const DecodeHeader&)>;

// Decodes `path` (relative to the working directory) in the decoding process. False when the process
// crashed, ran past a limit or sent a reply that `room` refused: the file counts as unreadable and is
// not tried again. When no process can be made the decoder runs in this one.
bool Decode(DecodeKind kind, const char* path, std::uint64_t limit, const DecodeRoom& room, DecodeHeader* header);

}  // namespace platform
