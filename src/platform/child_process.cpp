#include "platform/child_process.h"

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
