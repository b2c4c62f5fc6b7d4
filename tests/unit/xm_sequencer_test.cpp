// The XM sequencer as per-tick tables: row and tick counting, breaks and jumps, arpeggio, the
// portamentos, vibrato, envelopes with sustain and key-off, the volume column, frequencies and steps,
// and the twin voice that takes a retriggered note.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sound/xm_format.h"
#include "support/xm_builder.h"

namespace {

using xmtest::Cell;
using xmtest::Module;
using xmtest::SongPtr;

constexpr std::uint8_t kC4 = 49;  // file note of C-4

// One instrument with an unlooped 8-bit sample of 64 samples at volume 64, centre panning; `channels`
// channels; `patterns` patterns of `rows` rows.
Module BaseModule(int channels = 1, int patterns = 1, int rows = 64) {
    xmtest::Sample sample;
    for (int k = 0; k < 64; ++k) sample.wave.push_back(static_cast<std::int16_t>((k * 5) % 100 - 50));
    return xmtest::OneSampleModule(channels, patterns, rows, sample);
}

struct Player {
    std::vector<std::uint8_t> bytes;
    SongPtr song;

    explicit Player(const Module& m) : bytes(xmtest::Build(m)), song(xmtest::LoadModule(bytes)) {
        EXPECT_NE(song, nullptr);
        if (song) xmtest::XmStartPlayback(song.get());
    }
    XmChannel& Channel(int k = 0) const { return g_xmChannels[k]; }
    XmVoice& Voice(int k = 0) const { return *g_xmChannels[k].voice; }
    void Tick() const { XmTick(song.get()); }
};

TEST(XmSequencer, RowsAndTicksAtSpeedSix) {
    Module m = BaseModule();
    m.speed = 6;
    m.At(0, 0, 0) = Cell{kC4, 1, 0x65, 0, 0};  // lowers the volume by 5 on every tick of row 0
    Player player(m);
    // After each call: current row, tick, and the volume that shows which kind of tick ran.
    struct Row {
        std::int32_t row, tick, volume;
    };
    const Row expected[] = {{0, 1, 59}, {0, 2, 54}, {0, 3, 49}, {0, 4, 44}, {0, 5, 39}, {0, 0, 34}, {1, 1, 34}, {1, 2, 34}};
    for (const Row& e : expected) {
        player.Tick();
        EXPECT_EQ(player.song->currentRow, e.row);
        EXPECT_EQ(player.song->tick, e.tick);
        EXPECT_EQ(player.Channel().volume, e.volume) << "row " << e.row << " tick " << e.tick;
    }
}

// The (order, row) of each row played, following breaks, the end of the song and the restart.
std::vector<std::pair<int, int>> RowsPlayed(const Module& m, int rows) {
    Player player(m);
    std::vector<std::pair<int, int>> played;
    while (static_cast<int>(played.size()) < rows) {
        const bool rowTick = player.song->tick == 0;
        player.Tick();
        if (rowTick) played.emplace_back(player.song->currentOrder, player.song->currentRow);
    }
    return played;
}

TEST(XmSequencer, BreaksJumpsAndTheSongsEnd) {
    using Rows = std::vector<std::pair<int, int>>;
    {  // D32: row 32 of the next order entry
        Module m = BaseModule(1, 2);
        m.At(0, 1, 0) = Cell{0, 0, 0, 0x0D, 0x32};
        EXPECT_EQ(RowsPlayed(m, 4), (Rows{{0, 0}, {0, 1}, {1, 32}, {1, 33}}));
    }
    {  // D70: above 63, row 0
        Module m = BaseModule(1, 2);
        m.At(0, 1, 0) = Cell{0, 0, 0, 0x0D, 0x70};
        EXPECT_EQ(RowsPlayed(m, 3), (Rows{{0, 0}, {0, 1}, {1, 0}}));
    }
    {  // a break in the last order entry goes to order 0, not to the restart
        Module m = BaseModule(1, 2, 2);
        m.restart = 1;
        m.At(1, 0, 0) = Cell{0, 0, 0, 0x0D, 0x01};
        EXPECT_EQ(RowsPlayed(m, 5), (Rows{{0, 0}, {0, 1}, {1, 0}, {0, 1}, {1, 0}}));
    }
    {  // running off the last pattern continues at the restart position
        Module m = BaseModule(1, 3, 2);
        m.restart = 1;
        EXPECT_EQ(RowsPlayed(m, 8), (Rows{{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}, {1, 0}, {1, 1}}));
    }
    {  // a break to row 40 of a 32-row pattern: one row without cells, then the next order entry
        Module m = BaseModule(1, 3, 32);
        m.At(0, 0, 0) = Cell{0, 0, 0, 0x0D, 0x40};
        EXPECT_EQ(RowsPlayed(m, 4), (Rows{{0, 0}, {1, 40}, {2, 0}, {2, 1}}));
    }
    {  // speed 0: a row on every tick
        Module m = BaseModule(1, 1, 3);
        m.speed = 0;
        Player player(m);
        player.song->speed = 0;
        for (int expect : {0, 1, 2, 0}) {
            player.Tick();
            EXPECT_EQ(player.song->currentRow, expect);
            EXPECT_EQ(player.song->tick, 0);
        }
    }
}

struct TickValue {
    std::int32_t vibratoDelta, frequency;
};

TEST(XmSequencer, Arpeggio) {
    for (bool linear : {true, false}) {
        Module m = BaseModule();
        m.flags = linear ? 1 : 0;
        m.At(0, 0, 0) = Cell{kC4, 1, 0, 0, 0x37};
        Player player(m);
        // Linear: +3 and +7 semitones are 192 and 448 period units: 8363 x 2^(192/768) and 2^(448/768).
        // Amiga: the note's period 1,712 stays, 14,317,056 / 1,712 Hz.
        const TickValue linearTable[] = {{0, 8363}, {192, 9945}, {448, 12530}, {0, 8363}, {192, 9945}, {448, 12530}};
        const TickValue amigaTable[] = {{0, 8362}, {0, 8362}, {0, 8362}, {0, 8362}, {0, 8362}, {0, 8362}};
        for (int t = 0; t < 6; ++t) {
            player.Tick();
            const TickValue& e = linear ? linearTable[t] : amigaTable[t];
            EXPECT_EQ(player.Channel().vibratoDelta, e.vibratoDelta) << (linear ? "linear" : "Amiga") << " tick " << t;
            EXPECT_EQ(player.Voice().frequency, e.frequency) << (linear ? "linear" : "Amiga") << " tick " << t;
        }
    }
}

TEST(XmSequencer, Portamentos) {
    {  // up 0xFF: 1,020 period units a tick, never below 56
        Module m = BaseModule();
        for (int r = 0; r < 64; ++r) m.At(0, r, 0) = Cell{0, 0, 0, 1, 0xFF};
        m.At(0, 0, 0).note = kC4;
        m.At(0, 0, 0).instrument = 1;
        Player player(m);
        const std::int32_t expected[] = {4608, 3588, 2568, 1548, 528, 56, 56, 56};
        for (std::int32_t e : expected) {
            player.Tick();
            EXPECT_EQ(player.Channel().period, e);
        }
        for (int t = 0; t < 200; ++t) {
            player.Tick();
            ASSERT_GE(player.Channel().period, 56);
        }
    }
    {  // down 0x10: 64 a tick, no ceiling; a parameter of 0 keeps the speed
        Module m = BaseModule();
        m.At(0, 0, 0) = Cell{kC4, 1, 0, 2, 0x10};
        m.At(0, 1, 0) = Cell{0, 0, 0, 2, 0};
        Player player(m);
        const std::int32_t expected[] = {4608, 4672, 4736, 4800, 4864, 4928, 4928, 4992};
        for (std::int32_t e : expected) {
            player.Tick();
            EXPECT_EQ(player.Channel().period, e);
        }
    }
    {  // tone portamento 0x10 from C-4 (4,608) toward D-4 (4,480): 64 a tick, stopping at the target
        Module m = BaseModule();
        m.At(0, 0, 0) = Cell{kC4, 1, 0, 0, 0};
        m.At(0, 1, 0) = Cell{kC4 + 2, 0, 0, 3, 0x10};
        Player player(m);
        for (int t = 0; t < 6; ++t) player.Tick();
        const std::int32_t expected[] = {4608, 4544, 4480, 4480, 4480, 4480};
        for (std::int32_t e : expected) {
            player.Tick();
            EXPECT_EQ(player.Channel().period, e);
            EXPECT_EQ(player.Channel().voice, &g_xmVoices[0]);  // no new note was started
        }
        EXPECT_EQ(player.Channel().tonePorta.target, 4480);
    }
}

TEST(XmSequencer, Vibrato) {
    Module m = BaseModule();
    m.At(0, 0, 0) = Cell{kC4, 1, 0, 4, 0x44};
    m.At(0, 1, 0) = Cell{0, 0, 0, 4, 0x44};
    Player player(m);
    // Speed 4, depth 4: |sin(2 x 3.141592 x q / 64)| x 256 at q = 0, 0, 4, 8, 12, 16 | 20, 20, 24, 28, -32, -28;
    // (4w >> 5) without its two low bits, negative for q >= 0. At q = 16 the value is 255, not 256.
    const std::int32_t expected[] = {0, 0, -12, -20, -28, -28, -28, -28, -20, -12, 0, 12};
    for (int t = 0; t < 12; ++t) {
        player.Tick();
        EXPECT_EQ(player.Channel().vibratoDelta, expected[t]) << "tick " << t;
    }
    // The frequency follows: 8363 x 2^((4608 - 4608 + delta) / 768) at the last delta, +12.
    EXPECT_EQ(player.Voice().frequency, 8454);
}

TEST(XmSequencer, VibratoPositionWraps) {
    Module m = BaseModule();
    m.speed = 40;
    m.At(0, 0, 0) = Cell{kC4, 1, 0, 4, 0x11};
    Player player(m);
    for (int t = 0; t < 31; ++t) player.Tick();  // the row tick and 30 effect ticks
    for (std::int32_t e : {30, 31, -32, -31}) {
        EXPECT_EQ(player.Channel().vibrato.position, e);
        player.Tick();
    }
}

TEST(XmSequencer, VolumeEnvelopeWithSustainKeyOffAndFadeout) {
    Module m = BaseModule();
    m.instruments[0].volume.points = {{0, 64}, {10, 32}, {20, 0}};
    m.instruments[0].volume.type = kXmEnvelopeOn | kXmEnvelopeSustain;
    m.instruments[0].volume.sustain = 1;
    m.instruments[0].fadeout = 0x400;  // 2,048 a tick once doubled
    m.At(0, 0, 0) = Cell{kC4, 1, 0, 0, 0};
    m.At(0, 3, 0) = Cell{97, 0, 0, 0, 0};  // key-off on tick 18
    Player player(m);
    struct Row {
        std::int32_t envelope, fadeout, volume;
    };
    // 16.16 steps of (32 - 64) x 65,536 / 10 from 64, held at the sustain point until the key-off,
    // then (0 - 32) x 65,536 / 10 to 0; vol = trunc(64 x envelope x fadeout x 64 x 7.4214767664670944e-09).
    const Row expected[] = {
        {64, 65536, 127}, {60, 65536, 119}, {57, 65536, 113}, {54, 65536, 107}, {51, 65536, 101}, {48, 65536, 95},
        {44, 65536, 87},  {41, 65536, 81},  {38, 65536, 75},  {35, 65536, 69},  {32, 65536, 63},  {32, 65536, 63},
        {32, 65536, 63},  {32, 65536, 63},  {32, 65536, 63},  {32, 65536, 63},  {32, 65536, 63},  {32, 65536, 63},
        {32, 63488, 61},  {28, 61440, 52},  {25, 59392, 45},  {22, 57344, 38},  {19, 55296, 31},  {16, 53248, 25},
        {12, 51200, 18},  {9, 49152, 13},   {6, 47104, 8},    {3, 45056, 4},    {0, 43008, 0},    {0, 40960, 0},
    };
    for (int t = 0; t < static_cast<int>(std::size(expected)); ++t) {
        player.Tick();
        EXPECT_EQ(player.Channel().volumeEnvelope.value, expected[t].envelope) << "tick " << t;
        EXPECT_EQ(player.Channel().fadeoutVolume, expected[t].fadeout) << "tick " << t;
        EXPECT_EQ(player.Voice().volumeA, expected[t].volume) << "tick " << t;
    }
    EXPECT_EQ(player.Channel().volumeEnvelope.done, 1);
}

TEST(XmSequencer, KeyOffWithoutEnvelopeSilencesAtOnce) {
    Module m = BaseModule();
    m.At(0, 0, 0) = Cell{kC4, 1, 0, 0, 0};
    m.At(0, 1, 0) = Cell{0, 0, 0, 0x14, 0};
    Player player(m);
    for (int t = 0; t < 6; ++t) player.Tick();
    EXPECT_EQ(player.Voice().volumeA, 127);  // full volume: 127.5 truncated
    EXPECT_EQ(player.Voice().volumeB, 127);
    EXPECT_EQ(player.Voice().panGain, 127 * 128 / 255);
    EXPECT_EQ(player.Voice().restGain, 127 * 127 / 255);
    player.Tick();
    EXPECT_EQ(player.Channel().keyOff, 1);
    EXPECT_EQ(player.Voice().volumeA, 0);
}

TEST(XmSequencer, LoopingEnvelope) {
    Module m = BaseModule();
    m.instruments[0].volume.points = {{0, 0}, {2, 8}, {4, 0}, {6, 64}};
    m.instruments[0].volume.type = kXmEnvelopeOn | kXmEnvelopeLoop;
    m.instruments[0].volume.loopStart = 0;
    m.instruments[0].volume.loopEnd = 2;
    m.At(0, 0, 0) = Cell{kC4, 1, 0, 0, 0};
    Player player(m);
    // Up 4 a tick to 8 and down again; on reaching the loop end the point goes back to the start and
    // the value is not updated on that tick, so the loop end's own value (0) never shows.
    const std::int32_t expected[] = {0, 4, 8, 4, 4, 0, 4, 8, 4, 4, 0, 4};
    for (int t = 0; t < 12; ++t) {
        player.Tick();
        EXPECT_EQ(player.Channel().volumeEnvelope.value, expected[t]) << "tick " << t;
    }
}

TEST(XmSequencer, LoopStartPastTheLastPointHoldsTheEnvelope) {
    // The loop start lies past the 3 points the envelope uses: inside the 12 stored points, or beyond
    // them in a malformed module. Reaching the loop end (point 1, tick 2) moves the point there without
    // an update, and from then on the value holds where the slide from point 0 had it, 4 (one tick short
    // of point 1's 8); the envelope never ends and never reads the point it jumped to.
    for (const std::uint8_t loopStart : {3, 5, 11, 12, 13, 200, 255}) {
        for (const bool panning : {false, true}) {
            Module m = BaseModule();
            xmtest::Envelope& envelope = panning ? m.instruments[0].panning : m.instruments[0].volume;
            envelope.points = {{0, 0}, {2, 8}, {4, 64}};
            envelope.type = kXmEnvelopeOn | kXmEnvelopeLoop;
            envelope.loopStart = loopStart;
            envelope.loopEnd = 1;
            m.At(0, 0, 0) = Cell{kC4, 1, 0, 0, 0};
            Player player(m);
            const XmEnvelopeState& state = panning ? player.Channel().panningEnvelope : player.Channel().volumeEnvelope;
            const std::string what =
                std::string(panning ? "panning" : "volume") + " envelope, loop start " + std::to_string(loopStart);
            const std::int32_t expected[] = {0, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4};
            for (int t = 0; t < static_cast<int>(std::size(expected)); ++t) {
                player.Tick();
                EXPECT_EQ(state.value, expected[t]) << what << ", tick " << t;
            }
            EXPECT_EQ(state.point, loopStart) << what;
            EXPECT_EQ(state.done, 0) << what;
        }
    }
}

TEST(XmSequencer, VolumeColumn) {
    struct Case {
        std::uint8_t column;
        std::int32_t volume[6];
        std::int32_t panning[6];
    };
    // The sample's volume is 64 and its panning 128.
    const Case cases[] = {
        {0x30, {32, 32, 32, 32, 32, 32}, {128, 128, 128, 128, 128, 128}},
        {0x65, {59, 54, 49, 44, 39, 34}, {128, 128, 128, 128, 128, 128}},  // also on tick 0
        {0x6F, {49, 34, 19, 4, 0, 0}, {128, 128, 128, 128, 128, 128}},     // not below 0
        {0x75, {64, 64, 64, 64, 64, 64}, {128, 128, 128, 128, 128, 128}},  // not above 64
        {0x85, {59, 59, 59, 59, 59, 59}, {128, 128, 128, 128, 128, 128}},  // tick 0 only
        {0xC4, {64, 64, 64, 64, 64, 64}, {64, 64, 64, 64, 64, 64}},
        {0xD3, {64, 64, 64, 64, 64, 64}, {125, 122, 119, 116, 113, 110}},
        {0xE3, {64, 64, 64, 64, 64, 64}, {131, 134, 137, 140, 143, 146}},
    };
    for (const Case& c : cases) {
        Module m = BaseModule();
        m.At(0, 0, 0) = Cell{kC4, 1, c.column, 0, 0};
        Player player(m);
        for (int t = 0; t < 6; ++t) {
            player.Tick();
            EXPECT_EQ(player.Channel().volume, c.volume[t]) << std::hex << int{c.column} << " tick " << t;
            EXPECT_EQ(player.Channel().panning, c.panning[t]) << std::hex << int{c.column} << " tick " << t;
        }
    }
}

TEST(XmSequencer, FrequencyAndStepAtChosenNotes) {
    struct Case {
        bool linear;
        std::uint8_t note;
        std::int8_t finetune, relativeNote;
        std::int32_t period, frequency;
        std::uint32_t step, stepFraction;
    };
    // Linear: period 7,680 - 64 x note - finetune / 2, f = 8363 x 2^((4608 - period) / 768);
    // step = f / 44,100 in 32.32. Amiga: period 1,712 x 2^((48 - note) / 12 - finetune / 1,536),
    // f = 14,317,056 / period.
    const Case cases[] = {
        {true, kC4, 0, 0, 4608, 8363, 0, 814485521u},
        {true, kC4, -128, 0, 4672, 7893, 0, 768711493u},
        {true, kC4, 0, 12, 3840, 16726, 0, 1628971042u},
        {true, 96, 0, 12, 832, 252595, 5, 3125781754u},  // real note 107,
        {true, 1, 0, 0, 7680, 522, 0, 50838388u},
        {false, kC4, 0, 0, 1712, 8362, 0, 814388129u},
        {false, kC4 + 12, 0, 0, 856, 16725, 0, 1628873651u},
    };
    for (const Case& c : cases) {
        Module m = BaseModule();
        m.flags = c.linear ? 1 : 0;
        m.instruments[0].samples[0].finetune = c.finetune;
        m.instruments[0].samples[0].relativeNote = c.relativeNote;
        m.At(0, 0, 0) = Cell{c.note, 1, 0, 0, 0};
        Player player(m);
        player.Tick();
        const std::string what = std::string(c.linear ? "linear" : "Amiga") + " note " + std::to_string(c.note);
        EXPECT_EQ(player.Channel().period, c.period) << what;
        EXPECT_EQ(player.Voice().frequency, c.frequency) << what;
        EXPECT_EQ(player.Voice().step, c.step) << what;
        EXPECT_EQ(player.Voice().stepFraction, c.stepFraction) << what;
    }
}

TEST(XmSequencer, LowFrequencyStepsAtOneHundredHertz) {
    // From C-0 (7,680) porta down 0x81 adds 516 a tick: 10,260 on tick 5, 8363 x 2^(-5652 / 768) = 50 Hz.
    Module m = BaseModule();
    m.At(0, 0, 0) = Cell{1, 1, 0, 2, 0x81};
    Player player(m);
    for (int t = 0; t < 6; ++t) player.Tick();
    EXPECT_EQ(player.Channel().period, 10260);
    EXPECT_EQ(player.Voice().frequency, 50);
    EXPECT_EQ(player.Voice().step, 0u);
    EXPECT_EQ(player.Voice().stepFraction, 9739154u);  // 100 x 2^32 / 44,100
}

TEST(XmSequencer, RetriggerMovesToTheTwinVoice) {
    Module m = BaseModule(2);
    m.At(0, 0, 0) = Cell{kC4, 1, 0, 0, 0};
    m.At(0, 1, 0) = Cell{kC4 + 1, 1, 0x20, 0, 0};
    m.At(0, 2, 0) = Cell{kC4, 1, 0, 0, 0};
    m.At(0, 0, 1) = Cell{kC4, 1, 0, 0, 0};
    Player player(m);
    player.Tick();
    const XmSample* sample = player.song->instruments[0].samples[0];
    EXPECT_EQ(player.Channel(0).voice, &g_xmVoices[0]);
    EXPECT_EQ(g_xmVoices[0].sample, sample);
    EXPECT_EQ(player.Channel(1).voice, &g_xmVoices[1]);
    for (int t = 0; t < 6; ++t) player.Tick();  // row 1: the sounding voice 0 hands over to voice 32
    EXPECT_EQ(player.Channel(0).voice, &g_xmVoices[32]);
    EXPECT_EQ(g_xmVoices[32].index, 32);
    EXPECT_EQ(g_xmVoices[32].volumeA, 31);  // volume 0x20 - 16 = 16: trunc(127.5 / 4)
    EXPECT_EQ(g_xmVoices[0].sample, sample);  // still sounding, silenced
    EXPECT_EQ(g_xmVoices[0].volumeA, 0);
    EXPECT_EQ(g_xmVoices[0].volumeB, 0);
    EXPECT_EQ(g_xmVoices[0].panGain, 0);
    EXPECT_EQ(g_xmVoices[0].restGain, 0);
    EXPECT_EQ(g_xmVoices[0].frequency, 8363);
    for (int t = 0; t < 6; ++t) player.Tick();  // row 2: back to voice 0
    EXPECT_EQ(player.Channel(0).voice, &g_xmVoices[0]);
    EXPECT_EQ(g_xmVoices[0].volumeA, 127);
    EXPECT_EQ(g_xmVoices[32].volumeA, 0);
    EXPECT_EQ(player.Channel(1).voice, &g_xmVoices[1]);  // the other channel kept its voice
}

TEST(XmSequencer, PanningEffectAndEnvelope) {
    Module m = BaseModule();
    m.instruments[0].panning.points = {{0, 32}, {4, 64}};
    m.instruments[0].panning.type = kXmEnvelopeOn;
    m.At(0, 0, 0) = Cell{kC4, 1, 0, 8, 0x60};
    Player player(m);
    // Panning 0x60 = 96 swings by trunc((128 - |96 - 128|) / 32) = 3 per envelope unit above 32:
    // envelope 32, 40, 48, 56, 64 -> 96, 120, 144, 168, 192.
    const std::int32_t expected[] = {96, 120, 144, 168, 192, 192};
    for (int t = 0; t < 6; ++t) {
        player.Tick();
        EXPECT_EQ(player.Voice().panningA, expected[t]) << "tick " << t;
        EXPECT_EQ(player.Voice().panGain, 127 * expected[t] / 255) << "tick " << t;
    }
}

}  // namespace

namespace {

TEST(XmSequencer, FrequencySaturates) {
    // Note 1 with relative note -1 wraps to real note 255; finetune 127: period 7,680 - 64 x 255 - 63 =
    // -8,703. Arpeggio 0xF0 adds 960 on tick 1: 8363 x 2^((4608 + 8703 + 960) / 768) is beyond the
    // 32-bit range and stays at its top.
    Module m = BaseModule();
    m.instruments[0].samples[0].relativeNote = -1;
    m.instruments[0].samples[0].finetune = 127;
    m.At(0, 0, 0) = Cell{1, 1, 0, 0, 0xF0};
    Player player(m);
    player.Tick();
    EXPECT_EQ(player.Channel().period, -8703);
    EXPECT_EQ(player.Voice().frequency, 1379823028);  // 8363 x 2^(13311 / 768)
    player.Tick();
    EXPECT_EQ(player.Voice().frequency, 2147483647);
    EXPECT_EQ(player.Voice().step, 48695u);
    EXPECT_EQ(player.Voice().stepFraction, 3325629212u);
}

}  // namespace
