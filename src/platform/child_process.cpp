#include "platform/child_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace platform {

namespace {

// The process's address space in bytes (from /proc/self/statm); 0 when it cannot be read.
rlim_t AddressSpaceBytes() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return 0;
    unsigned long pages = 0;
    const int read = std::fscanf(statm, "%lu", &pages);
    std::fclose(statm);
    return read == 1 ? static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) : 0;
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

bool ReceiveAll(int fd, void* data, std::size_t size, ChildClock::time_point deadline) {
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        int timeoutMs = -1;
        if (deadline != ChildClock::time_point::max()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - ChildClock::now()).count();
            if (left <= 0) return false;
            timeoutMs = static_cast<int>(left);
        }
        pollfd readable{fd, POLLIN, 0};
        const int ready = ::poll(&readable, 1, timeoutMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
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
            if (memory.rlim_max == RLIM_INFINITY || wanted < memory.rlim_max) {
                memory.rlim_cur = wanted;
                ::setrlimit(RLIMIT_AS, &memory);
            }
        }
    }
}

bool ChildProcess::Start(void (*serve)(int socket)) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return false;
    }
    if (child == 0) {
        ::close(ends[0]);
        serve(ends[1]);
        ::_exit(0);
    }
    ::close(ends[1]);
    pid = child;
    socket = ends[0];
    return true;
}

void ChildProcess::Stop() {
    if (socket >= 0) ::close(socket);
    socket = -1;
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    pid = -1;
}

}  // namespace platform
