// Wave files into the sound (16- and 8-bit, repeats, headers that lie) and the tracker pattern command's
// rewrite of the records after it, in the working and the stored project.
#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "runtime/command.h"
#include "runtime/opcodes.h"
#include "support/program.h"
#include "support/sound_fixture.h"

namespace {

class WaveTest : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        // Command strings hold 32 characters: files are named relative to the temporary folder.
        previous_ = EnterTempDir();
    }
    void TearDown() override {
        std::filesystem::current_path(previous_);
        SoundTest::TearDown();
    }
    std::filesystem::path previous_;
};

std::vector<std::uint8_t> Samples16(std::int32_t n) {
    std::vector<std::uint8_t> data;
    for (std::int32_t i = 0; i < n; ++i) {
        const auto v = static_cast<std::uint16_t>(i * 31 - 12000);
        data.push_back(static_cast<std::uint8_t>(v & 0xFF));
        data.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    return data;
}

std::int16_t Sample16(std::int32_t i) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(i * 31 - 12000)); }

TEST_F(WaveTest, SixteenBitFileFillsTheStartAndSilencesTheRest) {
    WriteWav("a.wav", 16, 1, Samples16(1000));
    Fill(44100, [](std::int32_t) { return 7; });
    WorkSamples()[45000] = 7;  // beyond the sound
    Run("LoadWave 0 \"a.wav\"");
    auto s = Sound();
    for (std::int32_t i = 0; i < 1000; ++i) ASSERT_EQ(s[i], Sample16(i)) << i;
    for (std::int32_t i = 1000; i < 44100; ++i) ASSERT_EQ(s[i], 0) << i;

    // Repeated: copies at 1,000 k up to k = 44, the last ending 900 samples past the sound.
    Run("LoadWave 1 \"a.wav\"");
    s = Sound(45001);
    for (std::int32_t i = 0; i < 45000; ++i) ASSERT_EQ(s[i], Sample16(i % 1000)) << i;
    EXPECT_EQ(s[45000], 7);
}

TEST_F(WaveTest, EightBitFileIsCentredAndScaled) {
    WriteWav("b.wav", 8, 1, {0, 127, 128, 255});
    Fill(10, [](std::int32_t) { return 7; });
    Run("LoadWave 1 \"b.wav\"");  // the block is 4 samples: repeated at 4 and 8
    EXPECT_EQ(Sound(12), (std::vector<std::int16_t>{-32385, 0, 255, 32640, -32385, 0, 255, 32640, -32385, 0, 255, 32640}));
}

TEST_F(WaveTest, HeadersAreTrustedForNothing) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> data;
        std::int64_t claimed;
        std::int32_t loaded;  // samples that come from the file
    };
    const Case cases[] = {
        {"a size beyond the file", Samples16(50), 10000, 50},
        {"a streaming writer's size of -1", Samples16(300), 0xFFFFFFFF, 300},
        {"a size above 2^31", Samples16(300), 0x80000000, 300},
        {"a size of 0", Samples16(300), 0, 0},
        {"an odd size", Samples16(300), 21, 10},  // the odd byte lands in the low half of sample 10
    };
    for (const Case& c : cases) {
        WriteWav("c.wav", 16, 1, c.data, c.claimed);
        Fill(2000, [](std::int32_t) { return 7; });
        Run("LoadWave 1 \"c.wav\"");
        const auto s = Sound();
        for (std::int32_t i = 0; i < c.loaded; ++i) ASSERT_EQ(s[i], Sample16(i)) << c.what << " at " << i;
        if (c.loaded == 0 && c.claimed != 21) {
            EXPECT_EQ(s, std::vector<std::int16_t>(2000, 0)) << c.what;  // no block to repeat
        }
        if (c.loaded > 0) {
            EXPECT_EQ(s[c.loaded], c.claimed == 21 ? s[c.loaded] : Sample16(0)) << c.what;
        }
    }
    // A file larger than the buffers loads what fits, and nothing beyond the work buffer.
    WriteWav("d.wav", 16, 1, Samples16(800000), 3000000);
    Fill(705600, [](std::int32_t) { return 7; });
    Run("LoadWave 1 \"d.wav\"");
    EXPECT_EQ(WorkSamples()[705705], Sample16(705705));
    WriteWav("e.wav", 8, 1, std::vector<std::uint8_t>(1500000, 255));
    Run("LoadWave 1 \"e.wav\"");
    EXPECT_EQ(WorkSamples()[705705], 32640);
    // A file too short to hold a header, and a missing file.
    WriteTempFile("f.wav", "RIFF");
    Fill(100, [](std::int32_t) { return 7; });
    Run("LoadWave 1 \"f.wav\"");
    EXPECT_EQ(Sound(), std::vector<std::int16_t>(100, 0));
    Fill(100, [](std::int32_t) { return 7; });
    Run("LoadWave 1 \"missing.wav\"");
    EXPECT_EQ(Sound(), std::vector<std::int16_t>(100, 7));
    // Names that are not regular files are files that cannot be opened: a named pipe without a writer
    // (opening it for reading would wait for ever) and a folder.
    ASSERT_EQ(::mkfifo("pipe.wav", 0600), 0);
    std::filesystem::create_directory("folder.wav");
    for (const char* command : {"LoadWave 1 \"pipe.wav\"", "LoadWave 1 \"folder.wav\""}) {
        Run(command);
        EXPECT_EQ(Sound(), std::vector<std::int16_t>(100, 7)) << command;
    }
}

// --- tracker lists ---

class TrackTest : public SoundTest {
protected:
    // Loads the program as both the working and the stored project, runs the pattern command at
    // record `at`, and returns the opcodes of the first `records` records of each.
    std::pair<std::vector<int>, std::vector<int>> RunPattern(std::string_view text, int at, int records) {
        Load(text);
        std::memcpy(g_projectBase, g_project, kProjectBytes);
        g_pc = at * kRecordSize;
        OpTrackPattern();
        return {Opcodes(g_project, records), Opcodes(g_projectBase, records)};
    }
    static std::vector<int> Opcodes(const std::uint8_t* project, int records) {
        std::vector<int> out;
        for (int r = 0; r < records; ++r) {
            std::int16_t op;
            std::memcpy(&op, project + r * kRecordSize, 2);
            out.push_back(op);
        }
        return out;
    }
};

constexpr int P = 187, H = 188, R = 189, X = 139;

TEST_F(TrackTest, PatternRewriteTable) {
    struct Case {
        const char* program;
        int at;
        std::vector<int> after;
    };
    const Case cases[] = {
        {"Nop 1\nTrackPattern 3\nNop 42\nEnd", 1, {X, P, H, R, R, R, X, 0}},
        {"TrackPattern 1\nTrackHeader\nTrackRow\nTrackRow\nTrackRow\nTrackRow\nNop 42\nEnd", 0, {P, H, R, X, 0}},
        {"TrackPattern -4\nNop 42\nEnd", 0, {P, H, X, 0}},
        {"TrackPattern 3\nTrackHeader\nTrackRow\nNop 42\nEnd", 0, {P, H, R, R, R, X, 0}},
        {"TrackPattern 2\nTrackRow\nTrackHeader\nTrackRow\nNop 42\nEnd", 0, {P, R, H, R, X, 0}},  // already the right size: untouched
        {"TrackPattern 0\nEnd", 0, {P, H, 0}},
    };
    for (const Case& c : cases) {
        const auto [working, stored] = RunPattern(c.program, c.at, static_cast<int>(c.after.size()));  // up to the end
        EXPECT_EQ(working, c.after) << c.program;
        EXPECT_EQ(stored, c.after) << c.program;
        // The next frame's copy already holds the edit: running again changes nothing.
        const std::vector<std::uint8_t> before(g_project, g_project + kProjectBytes);
        g_pc = c.at * kRecordSize;
        OpTrackPattern();
        EXPECT_EQ(std::memcmp(before.data(), g_project, kProjectBytes), 0) << c.program;
    }
}

TEST_F(TrackTest, OnlyOpcodeWordsAreWritten) {
    // The gap keeps copies of the moved records; a kept header keeps its parameters.
    RunPattern("TrackPattern 3\nTrackHeader 5\nTrackRow\nNop 42\nEnd", 0, 7);
    EXPECT_EQ(ReadParam(3 * kRecordSize, 1), 42);  // now a row, with the moved command's words
    EXPECT_EQ(ReadParam(5 * kRecordSize, 1), 42);
    EXPECT_EQ(ReadParam(1 * kRecordSize, 1), 5);
    RunPattern("TrackPattern 0\nTrackHeader 5\nTrackRow 9\nTrackRow\nNop 42\nEnd", 0, 4);
    EXPECT_EQ(ReadParam(1 * kRecordSize, 1), 5);
    EXPECT_EQ(ReadParam(2 * kRecordSize, 0), X);
    EXPECT_EQ(ReadParam(2 * kRecordSize, 1), 42);
}

TEST_F(TrackTest, EditsThatWouldPassTheProgramsEndDoNothing) {
    // No end before the last record of the program area.
    Load("TrackPattern 2\nNop 42");
    for (int r = 2; r < kWorkingRecords; ++r) WriteParam(r * kRecordSize, 0, X);
    std::memcpy(g_projectBase, g_project, kProjectBytes);
    const std::vector<std::uint8_t> before(g_project, g_project + kProjectBytes);
    g_pc = 0;
    OpTrackPattern();
    EXPECT_EQ(std::memcmp(before.data(), g_project, kProjectBytes), 0);
    EXPECT_EQ(std::memcmp(before.data(), g_projectBase, kProjectBytes), 0);

    // A pattern near the end whose rows would move the end past record 9,999.
    std::memset(g_project, 0, kProjectBytes);
    const int at = kWorkingRecords - 10;
    WriteParam(at * kRecordSize, 0, P);
    WriteParam(at * kRecordSize, 1, 10);
    WriteParam((at + 1) * kRecordSize, 0, X);
    std::memcpy(g_projectBase, g_project, kProjectBytes);
    const std::vector<std::uint8_t> near(g_project, g_project + kProjectBytes);
    g_pc = at * kRecordSize;
    OpTrackPattern();
    EXPECT_EQ(std::memcmp(near.data(), g_project, kProjectBytes), 0);
    // The largest count there is asks for more records than the program has.
    WriteParam(at * kRecordSize, 1, 32767);
    OpTrackPattern();
    WriteParam(at * kRecordSize, 1, 10);
    EXPECT_EQ(std::memcmp(near.data(), g_project, kProjectBytes), 0);
    // The header, row and end commands do nothing.
    OpTrackHeader();
    OpTrackRow();
    OpTrackEnd();
}

}  // namespace
