// The XM sequencer compared tick by tick with an independent player (libxmp) on modules that stay
// inside the behaviour both share: linear frequencies, no volume-column slides, no effect 5, no
// effects that only one of them plays. Order, row and tick must match exactly; the pitch in cents
// within 1 (2 on vibrato rows), the volume and panning within small tolerances.
//
// Kept out of these modules, because the two differ there on purpose: volume-column slides (ours also
// act on the row's first tick); an instrument number without a note (ours takes the volume of the new
// instrument's sample, libxmp keeps the sounding sample's); effect 5 (ours only latches the note);
// a break in the last order entry (ours goes to order 0); the porta-up floor at period 56; the Amiga
// table; and every effect that ours does not play (A, B, C, E, F, G, H, L, P, R, T, X, 6, 7, 9).
#include <gtest/gtest.h>
#include <xmp.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "sound/xm_format.h"
#include "support/xm_builder.h"

namespace {

using xmtest::Cell;
using xmtest::Module;

constexpr std::uint8_t kC4 = 49;

Module Base(int channels, int patterns, int rows) {
    xmtest::Sample sample;
    for (int k = 0; k < 400; ++k) sample.wave.push_back(static_cast<std::int16_t>((k * 9) % 120 - 60));
    sample.loopBits = 1;
    sample.loopStart = 40;
    sample.loopLength = 300;
    Module m = xmtest::OneSampleModule(channels, patterns, rows, sample);
    // Instrument 2: the same sample, quieter and five semitones up.
    sample.volume = 40;
    sample.relativeNote = 5;
    m.AddOneSampleInstrument(sample);
    return m;
}

struct Reading {
    int order, row, tick;
    std::vector<double> cents;   // relative to 8,363 Hz; NaN when the channel is silent
    std::vector<double> volume;  // 0..64
    std::vector<int> pan;
};

std::vector<Reading> OursPerTick(const std::vector<std::uint8_t>& bytes, int ticks) {
    std::vector<Reading> out;
    XmSong* song = xmtest::LoadModule(bytes);
    EXPECT_NE(song, nullptr);
    if (!song) return out;
    xmtest::XmStartPlayback(song);
    for (int t = 0; t < ticks; ++t) {
        const int tick = song->tick;
        XmTick(song);
        Reading r{song->currentOrder, song->currentRow, tick, {}, {}, {}};
        for (int k = 0; k < song->channelCount; ++k) {
            const XmChannel& c = g_xmChannels[k];
            const bool sounding = c.voice->sample != nullptr && c.voice->sample->length > 0;
            r.cents.push_back(sounding ? (4608.0 - c.period + c.vibratoDelta) * 1200.0 / 768.0 : NAN);
            r.volume.push_back(c.volume * (c.volumeEnvelope.value / 64.0) * (c.fadeoutVolume / 65536.0));
            r.pan.push_back(c.voice->panningA);
        }
        out.push_back(r);
    }
    XmFree(song);
    return out;
}

std::vector<Reading> LibxmpPerTick(const std::vector<std::uint8_t>& bytes, int ticks, int channels) {
    std::vector<Reading> out;
    xmp_context ctx = xmp_create_context();
    if (xmp_load_module_from_memory(ctx, bytes.data(), static_cast<long>(bytes.size())) != 0) {
        ADD_FAILURE() << "libxmp refused the module";
        xmp_free_context(ctx);
        return out;
    }
    xmp_start_player(ctx, 44100, 0);
    xmp_frame_info fi;
    for (int t = 0; t < ticks; ++t) {
        xmp_play_frame(ctx);
        xmp_get_frame_info(ctx, &fi);
        Reading r{fi.pos, fi.row, fi.frame, {}, {}, {}};
        for (int k = 0; k < channels; ++k) {
            const xmp_channel_info& c = fi.channel_info[k];
            r.cents.push_back(c.period > 0 ? 1200.0 * std::log2(428.0 * 4096.0 / c.period) : NAN);
            r.volume.push_back(c.volume);
            r.pan.push_back(c.pan);
        }
        out.push_back(r);
    }
    xmp_end_player(ctx);
    xmp_release_module(ctx);
    xmp_free_context(ctx);
    return out;
}

struct Tolerance {
    double cents = 1.0;
    double volume = 1.0;
    int pan = 0;
    bool comparePan = true;
};

void Compare(const Module& m, int ticks, const Tolerance& tolerance) {
    const std::vector<std::uint8_t> bytes = xmtest::Build(m);
    const auto ours = OursPerTick(bytes, ticks);
    const auto theirs = LibxmpPerTick(bytes, ticks, m.channels);
    ASSERT_EQ(ours.size(), theirs.size());
    int failures = 0;
    for (std::size_t t = 0; t < ours.size() && failures < 10; ++t) {
        const Reading& a = ours[t];
        const Reading& b = theirs[t];
        std::ostringstream where;
        where << "tick " << t << " (order " << b.order << " row " << b.row << " tick " << b.tick << ")";
        if (a.order != b.order || a.row != b.row || a.tick != b.tick) {
            ADD_FAILURE() << where.str() << ": ours at order " << a.order << " row " << a.row << " tick " << a.tick;
            ++failures;
            continue;
        }
        for (int k = 0; k < m.channels; ++k) {
            const bool silent = std::isnan(a.cents[k]) || std::isnan(b.cents[k]);
            if (!silent && std::fabs(a.cents[k] - b.cents[k]) > tolerance.cents) {
                ADD_FAILURE() << where.str() << " channel " << k << ": cents " << a.cents[k] << " vs " << b.cents[k];
                ++failures;
            }
            if (!silent && std::fabs(a.volume[k] - b.volume[k]) > tolerance.volume) {
                ADD_FAILURE() << where.str() << " channel " << k << ": volume " << a.volume[k] << " vs " << b.volume[k];
                ++failures;
            }
            if (!silent && tolerance.comparePan && std::abs(a.pan[k] - b.pan[k]) > tolerance.pan) {
                ADD_FAILURE() << where.str() << " channel " << k << ": pan " << a.pan[k] << " vs " << b.pan[k];
                ++failures;
            }
        }
    }
}

TEST(XmOracle, NotesAndInstruments) {
    Module m = Base(2, 1, 16);
    m.At(0, 0, 0) = Cell{kC4, 1, 0, 0, 0};
    m.At(0, 0, 1) = Cell{kC4 - 12, 2, 0, 0, 0};
    m.At(0, 2, 0) = Cell{kC4 + 7, 2, 0, 0, 0};
    m.At(0, 4, 1) = Cell{kC4 + 3, 1, 0x30, 0, 0};
    m.At(0, 6, 0) = Cell{kC4 - 5, 0, 0, 0, 0};
    m.At(0, 8, 1) = Cell{kC4 + 1, 2, 0, 0, 0};
    m.At(0, 10, 0) = Cell{kC4 + 14, 1, 0x50, 0, 0};
    Compare(m, 16 * 6 + 12, Tolerance{});
}

TEST(XmOracle, ArpeggioAndPortamentos) {
    Module m = Base(2, 1, 16);
    m.At(0, 0, 0) = Cell{kC4, 1, 0, 0, 0x37};
    m.At(0, 1, 0) = Cell{0, 0, 0, 0, 0x37};
    m.At(0, 2, 0) = Cell{0, 0, 0, 1, 0x08};
    m.At(0, 3, 0) = Cell{0, 0, 0, 1, 0};
    m.At(0, 4, 0) = Cell{0, 0, 0, 2, 0x04};
    m.At(0, 6, 0) = Cell{kC4, 0, 0, 3, 0x08};
    m.At(0, 7, 0) = Cell{0, 0, 0, 3, 0};
    m.At(0, 8, 0) = Cell{0, 0, 0, 3, 0};
    m.At(0, 0, 1) = Cell{kC4 + 4, 2, 0, 2, 0x02};
    m.At(0, 1, 1) = Cell{0, 0, 0, 2, 0};
    m.At(0, 4, 1) = Cell{kC4 - 8, 0, 0, 3, 0x20};
    m.At(0, 5, 1) = Cell{0, 0, 0, 3, 0};
    Compare(m, 16 * 6, Tolerance{});
}

TEST(XmOracle, Vibrato) {
    Module m = Base(1, 1, 8);
    m.At(0, 0, 0) = Cell{kC4, 1, 0, 4, 0x44};
    m.At(0, 1, 0) = Cell{0, 0, 0, 4, 0x44};
    m.At(0, 2, 0) = Cell{0, 0, 0, 4, 0x28};
    m.At(0, 3, 0) = Cell{0, 0, 0, 4, 0};
    Tolerance tolerance;
    tolerance.cents = 2.0;
    Compare(m, 8 * 6, tolerance);
}

TEST(XmOracle, BreaksShortPatternsAndTheWrap) {
    Module m = Base(1, 3, 8);
    m.orders = {0, 1, 2, 1};
    m.patterns[1].rows = 4;
    m.patterns[1].cells.resize(4);
    m.At(0, 0, 0) = Cell{kC4, 1, 0, 0, 0};
    m.At(0, 3, 0) = Cell{0, 0, 0, 0x0D, 0x02};
    m.At(1, 1, 0) = Cell{kC4 + 2, 0, 0, 0, 0};
    m.At(2, 5, 0) = Cell{0, 0, 0, 0x0D, 0x00};
    m.speed = 3;
    Compare(m, 120, Tolerance{});
}

TEST(XmOracle, Panning) {
    Module m = Base(2, 1, 8);
    m.At(0, 0, 0) = Cell{kC4, 1, 0, 8, 0x20};
    m.At(0, 0, 1) = Cell{kC4, 2, 0, 8, 0xE0};
    m.At(0, 2, 0) = Cell{0, 0, 0, 8, 0x80};
    m.At(0, 4, 1) = Cell{0, 0, 0xC3, 0, 0};
    Compare(m, 8 * 6, Tolerance{});
}

TEST(XmOracle, EnvelopesKeyOffAndFadeout) {
    Module m = Base(1, 1, 16);
    xmtest::Instrument& instrument = m.instruments[0];
    instrument.volume.points = {{0, 64}, {10, 32}, {20, 48}, {40, 0}};
    instrument.volume.type = kXmEnvelopeOn | kXmEnvelopeSustain;
    instrument.volume.sustain = 2;
    instrument.fadeout = 0x200;
    m.At(0, 0, 0) = Cell{kC4, 1, 0, 0, 0};
    m.At(0, 6, 0) = Cell{97, 0, 0, 0, 0};
    Tolerance tolerance;
    tolerance.volume = 2.0;
    Compare(m, 16 * 6, tolerance);
}

}  // namespace
