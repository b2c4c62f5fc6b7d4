// The messages between the player and its decoding process, as they travel on the socket (both ends
// are this program, built once).
#pragma once

#include <cstdint>

#include "platform/assets/decode_process.h"

namespace platform {

// A request, followed by the file's absolute name (`pathBytes` bytes).
struct DecodeRequest {
    std::uint32_t number = 0;  // names the request in every message that answers it
    std::uint32_t kind = 0;    // a DecodeKind
    std::uint32_t pathBytes = 0;
    std::uint32_t unused = 0;
    double budgetScale = 1.0;
    DecodeLimits limits;
};

// Every message of the decoding process names the request it answers: at most two grants of processor
// time (the milliseconds in `size`: for the file, then for a picture's pixels), then the result's
// header, followed by `size` bytes.
enum : std::uint32_t { kDecodeGrant = 1, kDecodeResult = 2 };
struct DecodeMessage {
    std::uint32_t tag = 0, request = 0, status = 0, width = 0, height = 0, unused = 0;
    std::uint64_t size = 0;
};

}  // namespace platform
