// A child process that serves requests over a socket: the home of work that may crash, loop or allocate
// without bound on its input (the HLSL compiler, the picture and model decoders). The child runs under
// limits of its own; whatever happens there costs only the child.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace platform {

using ChildClock = std::chrono::steady_clock;

// Writes all `size` bytes to the socket; false when the other side has gone (no SIGPIPE).
bool SendAll(int fd, const void* data, std::size_t size);
// Reads exactly `size` bytes; false on the end of the stream, an error or when `deadline` passes
// (ChildClock::time_point::max(): no deadline).
bool ReceiveAll(int fd, void* data, std::size_t size, ChildClock::time_point deadline);

// Limits the calling process (a child) for its life: no core files, and an address space of what it has
// now and `extraBytes` more, past which its allocations fail.
void LimitChildMemory(std::uint64_t extraBytes);

struct ChildProcess {
    pid_t pid = -1;
    int socket = -1;  // this side of the socket pair; the child has the other

    // Forks a child that runs `serve` on its end of a new socket pair (`serve` never returns). False when
    // no child could be made.
    bool Start(void (*serve)(int socket));
    // Kills the child, if any, waits for it and closes the socket.
    void Stop();
};

}  // namespace platform
