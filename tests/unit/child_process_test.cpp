// Helper processes: a child keeps no descriptor of this process but its own socket, no process forked
// from this one (a library's included) keeps this side of a child's socket, and a child never outlives
// the process that made it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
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

}  // namespace
