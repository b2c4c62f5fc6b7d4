// The XM loader: header, order table and patterns (packed, full and empty cells), instruments with
// envelopes, 8- and 16-bit samples with their loops, the sample bank as the data source, the refusals,
// every truncation and a table of malformed fields, the memory streams and the load command.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "runtime/command.h"
#include "runtime/opcodes.h"
#include "sound/sound_state.h"
#include "sound/xm_format.h"
#include "support/engine_fixture.h"
#include "support/xm_builder.h"

namespace {

using xmtest::Cell;
using xmtest::Form;
using xmtest::Module;
using xmtest::SongPtr;

// Wraps the loader's raw song in SongPtr for the test's scope. With no callback passed, the loaded
// song's sampleDataCallback stays nullptr, which ValidModuleHeaderAndOrders checks.
SongPtr Load(const std::vector<std::uint8_t>& bytes, XmSampleDataCallback callback = nullptr) {
    return SongPtr(xmtest::LoadModule(bytes, callback));
}

// Two channels, orders 0 1 0 with restart 1; pattern 0 (4 rows, packed), pattern 1 (2 rows, full form);
// instrument 1 with a volume envelope, an 8-bit forward-looped sample and a 16-bit sample with both
// loop bits; instrument 2 without samples.
Module ValidModule() {
    Module m;
    m.channels = 2;
    m.orders = {0, 1, 0};
    m.restart = 1;
    m.speed = 5;
    m.tempo = 140;
    m.AddPattern(4, Form::Packed);
    m.AddPattern(2, Form::Full);
    // At(pattern, row, channel) addresses a cell. Only the first two fields are set here, so the
    // packed form writes just those two bytes after its flag byte.
    m.At(0, 0, 0) = Cell{49, 2, 0, 0, 0};
    // These values are chosen to be rewritten on load: note 97 becomes the key-off 255 and
    // instrument 200 becomes 0, as the PackedAndFullCells table expects.
    m.At(0, 1, 1) = Cell{97, 200, 0x40, 0x0C, 0x12};
    // Note 150 is out of range and loads as no note (0), while the other fields are kept.
    m.At(0, 2, 0) = Cell{150, 1, 0x65, 4, 0x44};
    // Only the fourth field is set, so the packed flag byte names a single field.
    m.At(0, 3, 1) = Cell{0, 0, 0, 0x14, 0};
    m.At(1, 0, 0) = Cell{61, 1, 0x30, 1, 0x20};
    m.At(1, 1, 1) = Cell{1, 1, 0, 0, 0};

    xmtest::Instrument instrument;
    // Notes 0 to 47 use sample 0 and notes 48 to 95 use sample 1. The test checks the boundary at
    // entries 47 and 48.
    for (std::size_t n = 0; n < 96; ++n) instrument.map[n] = n < 48 ? 0 : 1;
    // Three points at ticks 0, 10 and 20. The sustain index 1 set below names the middle point,
    // (10, 32).
    instrument.volume.points = {{0, 64}, {10, 32}, {20, 0}};
    instrument.volume.type = kXmEnvelopeOn | kXmEnvelopeSustain;
    instrument.volume.sustain = 1;
    // The loader stores the fadeout doubled, so this reads back as 0x246.
    instrument.fadeout = 0x123;
    xmtest::Sample eight;
    // The test expects these values back scaled by 256, so 8-bit data is widened to 16 bits after
    // the delta coding is undone.
    eight.wave = {0, 10, -20, 127, -128, 5, 6, 7};
    eight.loopBits = 1;
    // The loop covers samples 2 to 5 and ends at index 6. The forward-loop guard therefore
    // replaces sample 6 with a copy of sample 2.
    eight.loopStart = 2;
    eight.loopLength = 4;
    eight.volume = 48;
    eight.finetune = -16;
    eight.panning = 100;
    eight.relativeNote = 3;
    instrument.samples.push_back(eight);
    xmtest::Sample sixteen;
    sixteen.sixteenBit = true;
    // The values run from -25000 to 24900 in steps of 100, so they fit in int16 and any sample
    // index can be checked with the same formula.
    for (int k = 0; k < 500; ++k) sixteen.wave.push_back(static_cast<std::int16_t>(k * 100 - 25000));
    // Both loop bits are set, and the loader treats that as ping-pong.
    sixteen.loopBits = 3;
    sixteen.loopStart = 100;
    sixteen.loopLength = 300;
    instrument.samples.push_back(sixteen);
    m.instruments.push_back(instrument);
    // The second instrument has no samples, so all of its slots must point at the shared empty
    // sample.
    m.instruments.push_back(xmtest::Instrument{});
    return m;
}

const std::uint8_t* CellAt(const XmSong& song, int pattern, int row, int channel) {
    // Cells are stored row by row, each row holding channelCount cells of kXmCellBytes. With 2
    // channels, row 1 channel 1 is cell 1 * 2 + 1 = 3.
    return song.patterns[pattern].cells + (row * song.channelCount + channel) * kXmCellBytes;
}

TEST(XmLoader, ValidModuleHeaderAndOrders) {
    const auto bytes = xmtest::Build(ValidModule());
    const SongPtr song = Load(bytes);
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->songLength, 3);
    EXPECT_EQ(song->restartPosition, 1);
    EXPECT_EQ(song->channelCount, 2);
    EXPECT_EQ(song->usedPatternCount, 2);
    EXPECT_EQ(song->patternCount, 2);
    EXPECT_EQ(song->instrumentCount, 2);
    EXPECT_EQ(song->flags, 1);
    EXPECT_EQ(song->defaultSpeed, 5);
    EXPECT_EQ(song->defaultTempo, 140);
    EXPECT_EQ(song->order[0], 0);
    EXPECT_EQ(song->order[1], 1);
    EXPECT_EQ(song->order[2], 0);
    EXPECT_EQ(song->globalVolume, 64);
    // A loaded song ticks through XmTick and starts at global volume 64.
    EXPECT_EQ(song->tickCallback, &XmTick);
    EXPECT_EQ(song->sampleDataCallback, nullptr);
    EXPECT_EQ(song->patterns[0].rowCount, 4);
    EXPECT_EQ(song->patterns[1].rowCount, 2);
}

TEST(XmLoader, PackedAndFullCells) {
    const auto bytes = xmtest::Build(ValidModule());
    const SongPtr song = Load(bytes);
    ASSERT_NE(song, nullptr);
    struct Case {
        int pattern, row, channel;
        std::uint8_t expect[5];
    };
    const Case cases[] = {
        {0, 0, 0, {49, 2, 0, 0, 0}},             // flag byte 0x83, then 0x31 and 0x02
        {0, 1, 1, {255, 0, 0x40, 0x0C, 0x12}},   // note 97 is the key-off; instrument 200 is none
        {0, 2, 0, {0, 1, 0x65, 4, 0x44}},        // note 150 is no note
        {0, 3, 1, {0, 0, 0, 0x14, 0}},
        {0, 3, 0, {0, 0, 0, 0, 0}},              // flag byte 0x80 alone
        {1, 0, 0, {61, 1, 0x30, 1, 0x20}},       // full form: note and four bytes
        {1, 1, 1, {1, 1, 0, 0, 0}},
        {1, 0, 1, {0, 0, 0, 0, 0}},              // full form with note 0
    };
    // Each loaded cell is five bytes, compared one by one so a failure names the field.
    for (const Case& c : cases) {
        const std::uint8_t* cell = CellAt(*song, c.pattern, c.row, c.channel);
        for (int f = 0; f < 5; ++f) {
            EXPECT_EQ(cell[f], c.expect[f]) << "pattern " << c.pattern << " row " << c.row << " channel " << c.channel
                                            << " field " << f;
        }
    }
}

TEST(XmLoader, InstrumentsAndEnvelopes) {
    const auto bytes = xmtest::Build(ValidModule());
    const SongPtr song = Load(bytes);
    ASSERT_NE(song, nullptr);
    const XmInstrument& first = song->instruments[0];
    EXPECT_EQ(first.sampleCount, 2);
    EXPECT_EQ(first.noteToSample[47], 0);
    EXPECT_EQ(first.noteToSample[48], 1);
    EXPECT_EQ(first.volumePointCount, 3);
    EXPECT_EQ(first.volumePoints[1].x, 10);
    EXPECT_EQ(first.volumePoints[1].y, 32);
    EXPECT_EQ(first.volumeType, kXmEnvelopeOn | kXmEnvelopeSustain);
    EXPECT_EQ(first.volumeSustain, 1);
    EXPECT_EQ(first.panningType, 0);
    EXPECT_EQ(first.fadeout, 0x246);  // doubled
    // Unused sample slots point at the shared XmEmptySample rather than holding null, so playback
    // can follow any slot.
    for (int s = 2; s < kXmSampleSlots; ++s) EXPECT_EQ(first.samples[s], &XmEmptySample) << s;
    const XmInstrument& second = song->instruments[1];
    EXPECT_EQ(second.sampleCount, 0);
    for (int s = 0; s < kXmSampleSlots; ++s) EXPECT_EQ(second.samples[s], &XmEmptySample) << s;
}

TEST(XmLoader, EightBitDeltaAndSixteenBitSamples) {
    const auto bytes = xmtest::Build(ValidModule());
    const SongPtr song = Load(bytes);
    ASSERT_NE(song, nullptr);
    const XmSample& eight = *song->instruments[0].samples[0];
    EXPECT_EQ(eight.length, 8u);
    // The source is 8-bit, but the loaded sample is 16-bit.
    EXPECT_EQ(eight.bits, 16);
    EXPECT_EQ(eight.volume, 48);
    EXPECT_EQ(eight.finetune, -16);
    EXPECT_EQ(eight.panning, 100);
    EXPECT_EQ(eight.relativeNote, 3);
    EXPECT_EQ(eight.loopType, kXmLoopForward);
    EXPECT_EQ(eight.loopStart, 2u);
    EXPECT_EQ(eight.loopLength, 4u);
    const std::int16_t waveform[] = {0, 10, -20, 127, -128, 5, 6, 7};
    // Only the first six samples are compared directly, because index 6 holds the loop guard.
    for (int k = 0; k < 6; ++k) EXPECT_EQ(eight.data[k], waveform[k] * 256) << k;
    EXPECT_EQ(eight.data[6], waveform[2] * 256);  // forward loop guard after the loop: its first sample
    EXPECT_EQ(eight.data[7], waveform[7] * 256);

    const XmSample& sixteen = *song->instruments[0].samples[1];
    EXPECT_EQ(sixteen.length, 500u);  // 1,000 bytes
    EXPECT_EQ(sixteen.loopType, kXmLoopPingPong);  // both loop bits
    EXPECT_EQ(sixteen.loopStart, 100u);
    EXPECT_EQ(sixteen.loopLength, 300u);
    for (int k = 0; k < 500; k += 37) EXPECT_EQ(sixteen.data[k], k * 100 - 25000) << k;
    // The ping-pong loop covers samples 100 to 399. The sample just after it (index 400) repeats
    // the loop's last sample, 399.
    EXPECT_EQ(sixteen.data[400], 399 * 100 - 25000);  // ping-pong guard: the loop's last sample
}

TEST(XmLoader, LoopKinds) {
    struct Case {
        std::uint8_t loopBits;
        std::uint32_t loopStart, loopLength;  // samples, as written
        std::uint8_t type;
        std::uint32_t start, length;  // as loaded
    };
    // A sample of 20 samples.
    const Case cases[] = {
        {0, 5, 6, kXmLoopNone, 0, 20},         // no loop: the whole sample
        {1, 5, 6, kXmLoopForward, 5, 6},
        {2, 5, 6, kXmLoopPingPong, 5, 6},
        {3, 5, 6, kXmLoopPingPong, 5, 6},      // ping-pong wins
        {1, 5, 0, kXmLoopNone, 0, 20},         // loop length 0: no loop
        {1, 20, 4, kXmLoopNone, 0, 20},        // starts past the data: no loop
        {1, 15, 10, kXmLoopForward, 15, 5},    // ends past the data: shortened
        {2, 0, 20, kXmLoopPingPong, 0, 20},    // the whole sample
    };
    // Every case runs once with 8-bit data and once with 16-bit data, since the two formats are
    // decoded separately.
    for (bool sixteenBit : {false, true}) {
        for (const Case& c : cases) {
            xmtest::Sample sample;
            sample.sixteenBit = sixteenBit;
            // Sample k holds k + 1, so a guard value reveals which index it was copied from.
            for (int k = 0; k < 20; ++k) sample.wave.push_back(static_cast<std::int16_t>(k + 1));
            sample.loopBits = c.loopBits;
            sample.loopStart = c.loopStart;
            sample.loopLength = c.loopLength;
            const auto bytes = xmtest::Build(xmtest::OneSampleModule(2, 1, 1, sample));
            const SongPtr song = Load(bytes);
            ASSERT_NE(song, nullptr);
            const XmSample& s = *song->instruments[0].samples[0];
            const std::string what = std::string(sixteenBit ? "16" : "8") + "-bit loop bits " +
                                     std::to_string(c.loopBits) + " start " + std::to_string(c.loopStart);
            EXPECT_EQ(s.loopType, c.type) << what;
            EXPECT_EQ(s.loopStart, c.start) << what;
            EXPECT_EQ(s.loopLength, c.length) << what;
            // 8-bit data loads scaled by 256, while 16-bit data loads unchanged.
            const std::int32_t unit = sixteenBit ? 1 : 256;
            // The guard sits at index end = start + length. Example: start 5 and length 6 give end
            // 11. A forward guard then holds sample 5 (value 6), and a ping-pong guard holds
            // sample 10 (value 11). For the whole-sample case end is 20, so the loaded buffer must
            // hold one element past the last sample.
            const std::uint32_t end = c.start + c.length;
            if (c.type == kXmLoopForward) {
                EXPECT_EQ(s.data[end], static_cast<std::int32_t>(c.start + 1) * unit) << what;
            } else if (c.type == kXmLoopPingPong) {
                EXPECT_EQ(s.data[end], static_cast<std::int32_t>(end) * unit) << what;
            }
        }
    }
}

TEST(XmLoader, EmptyPatternsAndPatternsOnlyTheOrdersName) {
    Module m;
    // Pattern 0 has rows but no data bytes, so the loader must produce zeroed cells and still find
    // pattern 1 right after its header.
    m.AddPattern(3, Form::Empty);  // packed size 0: no data bytes
    m.AddPattern(2, Form::Packed);
    m.At(1, 1, 1) = Cell{13, 0, 0, 0, 0};
    // Patterns 2 to 9 are one row each, bringing the file to ten patterns.
    for (int p = 2; p < 10; ++p) m.AddPattern(1);
    // The orders name pattern 12, beyond the ten in the file.
    m.orders = {0, 12, 3, 1};
    const auto bytes = xmtest::Build(m);
    const SongPtr song = Load(bytes);
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->patterns[0].rowCount, 3);
    // 3 rows of 2 channels, with every byte zero.
    for (int i = 0; i < 3 * 2 * kXmCellBytes; ++i) EXPECT_EQ(song->patterns[0].cells[i], 0) << i;
    EXPECT_EQ(CellAt(*song, 1, 1, 1)[0], 13);  // the next pattern was read from the right place
    // The highest order entry, 12, raises both pattern counts to 13. Patterns 10 to 12, absent
    // from the file, get 64 rows of empty cells.
    EXPECT_EQ(song->usedPatternCount, 13);
    EXPECT_EQ(song->patternCount, 13);
    for (int p = 10; p < 13; ++p) {
        EXPECT_EQ(song->patterns[p].rowCount, 64) << p;
        for (int i = 0; i < 64 * 2 * kXmCellBytes; ++i) ASSERT_EQ(song->patterns[p].cells[i], 0) << p;
    }
}

TEST(XmLoader, Refusals) {
    const auto valid = xmtest::Build(ValidModule());
    xmtest::Layout layout;
    // The second build only records where each header lies, so single fields of the valid bytes
    // can be overwritten below.
    xmtest::Build(ValidModule(), &layout);

    auto seventeen = valid;
    // Each of the following copies breaks one thing: a 17-sample instrument, a changed signature
    // byte, a 16-byte file, 33 channels, or a sample length beyond the file's size.
    xmtest::Put16(seventeen, layout.instruments[0] + xmtest::kSampleCountAt, 17);
    auto signature = valid;
    signature[9] = 'm';
    const std::vector<std::uint8_t> shortFile(valid.begin(), valid.begin() + 16);
    auto channels = valid;
    xmtest::Put16(channels, xmtest::kChannelsAt, 33);
    auto longSample = valid;
    xmtest::Put32(longSample, layout.sampleHeaders[0][0] + xmtest::kSampleLengthAt, static_cast<std::uint32_t>(valid.size() + 1));

    EXPECT_EQ(Load(seventeen), nullptr) << "17 samples";
    EXPECT_EQ(Load(signature), nullptr) << "signature";
    EXPECT_EQ(Load(shortFile), nullptr) << "16 bytes";
    EXPECT_EQ(Load(channels), nullptr) << "33 channels";
    EXPECT_EQ(Load(longSample), nullptr) << "a sample longer than the module";
    EXPECT_NE(Load(valid), nullptr);

    // Without callbacks, or with an open that gives nothing, there is no song.
    XmSetStreamCallbacks(nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(XmCreate("module", nullptr), nullptr);
    // Here open gives nothing, while read, seek and tell are the memory-stream ones.
    XmSetStreamCallbacks([](const char*) -> void* { return nullptr; }, [](void*) {}, &MemStreamRead, &MemStreamSeek,
                         &MemStreamTell);
    EXPECT_EQ(XmCreate("module", nullptr), nullptr);
}

void RunTicks(XmSong* song, int ticks) {
    // Playback starts before ticking, so a loaded song is played the way a real one would be, not
    // just parsed.
    xmtest::XmStartPlayback(song);
    for (int t = 0; t < ticks; ++t) XmTick(song);
}

TEST(XmLoader, EveryTruncationLoadsOrFailsCleanly) {
    const auto valid = xmtest::Build(ValidModule());
    int loaded = 0;
    // Every prefix of the valid file, from 0 bytes to all of it, is loaded.
    for (std::size_t length = 0; length <= valid.size(); ++length) {
        const std::vector<std::uint8_t> bytes(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(length));
        const SongPtr song = Load(bytes);
        if (!song) continue;
        ++loaded;
        // Any song that loads is played for 2000 ticks, so whatever the loader builds from partial
        // data must survive playback.
        RunTicks(song.get(), 2000);
    }
    // Shorter than the header, no song; from there on the missing bytes read as zeros.
    EXPECT_GT(loaded, 0);
    // 16 bytes give no song (see Refusals), but 17 bytes do, which marks where the shortest
    // loadable prefix lies.
    EXPECT_EQ(Load(std::vector<std::uint8_t>(valid.begin(), valid.begin() + 17)) != nullptr, true);
}

TEST(XmLoader, MalformedFieldsLoadOrFailCleanly) {
    xmtest::Layout layout;
    const auto valid = xmtest::Build(ValidModule(), &layout);
    const std::size_t instrument = layout.instruments[0];
    const std::size_t sample = layout.sampleHeaders[0][0];
    struct Case {
        const char* what;
        std::size_t at;
        int width;  // bytes
        std::uint32_t value;
        // A value of -1 skips the load check. The song is still played if it loads.
        int loads;  // 1 a song, 0 none, -1 either (the bytes that follow are read as something else)
    };
    const Case cases[] = {
        {"header size 0xFFFFFFF0", xmtest::kHeaderSizeAt, 4, 0xFFFFFFF0u, 1},
        {"header size 0", xmtest::kHeaderSizeAt, 4, 0, -1},
        {"instrument size 0x80000000", instrument + xmtest::kInstrumentSizeAt, 4, 0x80000000u, 1},
        {"instrument size 0", instrument + xmtest::kInstrumentSizeAt, 4, 0, -1},
        {"sample length 0xFFFFFFFF", sample + xmtest::kSampleLengthAt, 4, 0xFFFFFFFFu, 0},
        {"loop start past the end", sample + xmtest::kLoopStartAt, 4, 0x7FFFFFF0u, 1},
        {"loop length past the end", sample + xmtest::kLoopLengthAt, 4, 0xFFFFFFFFu, 1},
        {"200 channels", xmtest::kChannelsAt, 2, 200, 0},
        {"negative channel count", xmtest::kChannelsAt, 2, 0xFFFF, 0},
        {"0 channels", xmtest::kChannelsAt, 2, 0, 1},
        {"song length 1000", xmtest::kSongLengthAt, 2, 1000, 1},
        {"negative song length", xmtest::kSongLengthAt, 2, 0x8000, 1},
        {"song length 0", xmtest::kSongLengthAt, 2, 0, 1},
        {"restart 500", xmtest::kRestartAt, 2, 500, 1},
        {"65,535 patterns", xmtest::kPatternCountAt, 2, 0xFFFF, -1},
        {"negative instrument count", xmtest::kInstrumentCountAt, 2, 0xFFFF, 1},
        {"order 255", xmtest::kOrdersAt + 1, 1, 255, 1},
        {"speed 0", xmtest::kSpeedAt, 2, 0, 1},
        {"Amiga table", xmtest::kFlagsAt, 2, 0, 1},
        {"50 envelope points", instrument + xmtest::kVolumeCountAt, 1, 50, 1},
        {"sustain point 40", instrument + xmtest::kVolumeSustainAt, 1, 40, 1},
        {"loop end 200", instrument + xmtest::kVolumeLoopEndAt, 1, 200, 1},
        {"every envelope bit", instrument + xmtest::kVolumeTypeAt, 1, 0xFF, 1},
        {"map entry 200", instrument + xmtest::kMapAt + 48, 1, 200, 1},
        {"fadeout 0xFFFF", instrument + xmtest::kFadeoutAt, 2, 0xFFFF, 1},
        {"pattern rows 0", layout.patterns[0] + 5, 2, 0, -1},
        {"pattern rows 65,535", layout.patterns[0] + 5, 2, 0xFFFF, -1},
        {"cell note 150", layout.patterns[0] + 9 + 1, 1, 150, 1},
        {"sample type 0xFF", sample + xmtest::kSampleTypeAt, 1, 0xFF, 1},
    };
    for (const Case& c : cases) {
        auto bytes = valid;
        // Only the field's own width is written, leaving the neighbouring bytes as in the valid
        // file.
        if (c.width == 1) xmtest::Put8(bytes, c.at, static_cast<std::uint8_t>(c.value));
        if (c.width == 2) xmtest::Put16(bytes, c.at, static_cast<std::uint16_t>(c.value));
        if (c.width == 4) xmtest::Put32(bytes, c.at, c.value);
        const SongPtr song = Load(bytes);
        if (c.loads >= 0) {
            EXPECT_EQ(song != nullptr, c.loads == 1) << c.what;
        }
        // Every case that loads is played for 2000 ticks.
        if (song) RunTicks(song.get(), 2000);
    }
}

TEST(XmLoader, BoundedFieldsOfMalformedModules) {
    xmtest::Layout layout;
    const auto valid = xmtest::Build(ValidModule(), &layout);
    const std::size_t instrument = layout.instruments[0];

    auto bytes = valid;
    xmtest::Put16(bytes, xmtest::kSongLengthAt, 1000);
    xmtest::Put16(bytes, xmtest::kRestartAt, 500);
    xmtest::Put8(bytes, instrument + xmtest::kVolumeCountAt, 50);
    SongPtr song = Load(bytes);
    ASSERT_NE(song, nullptr);
    // A song length of 1000 is capped at 256. A restart of 500 lies past the song and becomes 0.
    // 50 envelope points are capped at kXmEnvelopePoints.
    EXPECT_EQ(song->songLength, 256);
    EXPECT_EQ(song->restartPosition, 0);
    EXPECT_EQ(song->instruments[0].volumePointCount, kXmEnvelopePoints);

    // Sustain and loop points: only a sustain point or loop end beyond the 12 of the array switches its
    // feature off; a loop start there stays (the loop end jumps past the points and the envelope holds).
    // The envelope has 3 points; the module's type is on + sustain, or on + sustain + loop below.
    constexpr std::uint8_t kOn = kXmEnvelopeOn, kSustain = kXmEnvelopeSustain, kLoop = kXmEnvelopeLoop;
    struct Case {
        const char* what;
        std::uint8_t type, sustain, loopStart, loopEnd;
        std::uint8_t keptType;
    };
    const Case cases[] = {
        {"sustain one past the last point", kOn | kSustain, 3, 0, 0, kOn | kSustain},
        {"sustain at the last entry of the array", kOn | kSustain, 11, 0, 0, kOn | kSustain},
        {"sustain beyond the array", kOn | kSustain, 12, 0, 0, kOn},
        {"loop from point 1 to point 7", kOn | kSustain | kLoop, 1, 1, 7, kOn | kSustain | kLoop},
        {"loop start beyond the array", kOn | kSustain | kLoop, 1, 12, 1, kOn | kSustain | kLoop},
        {"loop end beyond the array", kOn | kSustain | kLoop, 1, 0, 255, kOn | kSustain},
    };
    for (const Case& c : cases) {
        // Each case starts again from the valid bytes and rewrites only the four envelope fields.
        bytes = valid;
        xmtest::Put8(bytes, instrument + xmtest::kVolumeTypeAt, c.type);
        xmtest::Put8(bytes, instrument + xmtest::kVolumeSustainAt, c.sustain);
        xmtest::Put8(bytes, instrument + xmtest::kVolumeLoopStartAt, c.loopStart);
        xmtest::Put8(bytes, instrument + xmtest::kVolumeLoopEndAt, c.loopEnd);
        song = Load(bytes);
        ASSERT_NE(song, nullptr) << c.what;
        const XmInstrument& loaded = song->instruments[0];
        EXPECT_EQ(loaded.volumeType, c.keptType) << c.what;
        EXPECT_EQ(loaded.volumeSustain, c.sustain) << c.what;

        // A sustain or loop point the envelope never reaches lets it run to its last point (64, 32, 0
        // at ticks 0, 10, 20) without holding.
        XmChannel channel{};
        // The channel and envelope states start zeroed, and 21 steps cover ticks 0 to 20, which
        // reach the last point at tick 20.
        XmEnvelopeState envelope{};
        for (int tick = 0; tick <= 20; ++tick) {
            XmEnvelopeStep(&channel, &envelope, loaded.volumeType, loaded.volumePointCount,
                           loaded.volumePoints, loaded.volumeLoopEnd, loaded.volumeLoopStart,
                           loaded.volumeSustain, kXmUpdateVolume);
        }
        // Only the cases without a loop, whose sustain index (3, 11 or 12) names no existing
        // point, are expected to end on the last point's value 0. The cases with sustain 1 may
        // hold there and are not checked.
        const bool reachesLastPoint = c.sustain >= 3 && !(c.keptType & kLoop);
        if (reachesLastPoint) {
            EXPECT_EQ(envelope.done, 1) << c.what;
            EXPECT_EQ(envelope.value, 0) << c.what;
        }
    }
}

// Sample bank B as the source of the data: bytes taken as they stand, from slot instrument + 1.
TEST(XmLoader, SamplesFromTheBank) {
    // Slot 1 (instrument 0 + 1) holds k * 7 as bytes. The bank's very last byte is set to 0x55 to
    // mark where it ends.
    std::vector<std::uint8_t> bank(kSampleBankBytes, 0);
    for (int k = 0; k < 1000; ++k) bank[kSampleSlotBytes + k] = static_cast<std::uint8_t>(k * 7);
    bank[kSampleBankBytes - 1] = 0x55;
    // The global bank pointer is swapped for the test's vector and restored at the end.
    std::uint8_t* const saved = g_sampleBankB;
    g_sampleBankB = bank.data();

    const auto bytes = xmtest::Build(ValidModule());
    const SongPtr song = Load(bytes, &XmSampleFromBank);
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->sampleDataCallback, &XmSampleFromBank);
    const XmSample& eight = *song->instruments[0].samples[0];
    // 8-bit bank bytes are taken as signed values with no delta decoding, then scaled by 256. Only
    // six are checked because index 6 holds the forward loop guard.
    for (int k = 0; k < 6; ++k) EXPECT_EQ(eight.data[k], static_cast<std::int8_t>(k * 7) * 256) << k;
    const XmSample& sixteen = *song->instruments[0].samples[1];
    for (int k = 0; k < 20; ++k) {
        // 16-bit samples are little-endian pairs of bank bytes.
        const std::int16_t expect = static_cast<std::int16_t>(bank[kSampleSlotBytes + 2 * k] | (bank[kSampleSlotBytes + 2 * k + 1] << 8));
        EXPECT_EQ(sixteen.data[k], expect) << k;
    }

    // Slot 63 runs to the bank's end; slots past it give zeros.
    std::vector<std::uint8_t> out(kSampleSlotBytes + 8, 0xEE);
    // Instrument 62 reads slot 63. The request asks for 8 bytes more than a slot, so the last
    // in-bank byte is the 0x55 marker, and the bytes past the bank come back as 0 instead of the
    // 0xEE fill.
    XmSampleFromBank(out.data(), static_cast<std::uint32_t>(out.size()), 8, 62, 0);
    EXPECT_EQ(out[kSampleSlotBytes - 1], 0x55);
    EXPECT_EQ(out[kSampleSlotBytes], 0);
    out.assign(16, 0xEE);
    // Instrument 63 would read slot 64, past the bank, and gives all zeros.
    XmSampleFromBank(out.data(), 16, 8, 63, 0);
    EXPECT_EQ(out, std::vector<std::uint8_t>(16, 0));
    g_sampleBankB = saved;
}

TEST(XmMemoryStream, ReadSeekTell) {
    const std::uint8_t data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    auto* stream = static_cast<MemoryStream*>(MemStreamOpen("ignored"));
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->size, 0);  // opens empty whatever the name
    std::uint8_t out[16] = {};
    // An empty stream reads nothing.
    EXPECT_EQ(MemStreamRead(out, 4, stream), 0);
    stream->size = 10;
    stream->data = data;
    struct Step {
        std::int64_t offset;
        std::int32_t whence;
        std::int32_t position;
    };
    // Whence 0 seeks from the start, 1 from the current position and 2 from the end. Results are
    // clamped to 0 to 10: -20 from the end gives 0, 25 gives 10, and -9 from 5 gives 0. An unknown
    // whence (7) from position 0 leaves 0.
    const Step steps[] = {{3, 0, 3}, {4, 1, 7}, {-2, 2, 8}, {-20, 2, 0}, {25, 0, 10}, {-5, 1, 5}, {-9, 1, 0}, {4, 7, 0}};
    for (const Step& s : steps) {
        MemStreamSeek(stream, s.offset, s.whence);
        EXPECT_EQ(MemStreamTell(stream), s.position) << s.offset << " from " << s.whence;
    }
    MemStreamSeek(stream, 6, 0);
    // Asking for 8 bytes at position 6 gives only the 4 that remain.
    EXPECT_EQ(MemStreamRead(out, 8, stream), 4);  // reaches past the end: the rest
    EXPECT_EQ(out[0], 6);
    EXPECT_EQ(out[3], 9);
    EXPECT_EQ(MemStreamTell(stream), 10);
    EXPECT_EQ(MemStreamRead(out, 1, stream), 0);
    // The stream is released with std::free, so the test expects MemStreamOpen's block to come
    // from a matching allocation.
    std::free(stream);
}

TEST(XmLoader, FreeAndStopRefuseNullAndLeaveNoPointers) {
    EXPECT_FALSE(XmFree(nullptr));
    EXPECT_FALSE(XmStopOutput(nullptr));
    const auto bytes = xmtest::Build(ValidModule());
    XmSong* song = xmtest::LoadModule(bytes);
    ASSERT_NE(song, nullptr);
    // At speed 5, pattern 0's 4 rows take 20 ticks, so 30 ticks play all of it.
    RunTicks(song, 30);  // every row of pattern 0 has played
    bool held = false;
    // Before freeing, some voice must point at the song's first sample, so the checks after XmFree
    // test something real.
    for (const XmVoice& voice : g_xmVoices) held = held || voice.sample == song->instruments[0].samples[0];
    EXPECT_TRUE(held);
    EXPECT_TRUE(XmStopOutput(song));
    EXPECT_TRUE(XmFree(song));
    // After stopping and freeing, no voice or channel may still point into the freed song. Each
    // points at nothing or at the shared empty sample.
    for (const XmVoice& voice : g_xmVoices) {
        EXPECT_TRUE(voice.sample == nullptr || voice.sample == &XmEmptySample);
    }
    for (const XmChannel& channel : g_xmChannels) EXPECT_EQ(channel.sample, &XmEmptySample);
}

class XmLoadCommandTest : public EngineTest {};

TEST_F(XmLoadCommandTest, EveryLoadFailsWithItsOneBox) {
    // Three LoadXm commands with first arguments 0, 1 and 2, run one at a time below.
    Load("LoadXm 0 \"song.xm\"\nLoadXm 1 \"song.xm\"\nLoadXm 2 \"song.xm\"\nEnd\n");
    for (int n = 0; n < 3; ++n) {
        platform::ClearRecordedMessageBoxes();
        // Setting g_pc to command n's offset makes OpLoadXm read that command's operands.
        g_pc = Offset(n);
        OpLoadXm();
        const auto& boxes = platform::RecordedMessageBoxes();
        // Each failing command raises exactly one box, and leaves no song loaded.
        ASSERT_EQ(boxes.size(), 1u) << "command " << n;
        EXPECT_EQ(boxes[0].text, "loadxm failed");
        EXPECT_EQ(boxes[0].caption, "_");
        EXPECT_EQ(g_xmSong, nullptr);
    }
    // The command left its memory-stream callbacks installed.
    EXPECT_EQ(g_xmCallbacks.open, &MemStreamOpen);
    EXPECT_EQ(g_xmCallbacks.read, &MemStreamRead);
}

}  // namespace
