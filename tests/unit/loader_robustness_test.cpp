// The readers of files a user can change (OBJ models, wave files, XM modules), given fixed-seed batches
// of mutated copies of a small valid file: each copy loads or fails as the reader's own failure, the
// test process survives every one (the sanitizer build adds its memory and undefined-behaviour
// checks), and the peak memory stays bounded. Also the OBJ reader's read errors and extreme indices.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/assets/model_file.h"
#include "sound/sound_state.h"
#include "sound/xm_format.h"
#include "support/mutation.h"
#include "support/program.h"
#include "support/sound_fixture.h"
#include "support/xm_builder.h"

namespace {

namespace fs = std::filesystem;


// Runs in the temporary folder (command strings hold 32 characters, so files are named relative to
// it), with the sound buffers of the wave command.
class LoaderRobustness : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        fixtures_ = EnterTempDir();
    }
    void TearDown() override {
        fs::current_path(fixtures_);
        SoundTest::TearDown();
    }
    fs::path fixtures_;
};

// --- OBJ ---

// A loaded model is a whole triangle list of finite values whose position numbers name read lines.
void ExpectSoundModel(const platform::ObjModel& model, std::size_t positionLines, const std::string& what) {
    ASSERT_EQ(model.corners.size() % 3, 0u) << what;
    ASSERT_EQ(model.positionNumbers.size(), model.corners.size()) << what;
    for (std::size_t i = 0; i < model.corners.size(); ++i) {
        const platform::ModelCorner& c = model.corners[i];
        ASSERT_GE(model.positionNumbers[i], 1) << what;
        ASSERT_LE(static_cast<std::size_t>(model.positionNumbers[i]), positionLines) << what;
        for (float x : {c.position[0], c.position[1], c.position[2], c.normal[0], c.normal[1], c.normal[2],
                        c.uv[0], c.uv[1]}) {
            ASSERT_TRUE(std::isfinite(x)) << what;
        }
    }
}

// Each face's corners as numbers, resolved against the lines read before it; a face that names a line
// that does not exist is dropped, whatever the size of the number.
TEST(ObjReader, FaceNumbersResolveWithoutOverflow) {
    const std::string three = "v 1000 0 0\nv 2000 0 0\nv 3000 0 0\nvt 0.5 0.5\nvn 0 0 1\n";
    struct Case {
        const char* face;
        std::vector<std::int32_t> positions;  // the position numbers of the loaded corners
    };
    const Case cases[] = {
        {"f 1 2 3", {1, 2, 3}},
        {"f -1 -2 -3", {3, 2, 1}},
        {"f -3 1 -1", {1, 1, 3}},
        {"f 1/1/1 2/-1/-1 3//1", {1, 2, 3}},
        {"f 0 1 2", {}},
        {"f 4 1 2", {}},
        {"f -4 1 2", {}},
        {"f -9223372036854775808 1 2", {}},
        {"f 9223372036854775807 1 2", {}},
        {"f 1 2 -9223372036854775807", {}},
        {"f 1/-9223372036854775808 2 3", {}},
        {"f 1//-9223372036854775808 2 3", {}},
        {"f 1/9223372036854775807/1 2 3", {}},
        {"f 4294967295 1 2", {}},
        {"f -4294967296 1 2", {}},
        {"f 18446744073709551616 1 2", {}},
        {"f -99999999999999999999 1 2", {}},
    };
    for (const Case& c : cases) {
        platform::ObjModel model;
        ASSERT_EQ(platform::ParseObjText(three + c.face + "\nf 1 2 3\n", {}, &model), platform::ObjStatus::Loaded)
            << c.face;
        std::vector<std::int32_t> expected = c.positions;
        for (std::int32_t p : {1, 2, 3}) expected.push_back(p);  // the good face after it still loads
        EXPECT_EQ(model.positionNumbers, expected) << c.face;
        ExpectSoundModel(model, 3, c.face);
    }
}

// A read that fails part-way is a file that cannot be read: the load fails and the model is left as it
// was. Reading this process's own memory from address 0 fails with an I/O error on every Linux.
TEST(ObjReader, AReadErrorFailsTheLoad) {
    const char* failing = "/proc/self/mem";
    ASSERT_TRUE(fs::is_regular_file(failing));
    std::FILE* probe = std::fopen(failing, "rb");
    ASSERT_NE(probe, nullptr);
    char byte = 0;
    EXPECT_EQ(std::fread(&byte, 1, 1, probe), 0u);
    EXPECT_NE(std::ferror(probe), 0) << "the fixture no longer fails to read";
    std::fclose(probe);

    platform::ObjModel model;
    model.corners.resize(1);
    model.positionNumbers = {7};
    EXPECT_EQ(platform::ReadObjFile(failing, {}, &model), platform::ObjStatus::CannotOpen);
    EXPECT_EQ(model.positionNumbers, std::vector<std::int32_t>{7});

    // Folders and missing files are refused the same way; an empty file is an empty model.
    EXPECT_EQ(platform::ReadObjFile(TempDir().c_str(), {}, &model), platform::ObjStatus::CannotOpen);
    EXPECT_EQ(platform::ReadObjFile((TempDir() / "none.obj").c_str(), {}, &model), platform::ObjStatus::CannotOpen);
    EXPECT_EQ(platform::ReadObjFile(WriteTempFile("empty.obj", "").c_str(), {}, &model), platform::ObjStatus::Loaded);
    EXPECT_TRUE(model.corners.empty());
}

TEST_F(LoaderRobustness, MutatedObjFilesLoadOrFailCleanly) {
    const std::string original = ReadFile(fixtures_ / "models" / "two_quads.obj");
    ASSERT_FALSE(original.empty());
    // Small limits, so that inflated and repeated lines reach them too.
    platform::ObjLimits limits;
    limits.positions = limits.texturePairs = limits.normals = 64;
    limits.corners = 96;
    const auto batch = mutation::MutatedBatch(original, 0x0B1, mutation::BatchSize(400), {}, true);
    int loaded = 0;
    for (std::size_t n = 0; n < batch.size(); ++n) {
        const mutation::Case& c = batch[n];
        const std::string what = "case " + std::to_string(n) + ": " + c.what;
        const fs::path path = WriteTempFile("m.obj", c.bytes);
        platform::ObjModel model;
        model.positionNumbers = {-5};
        const platform::ObjStatus status = platform::ReadObjFile(path.c_str(), limits, &model);
        if (status == platform::ObjStatus::Loaded) {
            ++loaded;
            ExpectSoundModel(model, limits.positions, what);
        } else {
            ASSERT_EQ(status, platform::ObjStatus::TooLarge) << what;
            ASSERT_EQ(model.positionNumbers, std::vector<std::int32_t>{-5}) << what;
        }
    }
    EXPECT_GT(loaded, 0);
    mutation::ExpectBoundedPeak();
}

// --- wave files ---

TEST_F(LoaderRobustness, MutatedWaveFilesStayInsideTheSound) {
    std::vector<std::uint8_t> data;
    for (int i = 0; i < 600; ++i) data.push_back(static_cast<std::uint8_t>(i * 37));
    const std::string original = ReadFile(WriteWav("original.wav", 16, 1, data));
    ASSERT_EQ(original.size(), 44u + data.size());
    // The RIFF and data chunk sizes, the channel count, rates, block alignment and bits per sample.
    const std::vector<mutation::Field> fields = {{4, 4}, {22, 2}, {24, 4}, {28, 4}, {32, 2}, {34, 2}, {40, 4}};
    const std::int32_t length = 2000;
    const auto batch = mutation::MutatedBatch(original, 0x3A7E, mutation::BatchSize(300), fields);
    for (std::size_t n = 0; n < batch.size(); ++n) {
        const mutation::Case& c = batch[n];
        WriteTempFile("m.wav", c.bytes);
        Fill(length, [](std::int32_t) { return 0; });
        Run(n % 2 == 0 ? "LoadWave 0 \"m.wav\"" : "LoadWave 1 \"m.wav\"");
        ASSERT_EQ(g_soundLength, length) << "case " << n << ": " << c.what;
    }
    mutation::ExpectBoundedPeak();
}

// --- XM modules ---

using xmtest::SongPtr;

// Two channels, two patterns (packed and full), an instrument with an envelope, a looped 8-bit and a
// ping-pong 16-bit sample, and an instrument without samples.
xmtest::Module SmallModule() {
    xmtest::Module m;
    m.channels = 2;
    m.orders = {0, 1, 0};
    m.restart = 1;
    m.AddPattern(4, xmtest::Form::Packed);
    m.AddPattern(2, xmtest::Form::Full);
    m.At(0, 0, 0) = xmtest::Cell{49, 1, 0x40, 0x0A, 0x12};
    m.At(0, 1, 1) = xmtest::Cell{61, 1, 0, 0x04, 0x44};
    m.At(0, 3, 0) = xmtest::Cell{97, 0, 0, 0x0E, 0x61};
    m.At(1, 0, 0) = xmtest::Cell{37, 2, 0x30, 0x01, 0x20};
    m.At(1, 1, 1) = xmtest::Cell{1, 1, 0, 0x0B, 0x01};
    xmtest::Instrument instrument;
    for (std::size_t n = 0; n < 96; ++n) instrument.map[n] = n < 48 ? 0 : 1;
    instrument.volume.points = {{0, 64}, {10, 32}, {20, 0}};
    instrument.volume.type = kXmEnvelopeOn | kXmEnvelopeSustain | kXmEnvelopeLoop;
    instrument.volume.sustain = 1;
    instrument.volume.loopEnd = 2;
    instrument.fadeout = 0x200;
    xmtest::Sample eight;
    for (int k = 0; k < 64; ++k) eight.wave.push_back(static_cast<std::int16_t>((k * 13) % 256 - 128));
    eight.loopBits = 1;
    eight.loopStart = 8;
    eight.loopLength = 40;
    instrument.samples.push_back(eight);
    xmtest::Sample sixteen;
    sixteen.sixteenBit = true;
    for (int k = 0; k < 48; ++k) sixteen.wave.push_back(static_cast<std::int16_t>(k * 900 - 20000));
    sixteen.loopBits = 2;
    sixteen.loopStart = 4;
    sixteen.loopLength = 30;
    instrument.samples.push_back(sixteen);
    m.instruments.push_back(instrument);
    m.instruments.push_back(xmtest::Instrument{});
    return m;
}

// A loaded song is consistent: every pattern the orders name exists with its cells, every instrument has
// at most 16 samples, and every sample's loop lies inside its data.
void ExpectSoundSong(const XmSong& song, const std::string& what) {
    ASSERT_GE(song.channelCount, 0) << what;
    ASSERT_LE(song.channelCount, kXmMaxChannels) << what;
    ASSERT_GE(song.patternCount, song.usedPatternCount) << what;
    for (std::int32_t i = 0; i < song.songLength; ++i) ASSERT_LT(song.order[i], song.patternCount) << what;
    for (std::int32_t p = 0; p < song.patternCount; ++p) {
        const XmPattern& pattern = song.patterns[p];
        if (pattern.rowCount > 0 && song.channelCount > 0) {
            ASSERT_NE(pattern.cells, nullptr) << what;
        }
    }
    for (std::int32_t i = 0; i < song.instrumentCount; ++i) {
        const XmInstrument& instrument = song.instruments[i];
        ASSERT_LE(instrument.sampleCount, kXmSampleSlots) << what;
        for (std::int32_t s = 0; s < instrument.sampleCount; ++s) {
            const XmSample* sample = instrument.samples[s];
            ASSERT_NE(sample, nullptr) << what;
            if (sample->length == 0) continue;
            ASSERT_NE(sample->data, nullptr) << what;
            ASSERT_LE(std::uint64_t{sample->loopStart} + sample->loopLength, sample->length) << what;
        }
    }
}

TEST_F(LoaderRobustness, MutatedXmModulesLoadOrFailCleanly) {
    xmtest::Layout layout;
    const std::vector<std::uint8_t> built = xmtest::Build(SmallModule(), &layout);
    const std::string original(built.begin(), built.end());
    // The header's counts and sizes, each pattern's row count and packed size, each instrument's size
    // and sample count, and each sample's length and loop.
    std::vector<mutation::Field> fields = {{xmtest::kHeaderSizeAt, 4},     {xmtest::kSongLengthAt, 2},
                                           {xmtest::kRestartAt, 2},        {xmtest::kChannelsAt, 2},
                                           {xmtest::kPatternCountAt, 2},   {xmtest::kInstrumentCountAt, 2},
                                           {xmtest::kOrdersAt, 1},         {xmtest::kOrdersAt + 1, 1}};
    for (std::size_t at : layout.patterns) {
        fields.push_back({at, 4});
        fields.push_back({at + 5, 2});
        fields.push_back({at + 7, 2});
    }
    for (std::size_t i = 0; i < layout.instruments.size(); ++i) {
        const std::size_t at = layout.instruments[i];
        fields.push_back({at + xmtest::kInstrumentSizeAt, 4});
        fields.push_back({at + xmtest::kSampleCountAt, 2});
        fields.push_back({at + xmtest::kVolumeCountAt, 1});
        fields.push_back({at + xmtest::kVolumeSustainAt, 1});
        fields.push_back({at + xmtest::kVolumeLoopEndAt, 1});
        for (std::size_t header : layout.sampleHeaders[i]) {
            fields.push_back({header + xmtest::kSampleLengthAt, 4});
            fields.push_back({header + xmtest::kLoopStartAt, 4});
            fields.push_back({header + xmtest::kLoopLengthAt, 4});
            fields.push_back({header + xmtest::kSampleTypeAt, 1});
        }
    }
    {
        const SongPtr song(xmtest::LoadModule(built));
        ASSERT_NE(song, nullptr);
    }

    const auto batch = mutation::MutatedBatch(original, 0x5EED, mutation::BatchSize(400), fields);
    int loaded = 0;
    for (std::size_t n = 0; n < batch.size(); ++n) {
        const mutation::Case& c = batch[n];
        const std::string what = "case " + std::to_string(n) + ": " + c.what;
        const std::vector<std::uint8_t> bytes(c.bytes.begin(), c.bytes.end());
        const SongPtr song(xmtest::LoadModule(bytes));
        const bool signature = bytes.size() >= 17 && std::string(c.bytes, 0, 17) == "Extended Module: ";
        if (!signature) {
            ASSERT_EQ(song, nullptr) << what;
            continue;
        }
        if (song == nullptr) continue;
        ++loaded;
        ExpectSoundSong(*song, what);
        // The sequencer plays the song a while: rows, effects, envelopes and voices on the loaded data.
        xmtest::XmStartPlayback(song.get());
        for (int tick = 0; tick < 96; ++tick) XmTick(song.get());
    }
    EXPECT_GT(loaded, 0);
    mutation::ExpectBoundedPeak();
}

}  // namespace
