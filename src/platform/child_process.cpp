#include "platform/child_process.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <thread>

#include "platform/quit.h"

namespace platform {

namespace {

// How often a wait of the main thread for a helper looks for a quit that comes as a window event.
constexpr int kQuitCheckMs = 50;

// The process's address space in bytes (from /proc/self/statm); 0 when it cannot be read.
rlim_t AddressSpaceBytes() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return 0;
    unsigned long pages = 0;
    const int read = std::fscanf(statm, "%lu", &pages);
    std::fclose(statm);
    return read == 1 ? static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) : 0;
}

// This process's ends of its children's sockets. Any process forked from this one (a child of ours, or
// one that a library forks, such as the start-up dialog's) closes them at once, so that a child sees its
// socket end when this process ends, and no other process can talk to a child in its name.
constexpr int kSocketsKept = 8;
std::atomic<int> s_parentEnds[kSocketsKept] = {-1, -1, -1, -1, -1, -1, -1, -1};

void KeepParentEnd(int fd) {
    for (std::atomic<int>& slot : s_parentEnds) {
        int empty = -1;
        if (slot.compare_exchange_strong(empty, fd)) return;
    }
}

void ForgetParentEnd(int fd) {
    for (std::atomic<int>& slot : s_parentEnds) {
        int kept = fd;
        if (slot.compare_exchange_strong(kept, -1)) return;
    }
}

// In every process forked from this one, before fork() returns there: the parent's socket ends are
// closed, and the new process is killed when this one ends (a library's helper process included: it
// must not live on, holding the display, after the player has gone).
pid_t s_forkingProcess = 0;

void AfterForkInChild() {
    // The player's own handling of Ctrl-C and SIGTERM is not the child's: it ends on them.
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    for (std::atomic<int>& slot : s_parentEnds) {
        const int fd = slot.load();
        if (fd >= 0) ::close(fd);
        slot.store(-1);
    }
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have ended between the fork and the line above: then nothing would send the signal.
    if (::getppid() != s_forkingProcess) ::_exit(0);
}

void BeforeFork() { s_forkingProcess = ::getpid(); }

void WatchForks() {
    static std::once_flag once;
    std::call_once(once, [] { ::pthread_atfork(&BeforeFork, nullptr, &AfterForkInChild); });
}

// Closes every descriptor of this (child) process but the standard ones and `keep`: it holds no other
// process's pipe, socket or device open.
void CloseAllBut(int keep) {
    if (keep > 3) ::close_range(3, static_cast<unsigned>(keep) - 1, 0);
    ::close_range(static_cast<unsigned>(keep) + 1, ~0u, 0);
}

}  // namespace

bool SendAll(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        // MSG_NOSIGNAL: the other side having gone away must not end this process with SIGPIPE.
        const ssize_t n = ::send(fd, bytes, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool ReceiveAll(int fd, void* data, std::size_t size, ChildClock::time_point deadline, bool stopOnQuit) {
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        if (stopOnQuit && CheckForQuit()) return false;
        int timeoutMs = -1;
        if (deadline != ChildClock::time_point::max()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - ChildClock::now()).count();
            if (left <= 0) return false;
            timeoutMs = static_cast<int>(std::min<long long>(left, INT32_MAX));
        }
        // A quit arrives as a signal (the wake descriptor) or as a window event (the check, now and then).
        if (stopOnQuit && (timeoutMs < 0 || timeoutMs > kQuitCheckMs)) timeoutMs = kQuitCheckMs;
        pollfd waits[2] = {{fd, POLLIN, 0}, {stopOnQuit ? QuitWakeDescriptor() : -1, POLLIN, 0}};
        const int ready = ::poll(waits, 2, timeoutMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return false;
        if (waits[0].revents == 0) continue;  // the quit descriptor, or the poll's own time: checked above
        const ssize_t n = ::read(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void LimitChildMemory(std::uint64_t extraBytes) {
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    if (const rlim_t now = AddressSpaceBytes(); now > 0) {
        rlimit memory{};
        if (::getrlimit(RLIMIT_AS, &memory) == 0) {
            const rlim_t wanted = now + static_cast<rlim_t>(extraBytes);
            memory.rlim_cur = memory.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, memory.rlim_max);
            ::setrlimit(RLIMIT_AS, &memory);
        }
    }
}

bool ChildProcess::Start(void (*serve)(int socket)) {
    WatchForks();
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return false;
    }
    if (child == 0) {
        CloseAllBut(ends[1]);
        serve(ends[1]);
        ::_exit(0);
    }
    ::close(ends[1]);
    pid = child;
    socket = ends[0];
    KeepParentEnd(socket);
    return true;
}

void ChildProcess::Stop() {
    if (socket >= 0) {
        ForgetParentEnd(socket);
        ::close(socket);
    }
    socket = -1;
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    pid = -1;
}

void ChildProcess::Abandon() {
    if (pid > 0) ::kill(pid, SIGKILL);
    pid = -1;
    Stop();
}

ChildEnd ChildProcess::Reap(std::chrono::milliseconds patience, int* code) {
    if (pid <= 0) {
        Stop();
        return ChildEnd::NoChild;
    }
    const ChildClock::time_point giveUp = ChildClock::now() + patience;
    int status = 0;
    bool ended = false;
    while (!ended && ChildClock::now() < giveUp) {
        const pid_t got = ::waitpid(pid, &status, WNOHANG);
        if (got == pid) {
            ended = true;
        } else if (got < 0 && errno != EINTR) {
            break;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    if (!ended) {
        Stop();  // still running: killed and waited for here
        return ChildEnd::Lingered;
    }
    pid = -1;
    Stop();
    if (WIFEXITED(status)) {
        if (code != nullptr) *code = WEXITSTATUS(status);
        return ChildEnd::Exited;
    }
    if (!WIFSIGNALED(status)) return ChildEnd::Crashed;
    switch (WTERMSIG(status)) {
        case SIGPROF:
            return ChildEnd::ProfilingTimer;
        case SIGKILL:
            return ChildEnd::Killed;
        default:
            return ChildEnd::Crashed;
    }
}

}  // namespace platform
