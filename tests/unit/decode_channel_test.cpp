// The channel to the decoding process: every reply names its request; a process that says anything else
// is ended and fails only the request it was answering, and one that ended between two requests is
// charged to no file. A refusal for time lasts a pause, then the file is read again; a quit ends a wait
// for the process at once. The misbehaving processes here are fakes that speak the channel's messages.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/assets/decode_messages.h"
#include "platform/assets/decode_process.h"
#include "platform/assets/image_file.h"
#include "platform/child_process.h"
#include "platform/quit.h"
#include "support/program.h"
#include "support/stb.h"

namespace {

using platform::DecodeFailure;
using platform::DecodeMessage;
using platform::DecodeRequest;

// What the fake decoding process does with each request.
enum class Fake {
    WrongNumber,        // answers under the next request's number
    OneMessageTooMany,  // answers every request twice
    CrashAfterAnswer,   // answers, then ends
    ThreeGrants,        // more grants than a request may have
    GrantPastTheCap,    // more processor time than any file is given
    KilledFromOutside,  // takes the request and is killed (SIGKILL) as the out-of-memory killer would
    ShortAnswer,        // ends half-way through the answer's bytes
    LoopsForItsTime,    // runs past a short processor time of its own
    Sleeps,             // takes the request and never answers
};
Fake s_fake = Fake::WrongNumber;  // read by the fake, which is forked after it is set

// The fake's one answer: a picture of one pixel.
const std::uint8_t kFakePixel[4] = {11, 22, 33, 44};

void Send(int fd, std::uint32_t tag, std::uint32_t request, std::uint64_t size) {
    DecodeMessage message;
    message.tag = tag;
    message.request = request;
    message.size = size;
    if (tag == platform::kDecodeResult) message.status = message.width = message.height = 1;
    platform::SendAll(fd, &message, sizeof message);
}

void Answer(int fd, std::uint32_t request) {
    Send(fd, platform::kDecodeGrant, request, 500);
    Send(fd, platform::kDecodeResult, request, sizeof kFakePixel);
    platform::SendAll(fd, kFakePixel, sizeof kFakePixel);
}

[[noreturn]] void FakeServe(int fd) {
    for (;;) {
        DecodeRequest request;
        if (!platform::ReceiveAll(fd, &request, sizeof request, platform::ChildClock::time_point::max())) ::_exit(0);
        std::string path(request.pathBytes, '\0');
        if (!platform::ReceiveAll(fd, path.data(), path.size(), platform::ChildClock::time_point::max())) ::_exit(0);
        const std::uint32_t n = request.number;
        switch (s_fake) {
            case Fake::WrongNumber:
                Answer(fd, n + 1);
                break;
            case Fake::OneMessageTooMany:
                Answer(fd, n);
                Send(fd, platform::kDecodeResult, n, 0);
                break;
            case Fake::CrashAfterAnswer:
                Answer(fd, n);
                ::_exit(1);
            case Fake::ThreeGrants:
                for (int i = 0; i < 3; ++i) Send(fd, platform::kDecodeGrant, n, 500);
                Answer(fd, n);
                break;
            case Fake::GrantPastTheCap:
                Send(fd, platform::kDecodeGrant, n, platform::kDecodeMaxCpuMs + 1);
                Answer(fd, n);
                break;
            case Fake::KilledFromOutside:
                Send(fd, platform::kDecodeGrant, n, 500);
                ::raise(SIGKILL);
                break;
            case Fake::ShortAnswer:
                Send(fd, platform::kDecodeGrant, n, 500);
                Send(fd, platform::kDecodeResult, n, sizeof kFakePixel);
                platform::SendAll(fd, kFakePixel, 2);
                ::_exit(1);
            case Fake::LoopsForItsTime: {
                Send(fd, platform::kDecodeGrant, n, 20);
                ::signal(SIGPROF, SIG_DFL);
                itimerval timer{};
                timer.it_value.tv_usec = 20000;
                ::setitimer(ITIMER_PROF, &timer, nullptr);
                for (volatile std::uint64_t spin = 0;; spin = spin + 1) {
                }
            }
            case Fake::Sleeps:
                Send(fd, platform::kDecodeGrant, n, 60000);
                for (;;) ::pause();
        }
    }
}

void UseFake(Fake fake, std::chrono::milliseconds firstTimePause = std::chrono::milliseconds(30000)) {
    s_fake = fake;
    platform::DecodeTestHooks hooks;
    hooks.serve = &FakeServe;
    hooks.firstTimePause = firstTimePause;
    platform::SetDecodeTestHooks(hooks);
}

void UseDecoders() { platform::SetDecodeTestHooks({}); }

// A real picture of 2 x 1 pixels of the given red, for the real decoding process.
std::string PictureFile(const std::string& name, std::uint8_t red) {
    const std::uint8_t rgb[6] = {red, 1, 2, red, 3, 4};
    const std::string path = (TempDir() / name).string();
    EXPECT_NE(stbi_write_png(path.c_str(), 2, 1, 3, rgb, 6), 0);
    return path;
}

const platform::FailedFile* Failure(const std::string& path) {
    static std::vector<platform::FailedFile> failures;
    failures = platform::DecodeFailures();
    for (const platform::FailedFile& f : failures)
        if (f.path == path) return &f;
    return nullptr;
}

// The next file, decoded by a real process, comes back whole and its own.
void ExpectRealPictureLoads(const std::string& name, std::uint8_t red) {
    const std::string path = PictureFile(name, red);
    platform::Picture picture;
    ASSERT_TRUE(platform::LoadPicture(path.c_str(), &picture));
    ASSERT_EQ(picture.rgba.size(), 8u);
    EXPECT_EQ(picture.rgba[0], red);
    EXPECT_EQ(picture.rgba[5], 3);
    EXPECT_EQ(Failure(path), nullptr);
}

TEST(DecodeChannel, AProcessThatBreaksTheChannelFailsOnlyTheRequestItWasAnswering) {
    struct Case {
        Fake fake;
        bool loads;   // the file the fake answered
        bool listed;  // ... is listed as failed, with `why`
        DecodeFailure why;
        int processes;  // fakes made for it
    };
    const Case cases[] = {
        {Fake::WrongNumber, false, true, DecodeFailure::Crash, 1},
        // The message too many is read with the next request: it ends the fake, and the next file
        // loads in a fresh process.
        {Fake::OneMessageTooMany, true, false, DecodeFailure::Crash, 1},
        // Its end after a whole answer is the next request's to see, and charged to no file.
        {Fake::CrashAfterAnswer, true, false, DecodeFailure::Crash, 1},
        {Fake::ThreeGrants, false, true, DecodeFailure::Crash, 1},
        {Fake::GrantPastTheCap, false, true, DecodeFailure::Crash, 1},
        {Fake::ShortAnswer, false, true, DecodeFailure::Crash, 1},
        // Not the file's fault for sure: tried once more in a fresh process, then reported as such.
        {Fake::KilledFromOutside, false, true, DecodeFailure::Killed, 2},
    };
    int red = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.fake));
        const std::string path = PictureFile("fake" + std::to_string(&c - cases) + ".png", 7);
        platform::StopDecodeProcess();
        UseFake(c.fake);
        const std::uint64_t before = platform::DecodeProcessesStarted();
        platform::Picture picture;
        EXPECT_EQ(platform::LoadPicture(path.c_str(), &picture), c.loads);
        if (c.loads) {
            ASSERT_EQ(picture.rgba.size(), 4u);
            EXPECT_EQ(picture.rgba[0], kFakePixel[0]);
        }
        EXPECT_EQ(platform::DecodeProcessesStarted() - before, static_cast<std::uint64_t>(c.processes));
        const platform::FailedFile* failure = Failure(path);
        ASSERT_EQ(failure != nullptr, c.listed);
        if (failure != nullptr) EXPECT_EQ(failure->why, c.why) << platform::DecodeFailureText(failure->why);

        // The fake may still be the process: the next file meets it first, and is not charged for it.
        UseDecoders();
        ExpectRealPictureLoads("real" + std::to_string(&c - cases) + ".png", static_cast<std::uint8_t>(red++));
    }
}

// A file that ran out of its processor time fails at once while it is refused, without a process, and
// is read again once the pause has passed: it loads then if the machine lets it.
TEST(DecodeChannel, ARefusalForTimeEndsAfterAPause) {
    const std::string path = PictureFile("slow.png", 90);
    platform::StopDecodeProcess();
    UseFake(Fake::LoopsForItsTime, std::chrono::milliseconds(1000));
    platform::Picture picture;
    EXPECT_FALSE(platform::LoadPicture(path.c_str(), &picture));
    ASSERT_NE(Failure(path), nullptr);
    EXPECT_EQ(Failure(path)->why, DecodeFailure::ProcessorTime);

    UseDecoders();
    const std::uint64_t refused = platform::DecodeProcessesStarted();
    EXPECT_FALSE(platform::LoadPicture(path.c_str(), &picture));
    EXPECT_EQ(platform::DecodeProcessesStarted(), refused) << "a refused file was decoded again at once";

    // Read every frame, as a scene's command would: it is decoded again once, after the pause.
    bool loaded = false;
    for (int frame = 0; frame < 3000 && !loaded; ++frame) {
        loaded = platform::LoadPicture(path.c_str(), &picture);
        if (!loaded) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(loaded);
    EXPECT_EQ(picture.rgba[0], 90);
    EXPECT_EQ(platform::DecodeProcessesStarted(), refused + 1);
    EXPECT_EQ(Failure(path), nullptr) << "a file that loaded is still listed as failed";
}

// A quit that arrives as a window event while the player waits for a file ends the wait and the
// process at once; the file is not listed as failed. Run in a child of its own: a quit lasts.
int s_checks = 0;
void QuitOnThirdCheck() {
    if (++s_checks == 3) platform::RequestQuit();
}

TEST(DecodeChannelDeathTest, AQuitEndsAWaitForTheDecodingProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = PictureFile("waits.png", 5);
    EXPECT_EXIT(
        {
            platform::StopDecodeProcess();
            UseFake(Fake::Sleeps);
            platform::SetQuitCheck(&QuitOnThirdCheck);
            platform::Picture picture;
            const bool loaded = platform::LoadPicture(path.c_str(), &picture);
            const bool quiet = platform::QuitRequested() && !loaded && Failure(path) == nullptr;
            // Later files are not even tried: the player is ending.
            const std::uint64_t made = platform::DecodeProcessesStarted();
            UseDecoders();
            const bool refused = !platform::LoadPicture(PictureFile("after.png", 6).c_str(), &picture) &&
                                 platform::DecodeProcessesStarted() == made;
            std::fprintf(stderr, "quiet %d refused %d\n", quiet, refused);
            ::_exit(quiet && refused ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "quiet 1 refused 1");
}

}  // namespace
