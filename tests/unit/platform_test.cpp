// The platform shell's pure parts: keys that end the program, the random generator, desktop pixels,
// resources, message-box recording and the replaceable counter.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/crt_random.h"
#include "platform/desktop.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/window.h"

namespace {

using namespace platform;

// KeyEndsProgram gets the SDL key code and the modifier mask. The table shows that a key-down ends
// the program, even with lock states or Ctrl+Alt held. It does not end the program when the key is
// an Alt key, when the key is F10 with or without Shift, or when Alt is held without Ctrl.
TEST(PlatformKeys, EveryKeyDownEndsTheProgramExceptSystemKeys) {
    struct Case {
        SDL_Keycode key;
        Uint16 mod;
        bool ends;
    };
    const Case cases[] = {
        {SDLK_ESCAPE, KMOD_NONE, true},
        {SDLK_LEFT, KMOD_NONE, true},
        {SDLK_LSHIFT, KMOD_LSHIFT, true},
        {SDLK_SPACE, KMOD_NONE, true},
        {SDLK_a, KMOD_CAPS | KMOD_NUM, true},   // lock states are not Alt
        {SDLK_F4, KMOD_LCTRL, true},
        {SDLK_F9, KMOD_NONE, true},
        {SDLK_LCTRL, KMOD_LCTRL, true},
        {SDLK_x, KMOD_LCTRL | KMOD_LALT, true},  // Ctrl+Alt (AltGr) is an ordinary key-down
        {SDLK_LALT, KMOD_NONE, false},
        {SDLK_RALT, KMOD_RALT, false},
        {SDLK_F10, KMOD_NONE, false},
        {SDLK_F10, KMOD_LSHIFT, false},
        {SDLK_x, KMOD_LALT, false},
        {SDLK_RETURN, KMOD_RALT, false},
        {SDLK_ESCAPE, KMOD_LALT | KMOD_LSHIFT, false},
    };
    for (const Case& c : cases) {
        // The message names the key and prints the mask in hex, so a failing row can be found in
        // the table.
        EXPECT_EQ(KeyEndsProgram(c.key, c.mod), c.ends)
            << SDL_GetKeyName(c.key) << " mod 0x" << std::hex << c.mod;
    }
}

// The generator keeps its state between calls, so the first list only holds if nothing earlier in
// the process has drawn or seeded. Seeding with 1 gives the same first two draws as the unseeded
// start.
TEST(PlatformRandom, FollowsTheClassicSequenceFromSeedAndFromStart) {
    const int unseeded[] = {41, 18467, 6334, 26500, 19169};
    for (int expected : unseeded) {
        EXPECT_EQ(CrtRand(), expected);
    }
    // Seed 0 starts a different sequence from the unseeded one, so seeding with 0 is not the same
    // as never seeding.
    CrtSrand(0);
    const int seededZero[] = {38, 7719, 21238, 2437, 8855};
    for (int expected : seededZero) {
        EXPECT_EQ(CrtRand(), expected);
    }
    CrtSrand(1);
    EXPECT_EQ(CrtRand(), 41);
    EXPECT_EQ(CrtRand(), 18467);
}

// An extreme seed is used, and every one of 100,000 draws must lie in 0..32767. The largest draw
// must also pass 32000, so a generator confined to a narrower range fails too.
TEST(PlatformRandom, StaysInFifteenBitsOverManyDraws) {
    CrtSrand(0xFFFFFFFFu);
    int largest = 0;
    for (int i = 0; i < 100000; ++i) {
        const int value = CrtRand();
        ASSERT_GE(value, 0);
        ASSERT_LE(value, 32767);
        largest = std::max(largest, value);
    }
    EXPECT_GT(largest, 32000);
}

// Pixels are stored row by row, width entries per row, so (0, 1) is the fourth entry. Pixel swaps
// the low three bytes of the stored word: 0x112233 reads back as 0x332211. Any coordinate outside
// the capture, and any read of an empty capture, gives 0xFFFFFFFF.
TEST(PlatformDesktop, PixelReadsGdiByteOrderAndInvalidOutside) {
    DesktopCapture capture;
    capture.width = 3;
    capture.height = 2;
    capture.pixels = {0x112233, 0x445566, 0x778899,  // top row
                      0xAABBCC, 0xDDEEFF, 0x010203};
    EXPECT_EQ(capture.Pixel(0, 0), 0x332211u);
    EXPECT_EQ(capture.Pixel(2, 0), 0x998877u);
    EXPECT_EQ(capture.Pixel(0, 1), 0xCCBBAAu);
    EXPECT_EQ(capture.Pixel(2, 1), 0x030201u);
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {3, 0}, {0, 2}, {3, 2}, {-100000, 100000}}) {
        EXPECT_EQ(capture.Pixel(x, y), 0xFFFFFFFFu) << x << "," << y;
    }
    EXPECT_EQ(DesktopCapture{}.Pixel(0, 0), 0xFFFFFFFFu);
}

TEST(PlatformDesktop, NoDisplayGivesAnEmptyCapture) {
    // unsetenv changes this process's environment for every test that runs after it. With no
    // display, the capture comes back with zero size and no pixels.
    unsetenv("DISPLAY");
    const DesktopCapture capture = CaptureDesktop();
    EXPECT_EQ(capture.width, 0);
    EXPECT_EQ(capture.height, 0);
    EXPECT_TRUE(capture.pixels.empty());
    EXPECT_EQ(capture.Pixel(0, 0), 0xFFFFFFFFu);
}

// Without any display the start-up dialog is not attempted: the player says plainly what it needs, and
// the answer is a failure, not the user's cancel.
TEST(PlatformWindow, NoDisplayIsSaidPlainly) {
    // All three variables are removed so that no X11 session, Wayland session or forced SDL video
    // driver is left to find.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) unsetenv(name);
    testing::internal::CaptureStderr();
    EXPECT_EQ(platform::ShowStartupDialog(), platform::StartupChoice::Unavailable);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("player: no display: the player needs a graphical session"), std::string::npos) << said;
    // The captured text must give the plain reason and must not mention a dialog.
    EXPECT_EQ(said.find("dialog"), std::string::npos) << said;
}

// FindResource returns an empty view for an id never registered. RegisterResource keeps a view of
// the caller's bytes, since the found data pointer is the array itself, so the arrays are static
// to outlive the call. Registering an id again replaces its entry and leaves other ids alone.
TEST(PlatformResources, RegisterFindAndReplace) {
    static const std::uint8_t first[] = {1, 2, 3};
    static const std::uint8_t second[] = {9};
    EXPECT_TRUE(FindResource(kTextResource + 1000).empty());
    RegisterResource(kTextResource + 1000, first);
    RegisterResource(kFontResource + 1000, second);
    auto found = FindResource(kTextResource + 1000);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found.data(), first);
    RegisterResource(kTextResource + 1000, second);
    EXPECT_EQ(FindResource(kTextResource + 1000).data(), second);
    EXPECT_EQ(FindResource(kFontResource + 1000).size(), 1u);
}

// While recording, MessageBox shows nothing and stores each call in order. A null text or caption
// is stored as an empty string, and a missing icon argument records BoxIcon::None.
TEST(PlatformMessageBox, RecorderKeepsTextCaptionAndIconWithoutShowing) {
    RecordMessageBoxes();
    MessageBox("timer fail", nullptr);
    MessageBox("Direct3D9 init error", "TALVORIN", BoxIcon::Error);
    MessageBox(nullptr, "vb");
    const auto& boxes = RecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, "timer fail");
    EXPECT_EQ(boxes[0].caption, "");
    EXPECT_EQ(boxes[0].icon, BoxIcon::None);
    EXPECT_EQ(boxes[1].text, "Direct3D9 init error");
    EXPECT_EQ(boxes[1].caption, "TALVORIN");
    EXPECT_EQ(boxes[1].icon, BoxIcon::Error);
    EXPECT_EQ(boxes[2].text, "");
    EXPECT_EQ(boxes[2].caption, "vb");
    ClearRecordedMessageBoxes();
    EXPECT_TRUE(RecordedMessageBoxes().empty());
}

// FakeCounter reads g_fakeTicks on every call, so setting the value after installing the source
// still takes effect.
std::int64_t g_fakeTicks = 0;
std::int64_t FakeCounter() { return g_fakeTicks; }

// The default source counts 1,000,000,000 ticks a second. SetCounterSource(nullptr, 0) restores
// it, and the restored counter must not read below the value taken before the swap.
TEST(PlatformClock, SourceCanBeReplacedAndRestored) {
    EXPECT_EQ(CounterFrequency(), 1'000'000'000);
    const std::int64_t before = CounterNow();
    SetCounterSource(FakeCounter, 1000);
    g_fakeTicks = 123456;
    EXPECT_EQ(CounterFrequency(), 1000);
    EXPECT_EQ(CounterNow(), 123456);
    SetCounterSource(nullptr, 0);
    EXPECT_EQ(CounterFrequency(), 1'000'000'000);
    EXPECT_GE(CounterNow(), before);
}

TEST(PlatformText, Latin1BecomesUtf8) {
    EXPECT_EQ(Latin1ToUtf8("the demo"), "the demo");
    // Bytes 0x80..0xFF become two bytes each, for example 0xE9 becomes 0xC3 0xA9 and 0x80 becomes
    // 0xC2 0x80. ASCII passes through unchanged.
    EXPECT_EQ(Latin1ToUtf8("caf\xE9 \xFF\x80"), "caf\xC3\xA9 \xC3\xBF\xC2\x80");
    EXPECT_EQ(Latin1ToUtf8(""), "");
}

}  // namespace
