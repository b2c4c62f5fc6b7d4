// Helper processes: a child keeps no descriptor of this process but its own socket, no process forked
// from this one (a library's included) keeps this side of a child's socket, and a child never outlives
// the process that made it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>

#include "platform/child_process.h"

namespace {

// The child answers with how many descriptors it has besides the standard ones and its socket.
[[noreturn]] void CountDescriptors(int socket) {
    std::uint32_t open = 0;
    for (int fd = 3; fd < 4096; ++fd) {
        if (fd != socket && ::fcntl(fd, F_GETFD) != -1) ++open;
    }
    platform::SendAll(socket, &open, sizeof open);
    char wait;
    (void)::read(socket, &wait, 1);
    ::_exit(0);
}

// The child waits for ever, as a decoding process waits on a named pipe.
[[noreturn]] void WaitForEver(int) {
    for (;;) ::pause();
}

// True once the process is gone or a zombie that nobody waits for.
bool Gone(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pidText, name, state;
    if (!(stat >> pidText >> name >> state)) return true;
    return state == "Z" || state == "X";
}

TEST(ChildProcess, AChildKeepsOnlyItsSocketAndNoOtherForkKeepsThisSide) {
    int extra[2];
    ASSERT_EQ(::pipe(extra), 0);  // inherited by a plain fork: the child must close it
    platform::ChildProcess child;
    ASSERT_TRUE(child.Start(&CountDescriptors));
    std::uint32_t open = 99;
    ASSERT_TRUE(platform::ReceiveAll(child.socket, &open, sizeof open,
                                     platform::ChildClock::now() + std::chrono::seconds(30)));
    EXPECT_EQ(open, 0u);

    // Any other fork (a library's helper process) loses this side of the socket and dies with this process.
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        int deathSignal = 0;
        ::prctl(PR_GET_PDEATHSIG, &deathSignal);
        ::_exit(::fcntl(child.socket, F_GETFD) == -1 && deathSignal == SIGKILL ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    child.Stop();
    ::close(extra[0]);
    ::close(extra[1]);
}

TEST(ChildProcess, AChildDoesNotOutliveItsParentKilledWhileTheChildWaits) {
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t parent = ::fork();
    ASSERT_GE(parent, 0);
    if (parent == 0) {
        platform::ChildProcess child;
        const pid_t pid = child.Start(&WaitForEver) ? child.pid : -1;
        (void)::write(report[1], &pid, sizeof pid);
        for (;;) ::pause();
    }
    ::close(report[1]);
    pid_t helper = -1;
    ASSERT_EQ(::read(report[0], &helper, sizeof helper), static_cast<ssize_t>(sizeof helper));
    ::close(report[0]);
    ASSERT_GT(helper, 0);
    EXPECT_FALSE(Gone(helper));
    ::kill(parent, SIGKILL);
    ASSERT_EQ(::waitpid(parent, nullptr, 0), parent);
    // The kernel sends the signal as the parent ends; the helper is ended and reaped a moment later, or
    // later still on a busy machine (the wait ends as soon as it is gone).
    for (int i = 0; i < 3000 && !Gone(helper); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(Gone(helper));
    if (!Gone(helper)) ::kill(helper, SIGKILL);
}

// How a child ended, as Reap tells it: each child closes its socket and then ends its own way.
enum class Ending { ExitsWithThree, ProcessorTimeRunsOut, Segfaults, WaitsToBeKilled, StaysAfterClosing };
Ending s_ending = Ending::ExitsWithThree;  // read by the child, forked after it is set

[[noreturn]] void EndAsTold(int socket) {
    ::close(socket);
    switch (s_ending) {
        case Ending::ExitsWithThree:
            ::_exit(3);
        case Ending::ProcessorTimeRunsOut:
            ::raise(SIGPROF);
            break;
        case Ending::Segfaults:
            ::signal(SIGSEGV, SIG_DFL);  // a sanitizer's handler would turn it into an exit
            ::raise(SIGSEGV);
            break;
        case Ending::WaitsToBeKilled:
        case Ending::StaysAfterClosing:
            break;
    }
    for (;;) ::pause();
}

TEST(ChildProcess, ReapTellsHowAChildEnded) {
    struct Case {
        Ending ending;
        platform::ChildEnd end;
    };
    for (const Case c : {Case{Ending::ExitsWithThree, platform::ChildEnd::Exited},
                         Case{Ending::ProcessorTimeRunsOut, platform::ChildEnd::ProfilingTimer},
                         Case{Ending::Segfaults, platform::ChildEnd::Crashed},
                         Case{Ending::WaitsToBeKilled, platform::ChildEnd::Killed},
                         Case{Ending::StaysAfterClosing, platform::ChildEnd::Lingered}}) {
        SCOPED_TRACE(static_cast<int>(c.ending));
        s_ending = c.ending;
        platform::ChildProcess child;
        ASSERT_TRUE(child.Start(&EndAsTold));
        const pid_t pid = child.pid;
        // Killed from outside: by someone else than the one who reaps it.
        if (c.ending == Ending::WaitsToBeKilled) ::kill(pid, SIGKILL);
        char byte;
        EXPECT_FALSE(
            platform::ReceiveAll(child.socket, &byte, 1, platform::ChildClock::now() + std::chrono::seconds(30)));
        // Patience enough for a child that is ending; the one that stays is killed after it.
        int code = 0;
        EXPECT_EQ(child.Reap(std::chrono::milliseconds(c.ending == Ending::StaysAfterClosing ? 200 : 30000), &code),
                  c.end);
        if (c.end == platform::ChildEnd::Exited) EXPECT_EQ(code, 3);
        EXPECT_EQ(child.pid, -1);
        EXPECT_EQ(child.socket, -1);
        EXPECT_TRUE(Gone(pid));
    }
    platform::ChildProcess none;
    EXPECT_EQ(none.Reap(std::chrono::milliseconds(10)), platform::ChildEnd::NoChild);
}

// Where the wanted address space passes a hard limit the user set, the child gets the hard limit.
TEST(ChildProcess, AMemoryLimitPastTheHardLimitBecomesTheHardLimit) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit memory{};
        ::getrlimit(RLIMIT_AS, &memory);
        std::ifstream statm("/proc/self/statm");
        unsigned long pages = 0;
        statm >> pages;
        const rlim_t now = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
        const rlim_t hard = now + (rlim_t{256} << 20);
        memory.rlim_cur = now + (rlim_t{64} << 20);
        memory.rlim_max = hard;
        if (::setrlimit(RLIMIT_AS, &memory) != 0) ::_exit(2);
        platform::LimitChildMemory(std::uint64_t{1} << 30);
        ::getrlimit(RLIMIT_AS, &memory);
        ::_exit(memory.rlim_cur == hard && memory.rlim_max == hard ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
