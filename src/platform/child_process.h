// A child process that serves requests over a socket: the home of work that may crash, loop or allocate
// without bound on its input (the HLSL compiler, the picture and model decoders). The child runs under
// limits of its own; whatever happens there costs only the child, and it never outlives this process.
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
// (ChildClock::time_point::max(): no deadline). With `stopOnQuit` (the main thread, waiting for a
// helper), also false as soon as the player is asked to quit (platform/quit.h).
bool ReceiveAll(int fd, void* data, std::size_t size, ChildClock::time_point deadline, bool stopOnQuit = false);

// Limits the calling process (a child) from now on: no core files, and an address space of what it has
// now and `extraBytes` more, past which its allocations fail; where that passes the hard limit (set by
// the user), the hard limit. May be called again to move the limit, as the work in hand allows.
void LimitChildMemory(std::uint64_t extraBytes);

// How a child ended: NoChild (there was none), Exited (with an exit code), ProfilingTimer (its
// processor time ran out), Killed (SIGKILL from outside: the out-of-memory killer, a user), Crashed (any
// other signal), or Lingered (it was still running when its time to end was up, and was killed here).
enum class ChildEnd { NoChild, Exited, ProfilingTimer, Killed, Crashed, Lingered };

struct ChildProcess {
    pid_t pid = -1;
    int socket = -1;  // this side of the socket pair; the child has the other

    // Forks a child that runs `serve` on its end of a new socket pair (`serve` never returns). The child
    // keeps no descriptor but the standard ones and its socket, and is killed when this process ends
    // (however it ends). The kernel ties that signal to the thread that forks: start children from a
    // thread that lives as long as the process (the main thread). False when no child could be made.
    bool Start(void (*serve)(int socket));
    // Kills the child, if any, waits for it and closes the socket.
    void Stop();
    // Kills the child and closes the socket without waiting for it to be gone (a child of gigabytes takes
    // a while): for a player that is ending.
    void Abandon();
    // Waits for a child that is ending on its own (its socket closed) for up to `patience`, then kills
    // it; closes the socket and tells how it ended (Lingered when it had to be killed here), with its
    // exit code in *code for Exited.
    ChildEnd Reap(std::chrono::milliseconds patience, int* code = nullptr);
};

}  // namespace platform
