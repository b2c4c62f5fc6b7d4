// The XM sequencer's cost per tick: a 32-channel module in which every channel plays a note on every
// row with an effect running on every tick (vibrato, arpeggio, portamentos, volume and panning slides)
// and volume and panning envelopes, so each tick updates the frequency and gains of every voice.
#include <benchmark/benchmark.h>

#include <vector>

#include "sound/xm_format.h"
#include "support/xm_builder.h"

namespace {

// Builds the module every benchmark here uses: 32 channels, speed 6, two 64-row patterns played in
// order, and two instruments with enveloped, looped samples.
xmtest::Module BusyModule() {
    xmtest::Module m;
    m.channels = 32;
    m.speed = 6;
    m.orders = {0, 1};
    for (int p = 0; p < 2; ++p) m.AddPattern(64);
    const std::uint8_t effects[][2] = {{4, 0x48}, {0, 0x37}, {1, 0x02}, {2, 0x03}, {3, 0x08}, {0, 0}, {4, 0x2A}, {0, 0x47}};
    const std::uint8_t columns[] = {0x61, 0x71, 0xB4, 0xD1, 0xE1, 0x40, 0x62, 0xF2};
    for (int p = 0; p < 2; ++p) {
        for (int r = 0; r < 64; ++r) {
            for (int k = 0; k < 32; ++k) {
                // One index picks both the effect pair and the volume-column byte, so neighbouring
                // channels on a row get different effects and each channel steps through all eight
                // in turn.
                const int pick = (r + k) % 8;
                xmtest::Cell& cell = m.At(p, r, k);
                // Notes run 25..72; for example, row 1 on channel 2 gives 25 + (7 + 6) % 48 = 38.
                cell.note = static_cast<std::uint8_t>(25 + (r * 7 + k * 3) % 48);
                // Channels alternate between instruments 1 and 2, the two pushed below.
                cell.instrument = static_cast<std::uint8_t>(1 + k % 2);
                cell.volume = columns[pick];
                cell.effect = effects[pick][0];
                cell.parameter = effects[pick][1];
            }
        }
    }
    for (int i = 0; i < 2; ++i) {
        xmtest::Instrument instrument;
        instrument.volume.points = {{0, 64}, {8, 40}, {30, 48}, {90, 0}};
        instrument.volume.type = kXmEnvelopeOn | kXmEnvelopeLoop;
        // The volume envelope loops between points 1 and 2 for as long as the note is held.
        instrument.volume.loopStart = 1;
        instrument.volume.loopEnd = 2;
        instrument.panning.points = {{0, 32}, {20, 10}, {40, 54}};
        instrument.panning.type = kXmEnvelopeOn;
        instrument.fadeout = 0x100;
        xmtest::Sample sample;
        // The second instrument's sample is 16-bit; the wave values stay within -100..99.
        sample.sixteenBit = i == 1;
        for (int k = 0; k < 2000; ++k) sample.wave.push_back(static_cast<std::int16_t>((k * 37) % 200 - 100));
        sample.loopBits = 1;
        sample.loopStart = 100;
        // The loop covers samples 100..1599 of the 2000.
        sample.loopLength = 1500;
        instrument.samples.push_back(sample);
        m.instruments.push_back(instrument);
    }
    return m;
}

void BM_XmTick32Channels(benchmark::State& state) {
    const std::vector<std::uint8_t> bytes = xmtest::Build(BusyModule());
    XmSong* song = xmtest::LoadModule(bytes);
    if (!song) {
        state.SkipWithError("module did not load");
        return;
    }
    // Playback has to start before the first XmTick, which is why it sits outside the timed loop.
    xmtest::XmStartPlayback(song);
    for (auto _ : state) {
        XmTick(song);
        // Reading voice 0's step fraction keeps the tick's work observed.
        benchmark::DoNotOptimize(g_xmVoices[0].stepFraction);
    }
    state.SetItemsProcessed(state.iterations());
    XmFree(song);
}

// Times a full load and free of the built bytes on every iteration.
void BM_XmLoad(benchmark::State& state) {
    const std::vector<std::uint8_t> bytes = xmtest::Build(BusyModule());
    for (auto _ : state) {
        XmSong* song = xmtest::LoadModule(bytes);
        benchmark::DoNotOptimize(song);
        XmFree(song);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

}  // namespace

BENCHMARK(BM_XmTick32Channels);
BENCHMARK(BM_XmLoad);
BENCHMARK_MAIN();
