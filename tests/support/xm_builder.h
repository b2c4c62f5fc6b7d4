// Writes XM modules in memory for the replayer's tests and benchmark: header, order table, patterns in
// packed or full cell form, instruments with envelopes, 8- and 16-bit samples with loops. The layout of
// a built module is returned so that a test can override any raw field for malformed cases.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "sound/xm_format.h"

namespace xmtest {

struct Cell {
    std::uint8_t note = 0;
    std::uint8_t instrument = 0;
    std::uint8_t volume = 0;
    std::uint8_t effect = 0;
    std::uint8_t parameter = 0;
};

// Packed: a flag byte and the non-zero fields; Full: a note byte and the four other fields;
// Empty: packed size 0, no data bytes at all.
enum class Form { Packed, Full, Empty };

struct Pattern {
    int rows = 64;
    Form form = Form::Packed;
    std::vector<Cell> cells;  // rows x channels, row by row
};

struct Envelope {
    std::vector<std::pair<std::uint16_t, std::uint16_t>> points;  // (tick, value)
    std::uint8_t type = 0;  // 1 on, 2 sustain, 4 loop
    std::uint8_t sustain = 0;
    std::uint8_t loopStart = 0;
    std::uint8_t loopEnd = 0;
};

struct Sample {
    std::vector<std::int16_t> wave;  // the samples (-128..127 for 8-bit data)
    bool sixteenBit = false;
    std::uint8_t loopBits = 0;  // bit 0 forward, bit 1 ping-pong
    std::uint32_t loopStart = 0;   // in samples
    std::uint32_t loopLength = 0;  // in samples
    std::uint8_t volume = 64;
    std::int8_t finetune = 0;
    std::uint8_t panning = 128;
    std::int8_t relativeNote = 0;
};

struct Instrument {
    std::array<std::uint8_t, 96> map{};  // sample number per note
    Envelope volume;
    Envelope panning;
    std::uint16_t fadeout = 0;  // as in the file (the loader doubles it)
    std::vector<Sample> samples;
};

struct Module {
    int channels = 2;
    std::vector<std::uint8_t> orders{0};
    std::uint16_t restart = 0;
    std::uint16_t flags = 1;  // linear frequencies
    std::uint16_t speed = 6;
    std::uint16_t tempo = 125;
    std::vector<Pattern> patterns;
    std::vector<Instrument> instruments;

    // Adds a pattern of empty cells and returns its number.
    int AddPattern(int rows, Form form = Form::Packed);
    Cell& At(int pattern, int row, int channel);
    // Adds an instrument without envelopes whose every note plays `sample`.
    void AddOneSampleInstrument(const Sample& sample);
};

// `channels` channels, `patterns` empty patterns of `rows` rows played once each in order, and one
// instrument whose every note plays `sample`.
Module OneSampleModule(int channels, int patterns, int rows, const Sample& sample);

// Header fields (offsets from the file's start).
constexpr std::size_t kHeaderSizeAt = 60;
constexpr std::size_t kSongLengthAt = 64;
constexpr std::size_t kRestartAt = 66;
constexpr std::size_t kChannelsAt = 68;
constexpr std::size_t kPatternCountAt = 70;
constexpr std::size_t kInstrumentCountAt = 72;
constexpr std::size_t kFlagsAt = 74;
constexpr std::size_t kSpeedAt = 76;
constexpr std::size_t kTempoAt = 78;
constexpr std::size_t kOrdersAt = 80;
// Instrument fields (offsets from the instrument's start).
constexpr std::size_t kInstrumentSizeAt = 0;
constexpr std::size_t kSampleCountAt = 27;
constexpr std::size_t kMapAt = 33;
constexpr std::size_t kVolumePointsAt = 129;
constexpr std::size_t kPanningPointsAt = 177;
constexpr std::size_t kVolumeCountAt = 225;
constexpr std::size_t kPanningCountAt = 226;
constexpr std::size_t kVolumeSustainAt = 227;
constexpr std::size_t kVolumeLoopStartAt = 228;
constexpr std::size_t kVolumeLoopEndAt = 229;
constexpr std::size_t kVolumeTypeAt = 233;
constexpr std::size_t kFadeoutAt = 239;
// Sample header fields (offsets from the header's start).
constexpr std::size_t kSampleLengthAt = 0;
constexpr std::size_t kLoopStartAt = 4;
constexpr std::size_t kLoopLengthAt = 8;
constexpr std::size_t kSampleTypeAt = 14;

// Where the parts of a built module lie.
struct Layout {
    std::vector<std::size_t> patterns;                   // each pattern's 9-byte header
    std::vector<std::size_t> instruments;                // each instrument's start
    std::vector<std::vector<std::size_t>> sampleHeaders;  // per instrument, each 40-byte header
    std::vector<std::vector<std::size_t>> sampleData;     // per instrument, each sample's data
};

std::vector<std::uint8_t> Build(const Module& module, Layout* layout = nullptr);

void Put8(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint8_t v);
void Put16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t v);
void Put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t v);

// Installs stream callbacks whose every open reads these bytes (kept by the caller while in use).
void UseModuleBytes(const std::vector<std::uint8_t>& bytes);
struct SongDeleter {
    void operator()(XmSong* song) const { XmFree(song); }
};
using SongPtr = std::unique_ptr<XmSong, SongDeleter>;

// Loads the bytes through XmCreate; null when the loader refuses them.
XmSong* LoadModule(const std::vector<std::uint8_t>& bytes, XmSampleDataCallback callback = nullptr);

// Starts playback as the output side would: channels and voices cleared, voice k for channel k, the
// speed from the song (6 when it has none), order 0 and row 0 next, master volume 64.
void XmStartPlayback(XmSong* song);

}  // namespace xmtest
