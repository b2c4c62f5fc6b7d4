/*
 * Builds XM module files in memory from a Module description and feeds the bytes to the XM loader.
 * Build writes the header and the patterns, then each instrument followed by its sample headers
 * and delta-coded sample data. It records each block's offset in a Layout, so tests can patch
 * fields afterwards with Put8, Put16 and Put32. UseModuleBytes points the loader's stream
 * callbacks at a vector that must outlive the load, and XmStartPlayback resets the global
 * channels, the voices and the song position.
 */
#include "support/xm_builder.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace xmtest {

namespace {

// The header size counts from its own field through the order table: 4 + 8 fields of 2 bytes + 256
// = 276.
constexpr std::uint32_t kHeaderSize = 276;
// The total of the instrument header bytes Build writes, from the size field through the 22
// trailing zero bytes.
constexpr std::uint32_t kInstrumentSize = 263;
// The size field (4) + name (22) + type (1) + sample count (2) = 29, exactly what the empty branch
// writes.
constexpr std::uint32_t kEmptyInstrumentSize = 29;
// Length, loop start and loop length (4 each) + 6 single bytes + a 22-byte name = 40.
constexpr std::uint32_t kSampleHeaderSize = 40;

struct Writer {
    std::vector<std::uint8_t> bytes;
    void U8(std::uint32_t v) { bytes.push_back(static_cast<std::uint8_t>(v)); }
    // Little-endian, low byte first.
    void U16(std::uint32_t v) {
        U8(v & 0xFF);
        U8((v >> 8) & 0xFF);
    }
    void U32(std::uint32_t v) {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    void Zeros(std::size_t n) { bytes.insert(bytes.end(), n, 0); }
    void Text(const char* s, std::size_t n) {
        const std::size_t length = std::strlen(s);
        // Pads with zeros up to n bytes and cuts off longer strings.
        for (std::size_t i = 0; i < n; ++i) U8(i < length ? static_cast<std::uint8_t>(s[i]) : 0);
    }
};

std::vector<std::uint8_t> PackCells(const Pattern& pattern) {
    Writer w;
    for (const Cell& c : pattern.cells) {
        // Full form writes five raw bytes unless the note has bit 7 set, which would read as
        // packing flags; such cells fall through to the packed form.
        if (pattern.form == Form::Full && c.note < 0x80) {
            w.U8(c.note);
            w.U8(c.instrument);
            w.U8(c.volume);
            w.U8(c.effect);
            w.U8(c.parameter);
            continue;
        }
        const std::uint8_t fields[5] = {c.note, c.instrument, c.volume, c.effect, c.parameter};
        // Bit 7 marks a packed cell, and bits 0 to 4 say which of note, instrument, volume, effect
        // and parameter follow. Example: note 49, effect 0x0F, parameter 3 gives 0x80|1|8|16 =
        // 0x99, followed by 49, 0x0F, 3.
        std::uint8_t flags = 0x80;
        for (int f = 0; f < 5; ++f) {
            if (fields[f] != 0) flags = static_cast<std::uint8_t>(flags | (1 << f));
        }
        w.U8(flags);
        for (int f = 0; f < 5; ++f) {
            if (fields[f] != 0) w.U8(fields[f]);
        }
    }
    return w.bytes;
}

void WriteEnvelopePoints(Writer& w, const Envelope& envelope) {
    // Always 12 points (48 bytes): points past 12 are not written, and missing ones are zero.
    for (std::size_t p = 0; p < 12; ++p) {
        if (p < envelope.points.size()) {
            w.U16(envelope.points[p].first);
            w.U16(envelope.points[p].second);
        } else {
            w.U32(0);
        }
    }
}

// Set by UseModuleBytes; the vector it points at must stay alive while the loader reads.
const std::vector<std::uint8_t>* s_moduleBytes = nullptr;

void* OpenModuleBytes(const char*) {
    // calloc zero-fills the stream, so fields other than size and data start at zero;
    // CloseModuleBytes frees it with free to match.
    auto* stream = static_cast<MemoryStream*>(std::calloc(1, sizeof(MemoryStream)));
    stream->size = static_cast<std::int32_t>(s_moduleBytes->size());
    stream->data = s_moduleBytes->data();
    return stream;
}

void CloseModuleBytes(void* handle) { std::free(handle); }

}  // namespace

int Module::AddPattern(int rows, Form form) {
    Pattern pattern;
    pattern.rows = rows;
    pattern.form = form;
    // Cells are sized rows × channels, so channels must be set before patterns are added.
    pattern.cells.resize(static_cast<std::size_t>(rows * channels));
    patterns.push_back(pattern);
    return static_cast<int>(patterns.size()) - 1;
}

Cell& Module::At(int pattern, int row, int channel) {
    // Cells are row-major at row*channels + channel; at() throws when that index or the pattern is
    // out of range.
    return patterns.at(static_cast<std::size_t>(pattern)).cells.at(static_cast<std::size_t>(row * channels + channel));
}

void Module::AddOneSampleInstrument(const Sample& sample) {
    Instrument instrument;
    instrument.samples.push_back(sample);
    instruments.push_back(instrument);
}

Module OneSampleModule(int channels, int patterns, int rows, const Sample& sample) {
    Module m;
    m.channels = channels;
    // Clears the default orders so each pattern appears once in the order list, in sequence.
    m.orders.clear();
    for (int p = 0; p < patterns; ++p) {
        m.AddPattern(rows);
        m.orders.push_back(static_cast<std::uint8_t>(p));
    }
    m.AddOneSampleInstrument(sample);
    return m;
}

std::vector<std::uint8_t> Build(const Module& m, Layout* layout) {
    Layout local;
    Layout& at = layout ? *layout : local;
    // Resets the caller's Layout so no offsets from an earlier build remain.
    at = Layout{};
    Writer w;
    w.Text("Extended Module: ", 17);
    w.Text("test module", 20);
    w.U8(0x1A);
    w.Text("builder", 20);
    w.U16(0x0104);
    w.U32(kHeaderSize);
    w.U16(static_cast<std::uint32_t>(m.orders.size()));
    w.U16(m.restart);
    w.U16(static_cast<std::uint32_t>(m.channels));
    w.U16(static_cast<std::uint32_t>(m.patterns.size()));
    w.U16(static_cast<std::uint32_t>(m.instruments.size()));
    w.U16(m.flags);
    w.U16(m.speed);
    w.U16(m.tempo);
    // The order table is always 256 bytes, padded with zeros.
    for (std::size_t i = 0; i < 256; ++i) w.U8(i < m.orders.size() ? m.orders[i] : 0);

    for (const Pattern& pattern : m.patterns) {
        at.patterns.push_back(w.bytes.size());
        const std::vector<std::uint8_t> data = pattern.form == Form::Empty ? std::vector<std::uint8_t>{} : PackCells(pattern);
        // The pattern's size field is 16 bits wide.
        if (data.size() > 0xFFFF) throw std::length_error("pattern data above 65,535 bytes");
        // Pattern header length 9: length (4) + packing type (1) + rows (2) + data size (2).
        w.U32(9);
        w.U8(0);
        w.U16(static_cast<std::uint32_t>(pattern.rows));
        w.U16(static_cast<std::uint32_t>(data.size()));
        w.bytes.insert(w.bytes.end(), data.begin(), data.end());
    }

    for (const Instrument& instrument : m.instruments) {
        at.instruments.push_back(w.bytes.size());
        // Every instrument, even an empty one, gets its own sample header and data lists, so
        // Layout's indices line up with the instruments.
        at.sampleHeaders.emplace_back();
        at.sampleData.emplace_back();
        if (instrument.samples.empty()) {
            w.U32(kEmptyInstrumentSize);
            w.Text("empty", 22);
            w.U8(0);
            w.U16(0);
            continue;
        }
        w.U32(kInstrumentSize);
        w.Text("instrument", 22);
        w.U8(0);
        w.U16(static_cast<std::uint32_t>(instrument.samples.size()));
        w.U32(kSampleHeaderSize);
        for (std::uint8_t s : instrument.map) w.U8(s);
        WriteEnvelopePoints(w, instrument.volume);
        WriteEnvelopePoints(w, instrument.panning);
        w.U8(static_cast<std::uint32_t>(instrument.volume.points.size()));
        w.U8(static_cast<std::uint32_t>(instrument.panning.points.size()));
        w.U8(instrument.volume.sustain);
        w.U8(instrument.volume.loopStart);
        w.U8(instrument.volume.loopEnd);
        w.U8(instrument.panning.sustain);
        w.U8(instrument.panning.loopStart);
        w.U8(instrument.panning.loopEnd);
        w.U8(instrument.volume.type);
        w.U8(instrument.panning.type);
        w.Zeros(4);  // vibrato type, sweep, depth, rate
        w.U16(instrument.fadeout);
        w.Zeros(22);
        for (const Sample& sample : instrument.samples) {
            at.sampleHeaders.back().push_back(w.bytes.size());
            // Lengths and loop points are stored in bytes, so a 16-bit sample of 100 frames
            // records 200.
            const std::uint32_t unit = sample.sixteenBit ? 2 : 1;
            w.U32(static_cast<std::uint32_t>(sample.wave.size()) * unit);
            w.U32(sample.loopStart * unit);
            w.U32(sample.loopLength * unit);
            w.U8(sample.volume);
            w.U8(static_cast<std::uint8_t>(sample.finetune));
            w.U8(static_cast<std::uint32_t>(sample.loopBits | (sample.sixteenBit ? 0x10 : 0)));
            w.U8(sample.panning);
            w.U8(static_cast<std::uint8_t>(sample.relativeNote));
            w.U8(0);
            w.Text("sample", 22);
        }
        for (const Sample& sample : instrument.samples) {
            at.sampleData.back().push_back(w.bytes.size());
            std::int32_t previous = 0;
            for (std::int16_t v : sample.wave) {
                // Each stored value is the change from the previous sample, cut to 8 or 16 bits: a
                // wave 10, 15, 12 stores 10, 5, -3 (0xFD in 8 bits).
                const std::uint32_t delta = static_cast<std::uint32_t>(v - previous);
                previous = v;
                if (sample.sixteenBit) {
                    w.U16(delta & 0xFFFF);
                } else {
                    w.U8(delta & 0xFF);
                }
            }
        }
    }
    return w.bytes;
}

void Put8(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint8_t v) { bytes.at(at) = v; }

void Put16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t v) {
    Put8(bytes, at, static_cast<std::uint8_t>(v & 0xFF));
    Put8(bytes, at + 1, static_cast<std::uint8_t>(v >> 8));
}

void Put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t v) {
    Put16(bytes, at, static_cast<std::uint16_t>(v & 0xFFFF));
    Put16(bytes, at + 2, static_cast<std::uint16_t>(v >> 16));
}

void UseModuleBytes(const std::vector<std::uint8_t>& bytes) {
    s_moduleBytes = &bytes;
    // The callbacks are global, so a later call replaces the bytes of any earlier one.
    XmSetStreamCallbacks(&OpenModuleBytes, &CloseModuleBytes, &MemStreamRead, &MemStreamSeek, &MemStreamTell);
}

XmSong* LoadModule(const std::vector<std::uint8_t>& bytes, XmSampleDataCallback callback) {
    UseModuleBytes(bytes);
    return XmCreate("module", callback);
}

void XmStartPlayback(XmSong* song) {
    // Clears every channel and voice and gives each voice its own index; channel k then takes
    // voice k and the empty sample, so no channel holds a null sample.
    for (XmChannel& channel : g_xmChannels) channel = XmChannel{};
    for (int v = 0; v < kXmVoices; ++v) {
        g_xmVoices[v] = XmVoice{};
        g_xmVoices[v].index = v;
    }
    for (int k = 0; k < kXmMaxChannels; ++k) {
        g_xmChannels[k].voice = &g_xmVoices[k];
        g_xmChannels[k].sample = &XmEmptySample;
    }
    // The speed falls back to 6 when the song sets none.
    song->speed = song->defaultSpeed > 0 ? song->defaultSpeed : 6;
    song->tick = 0;
    song->patternDelay = 0;
    song->currentOrder = 0;
    song->currentRow = 0;
    song->nextOrder = 0;
    song->nextRow = 0;
    song->masterVolume = 64;
}

}  // namespace xmtest
