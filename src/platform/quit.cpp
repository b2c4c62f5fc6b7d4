#include "platform/quit.h"

#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <thread>

namespace platform {

namespace {

// How long the main thread has, after a quit request, to end on its own before the guard ends the
// process: well inside the second a user waits.
constexpr std::chrono::milliseconds kMainThreadGrace(250);

std::atomic<bool> s_quit{false};
std::atomic<int> s_wake{-1};       // polled by waits, never read
std::atomic<int> s_guardWake{-1};  // read by the guard
std::atomic<void (*)()> s_check{nullptr};

void OnQuitSignal(int) { RequestQuit(); }

// Waits for a quit request, gives the main thread its grace, then ends the process as a quit does
// (status 0). The helper processes end with it: they are killed when this process ends.
void Guard(int wake) {
    for (;;) {
        std::uint64_t count = 0;
        const ssize_t got = ::read(wake, &count, sizeof count);
        if (got == sizeof count && s_quit.load()) break;
        if (got < 0 && errno != EINTR) return;  // no guard, then: the main thread's own end stands
    }
    std::this_thread::sleep_for(kMainThreadGrace);
    // No stdio flush: the main thread may hold a stream's lock where it is stuck (the player writes its
    // messages to stderr, which keeps nothing back).
    ::_exit(0);
}

}  // namespace

void WatchQuitRequests() {
    if (s_wake.load() >= 0) return;
    const int wake = ::eventfd(0, EFD_CLOEXEC);
    if (wake < 0) return;
    // The guard reads one of its own: a read empties an event counter, and the waits' must stay readable.
    const int guardWake = ::eventfd(0, EFD_CLOEXEC);
    if (guardWake < 0) {
        ::close(wake);
        return;
    }
    s_wake.store(wake);
    s_guardWake.store(guardWake);
    std::thread(&Guard, guardWake).detach();
    struct sigaction action {};
    action.sa_handler = &OnQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

void RequestQuit() {
    if (s_quit.exchange(true)) return;
    const std::uint64_t one = 1;
    if (const int wake = s_wake.load(); wake >= 0) (void)!::write(wake, &one, sizeof one);
    if (const int guard = s_guardWake.load(); guard >= 0) (void)!::write(guard, &one, sizeof one);
}

bool QuitRequested() { return s_quit.load(); }

int QuitWakeDescriptor() { return s_wake.load(); }

void SetQuitCheck(void (*check)()) { s_check.store(check); }

bool CheckForQuit() {
    if (void (*check)() = s_check.load(); check != nullptr && !s_quit.load()) check();
    return s_quit.load();
}

}  // namespace platform
