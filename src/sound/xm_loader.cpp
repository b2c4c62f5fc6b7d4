// The XM loader: reads a module through the stream layer into a song (patterns, instruments with
// envelopes, samples from the module or from sample bank B), frees it again, stops the output side, and
// the command that creates a song.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/message_box.h"
#include "runtime/command.h"
#include "sound/sound_state.h"
#include "sound/xm_format.h"

XmSample XmEmptySample = {};
XmInstrument XmEmptyInstrument = {};
XmSong* g_xmSong = nullptr;
std::int32_t g_xmMixRate = 44100;
XmOutputState g_xmOutput;

namespace {

constexpr char kSignature[] = "Extended Module: ";
constexpr std::int32_t kSignatureBytes = 17;
constexpr std::int64_t kHeaderSizeOffset = 60;
constexpr std::int32_t kEmptyPatternRows = 64;
constexpr std::int32_t kSampleHeaderSkip = 23;  // reserved byte and name

std::uint8_t ReadU8(XmStream* stream) {
    std::uint8_t b = 0;
    XmStreamRead(&b, 1, stream);
    return b;
}

std::uint16_t ReadU16(XmStream* stream) {
    std::uint8_t b[2] = {};
    XmStreamRead(b, 2, stream);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::uint32_t ReadU32(XmStream* stream) {
    std::uint8_t b[4] = {};
    XmStreamRead(b, 4, stream);
    return std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) | (std::uint32_t{b[3]} << 24);
}

void Skip(XmStream* stream, std::int64_t bytes) { XmStreamSeek(stream, bytes, 1); }

// The stream's size in bytes; the position is kept.
std::int64_t StreamSize(XmStream* stream) {
    const std::int32_t here = XmStreamTell(stream);
    XmStreamSeek(stream, 0, 2);
    const std::int64_t size = XmStreamTell(stream);
    XmStreamSeek(stream, here, 0);
    return size;
}

// Reads channel count x row count cells, each a flag byte and the fields it names, or a note and the
// four other fields. Bytes the stream does not have read as 0.
void DecodeCells(XmStream* stream, std::uint8_t* cells, std::int64_t cellCount) {
    for (std::int64_t c = 0; c < cellCount; ++c) {
        std::uint8_t* cell = cells + c * kXmCellBytes;
        const std::uint8_t b = ReadU8(stream);
        if (b & 0x80) {
            for (int field = 0; field < kXmCellBytes; ++field) {
                if (b & (1 << field)) cell[field] = ReadU8(stream);
            }
        } else {
            cell[0] = b;
            XmStreamRead(cell + 1, 4, stream);
        }
        // 97 is the key-off; the other values past the last note name no note.
        if (cell[0] == 97) {
            cell[0] = kXmKeyOff;
        } else if (cell[0] > 97 && cell[0] != kXmKeyOff) {
            cell[0] = 0;
        }
        if (cell[1] > 128) cell[1] = 0;
    }
}

void ReadEnvelopePoints(XmStream* stream, XmEnvelopePoint* points) {
    for (int p = 0; p < kXmEnvelopePoints; ++p) {
        points[p].x = ReadU16(stream);
        points[p].y = ReadU16(stream);
    }
}

// Keeps an envelope inside its 12 points: the count is bounded, a sustain point or loop end beyond the
// 12 switches that feature off (no point the envelope passes could be it), and fewer than 2 points switch
// the envelope off. A loop start beyond the 12 stays: the loop end jumps there, past the points, and the
// envelope holds (the step never reads that point). A sustain or loop point within the 12 but at or past
// the point count stays as the module has it.
void BoundEnvelope(std::uint8_t& count, std::uint8_t& type, std::uint8_t sustain, std::uint8_t loopEnd) {
    count = std::min<std::uint8_t>(count, kXmEnvelopePoints);
    if (sustain >= kXmEnvelopePoints) type &= static_cast<std::uint8_t>(~kXmEnvelopeSustain);
    if (loopEnd >= kXmEnvelopePoints) type &= static_cast<std::uint8_t>(~kXmEnvelopeLoop);
    if (count < 2) type = 0;
}

// Reads a sample header (40 bytes) into a new record; the loop is kept inside the sample.
XmSample* ReadSampleHeader(XmStream* stream, std::uint32_t& byteLength) {
    auto* sample = static_cast<XmSample*>(std::calloc(1, sizeof(XmSample)));
    if (!sample) return nullptr;
    sample->length = ReadU32(stream);
    sample->loopStart = ReadU32(stream);
    sample->loopLength = ReadU32(stream);
    sample->volume = ReadU8(stream);
    sample->finetune = static_cast<std::int8_t>(ReadU8(stream));
    sample->loopType = kXmLoopNone;
    sample->bits = 8;
    const std::uint8_t type = ReadU8(stream);
    if (type & 1) sample->loopType = kXmLoopForward;
    if (type & 2) sample->loopType = kXmLoopPingPong;  // wins when both bits are set
    if (type & 0x10) sample->bits = 16;
    byteLength = sample->length;

    if (sample->loopType == kXmLoopNone) {
        sample->loopStart = 0;
        sample->loopLength = sample->length;
    }
    if (sample->bits == 16) {  // bytes to samples
        sample->length /= 2;
        sample->loopStart /= 2;
        sample->loopLength /= 2;
    }
    if (sample->loopLength == 0) {
        sample->loopStart = 0;
        sample->loopLength = sample->length;
        sample->loopType = kXmLoopNone;
    }
    // A loop that starts past the data is no loop; one that ends past it ends with the data.
    if (sample->loopStart >= sample->length) {
        sample->loopStart = 0;
        sample->loopLength = sample->length;
        sample->loopType = kXmLoopNone;
    } else if (std::uint64_t{sample->loopStart} + sample->loopLength > sample->length) {
        sample->loopLength = sample->length - sample->loopStart;
    }
    sample->panning = ReadU8(stream);
    sample->relativeNote = static_cast<std::int8_t>(ReadU8(stream));
    Skip(stream, kSampleHeaderSkip);
    return sample;
}

// Reads (or takes from the callback) a sample's data as 16-bit samples. False when memory runs out.
bool ReadSampleData(XmSong* song, XmStream* stream, XmSample* sample, std::uint32_t byteLength,
                    std::int32_t instrumentIndex, std::int32_t sampleIndex) {
    const std::uint64_t length = sample->length;
    const std::uint64_t bytes = std::uint64_t{sample->bits} * length / 8;
    auto* staging = static_cast<std::uint8_t*>(std::calloc(2 * length + 16, 1));
    if (!staging) return false;
    if (song->sampleDataCallback) {
        song->sampleDataCallback(staging, static_cast<std::uint32_t>(bytes), sample->bits, instrumentIndex,
                                 sampleIndex);
        Skip(stream, byteLength);
    } else {
        XmStreamRead(staging, static_cast<std::int32_t>(bytes), stream);
        // Mended fault: an odd byte length of 16-bit data leaves one byte that belongs to no sample.
        // Reading only the whole samples would leave it in the stream and shift every later sample and
        // instrument of the module by one byte; it is skipped.
        Skip(stream, std::int64_t{byteLength} - static_cast<std::int64_t>(bytes));
    }
    if (sample->bits == 8) {
        for (std::uint64_t k = 0; k < length; ++k) {
            sample->data[k] = static_cast<std::int16_t>(static_cast<std::int8_t>(staging[k]) * 256);
        }
        sample->bits = 16;
        std::free(staging);
    } else {
        std::free(sample->data);
        sample->data = reinterpret_cast<std::int16_t*>(staging);
    }
    if (!song->sampleDataCallback) {
        // Module data is stored as differences: a running 16-bit sum gives the samples back.
        std::uint16_t sum = 0;
        for (std::uint64_t k = 0; k < length; ++k) {
            sum = static_cast<std::uint16_t>(sum + static_cast<std::uint16_t>(sample->data[k]));
            sample->data[k] = static_cast<std::int16_t>(sum);
        }
    }
    // The guard sample after the loop lets an interpolating mixer read one past the loop's end.
    const std::uint64_t end = std::uint64_t{sample->loopStart} + sample->loopLength;
    if (sample->loopType == kXmLoopForward) {
        sample->data[end] = sample->data[sample->loopStart];
    } else if (sample->loopType == kXmLoopPingPong) {
        sample->data[end] = sample->data[end - 1];
    }
    return true;
}

// Channels and voices that hold the sample let go of it.
void ForgetSample(const XmSample* sample) {
    for (XmChannel& channel : g_xmChannels) {
        if (channel.sample == sample) channel.sample = &XmEmptySample;
    }
    for (XmVoice& voice : g_xmVoices) {
        if (voice.sample == sample) voice.sample = nullptr;
    }
}

// The memory stream's close: its record is one block.
void CloseMemStream(void* handle) { std::free(handle); }

}  // namespace

bool XmLoad(XmSong* song, XmStream* stream) {
    char signature[kSignatureBytes] = {};
    XmStreamSeek(stream, 0, 0);
    if (XmStreamRead(signature, kSignatureBytes, stream) < kSignatureBytes ||
        std::memcmp(signature, kSignature, kSignatureBytes) != 0) {
        return false;
    }
    song->tickCallback = &XmTick;
    song->globalVolume = 64;
    const std::int64_t streamSize = StreamSize(stream);

    // Header.
    XmStreamSeek(stream, kHeaderSizeOffset, 0);
    const std::uint32_t headerSize = ReadU32(stream);
    song->songLength = static_cast<std::int16_t>(ReadU16(stream));
    song->restartPosition = static_cast<std::int16_t>(ReadU16(stream));
    song->channelCount = static_cast<std::int16_t>(ReadU16(stream));
    const std::int32_t headerPatterns = ReadU16(stream);
    std::uint8_t block[264] = {};
    XmStreamRead(block, sizeof block, stream);
    song->instrumentCount = static_cast<std::int16_t>(block[0] | (block[1] << 8));
    song->flags = static_cast<std::uint16_t>(block[2] | (block[3] << 8));
    song->defaultSpeed = static_cast<std::int16_t>(block[4] | (block[5] << 8));
    song->defaultTempo = static_cast<std::int16_t>(block[6] | (block[7] << 8));
    std::memcpy(song->order, block + 8, sizeof song->order);
    XmStreamSeek(stream, kHeaderSizeOffset + headerSize, 0);

    // The channel table has 32 channels; the order table 256 entries, which the restart must name.
    if (song->channelCount < 0 || song->channelCount > kXmMaxChannels) return false;
    song->songLength = std::clamp<std::int16_t>(song->songLength, 0, 256);
    if (song->restartPosition < 0 || song->restartPosition >= song->songLength) song->restartPosition = 0;

    // Patterns.
    song->usedPatternCount = 0;
    for (std::int32_t i = 0; i < song->songLength; ++i) {
        song->usedPatternCount = std::max(song->usedPatternCount, song->order[i] + 1);
    }
    song->patternCount = std::max(headerPatterns, song->usedPatternCount);
    if (song->patternCount > 0) {
        song->patterns = static_cast<XmPattern*>(std::calloc(static_cast<std::size_t>(song->patternCount), sizeof(XmPattern)));
        if (!song->patterns) return false;
    }
    const std::int64_t channels = song->channelCount;
    for (std::int32_t p = 0; p < headerPatterns; ++p) {
        XmPattern& pattern = song->patterns[p];
        Skip(stream, 4);  // header length: the header is taken as these 9 bytes
        (void)ReadU8(stream);  // packing type
        pattern.rowCount = ReadU16(stream);
        const std::uint16_t packedSize = ReadU16(stream);
        const std::int64_t cellCount = channels * pattern.rowCount;
        if (cellCount == 0) continue;
        pattern.cells = static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(cellCount), kXmCellBytes));
        if (!pattern.cells) return false;
        if (packedSize != 0) DecodeCells(stream, pattern.cells, cellCount);
    }
    for (std::int32_t p = headerPatterns; p < song->usedPatternCount; ++p) {
        XmPattern& pattern = song->patterns[p];
        pattern.rowCount = kEmptyPatternRows;
        if (channels == 0) continue;
        pattern.cells = static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(channels * kEmptyPatternRows), kXmCellBytes));
        if (!pattern.cells) return false;
    }

    // Instruments.
    if (song->instrumentCount > 0) {
        song->instruments =
            static_cast<XmInstrument*>(std::calloc(static_cast<std::size_t>(song->instrumentCount), sizeof(XmInstrument)));
        if (!song->instruments) return false;
    }
    if (song->instrumentCount < 1) return true;
    // Sample data from the module cannot be longer than the module; from the bank, than the bank.
    const std::int64_t sampleByteLimit = song->sampleDataCallback ? std::int64_t{kSampleBankBytes} : streamSize;
    for (std::int32_t i = 0; i < song->instrumentCount; ++i) {
        XmInstrument& instrument = song->instruments[i];
        const std::int64_t start = XmStreamTell(stream);
        const std::uint32_t instrumentSize = ReadU32(stream);
        Skip(stream, 23);  // name and type
        const std::uint16_t sampleCount = ReadU16(stream);
        if (sampleCount > kXmSampleSlots) return false;
        instrument.sampleCount = sampleCount;
        if (sampleCount == 0) {
            std::fill(std::begin(instrument.samples), std::end(instrument.samples), &XmEmptySample);
            XmStreamSeek(stream, start + instrumentSize, 0);
            continue;
        }
        Skip(stream, 4);  // sample header size: the headers are taken as 40 bytes
        XmStreamRead(instrument.noteToSample, kXmNotes, stream);
        ReadEnvelopePoints(stream, instrument.volumePoints);
        ReadEnvelopePoints(stream, instrument.panningPoints);
        instrument.volumePointCount = ReadU8(stream);
        instrument.panningPointCount = ReadU8(stream);
        instrument.volumeSustain = ReadU8(stream);
        instrument.volumeLoopStart = ReadU8(stream);
        instrument.volumeLoopEnd = ReadU8(stream);
        instrument.panningSustain = ReadU8(stream);
        instrument.panningLoopStart = ReadU8(stream);
        instrument.panningLoopEnd = ReadU8(stream);
        instrument.volumeType = ReadU8(stream);
        instrument.panningType = ReadU8(stream);
        instrument.vibratoType = ReadU8(stream);
        instrument.vibratoSweep = ReadU8(stream);
        instrument.vibratoDepth = ReadU8(stream);
        instrument.vibratoRate = ReadU8(stream);
        instrument.fadeout = static_cast<std::uint16_t>(ReadU16(stream) * 2);
        BoundEnvelope(instrument.volumePointCount, instrument.volumeType, instrument.volumeSustain,
                      instrument.volumeLoopEnd);
        BoundEnvelope(instrument.panningPointCount, instrument.panningType, instrument.panningSustain,
                      instrument.panningLoopEnd);
        XmStreamSeek(stream, start + instrumentSize, 0);

        std::uint32_t byteLengths[kXmSampleSlots] = {};
        for (std::int32_t s = 0; s < sampleCount; ++s) {
            XmSample* sample = ReadSampleHeader(stream, byteLengths[s]);
            if (!sample) return false;
            instrument.samples[s] = sample;
            if (byteLengths[s] > sampleByteLimit) return false;
            if (sample->length > 0) {
                sample->data = static_cast<std::int16_t*>(std::calloc(2 * std::size_t{sample->length} + 16, 1));
                if (!sample->data) return false;
            }
        }
        for (std::int32_t s = sampleCount; s < kXmSampleSlots; ++s) instrument.samples[s] = &XmEmptySample;
        for (std::int32_t s = 0; s < sampleCount; ++s) {
            XmSample* sample = instrument.samples[s];
            if (sample->length == 0) continue;
            if (!ReadSampleData(song, stream, sample, byteLengths[s], i, s)) return false;
        }
    }
    return true;
}

XmSong* XmCreate(const char* name, XmSampleDataCallback callback) {
    auto* song = static_cast<XmSong*>(std::calloc(1, sizeof(XmSong)));
    if (!song) return nullptr;
    XmStream* stream = XmStreamOpen(name);
    if (!stream) {
        std::free(song);
        return nullptr;
    }
    song->sampleDataCallback = callback;
    const bool loaded = XmLoad(song, stream);
    XmStreamClose(stream);
    if (!loaded) {
        XmFree(song);
        return nullptr;
    }
    return song;
}

bool XmFree(XmSong* song) {
    if (!song) return false;
    while (g_xmOutput.mixerBusy.load() != 0) std::this_thread::yield();
    XmStopOutput(song);
    if (song->instruments) {
        for (std::int32_t i = 0; i < song->instrumentCount; ++i) {
            XmInstrument& instrument = song->instruments[i];
            const std::int32_t count = std::clamp(instrument.sampleCount, 0, kXmSampleSlots);
            for (std::int32_t s = 0; s < count; ++s) {
                XmSample* sample = instrument.samples[s];
                if (!sample || sample == &XmEmptySample) continue;
                ForgetSample(sample);
                std::free(sample->data);
                std::free(sample);
            }
        }
        std::free(song->instruments);
    }
    if (song->patterns) {
        for (std::int32_t p = 0; p < song->patternCount; ++p) std::free(song->patterns[p].cells);
        std::free(song->patterns);
    }
    if (g_xmSong == song) g_xmSong = nullptr;
    std::free(song);
    return true;
}

bool XmStopOutput(XmSong* song) {
    if (!song) return false;
    XmOutputState& out = g_xmOutput;
    out.stopRequest.store(1);
    while (out.mixerBusy.load() != 0) std::this_thread::yield();
    if (out.outputThread.load() != 0) {
        while (out.outputFinished.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        out.outputThread.store(0);
    }
    std::free(out.mixBuffer);
    out.mixBuffer = nullptr;
    if (out.waveData) {
        out.waveFlags &= ~2u;  // no longer prepared
        std::free(out.waveData);
        out.waveData = nullptr;
    }
    out.currentState = 0;
    std::free(out.secondBuffer);
    out.secondBuffer = nullptr;
    out.stateWords[0] = 0;
    out.stateWords[1] = 0;
    return true;
}

// p1 sample source (0 the module, 1 sample bank B), string: module name.
void OpLoadXm() {
    char name[kStringMaxChars + 1];
    CopyCommandString(g_pc, name, kStringMaxChars);
    XmSetStreamCallbacks(&MemStreamOpen, &CloseMemStream, &MemStreamRead, &MemStreamSeek, &MemStreamTell);
    const std::int16_t source = ReadParam(g_pc, 1);
    XmSong* previous = g_xmSong;
    if (source == 0) {
        g_xmSong = XmCreate(name, nullptr);
    } else if (source == 1) {
        g_xmSong = XmCreate(name, &XmSampleFromBank);
    }
    // The previous song is freed once g_xmSong no longer names it, whether or not the new one loaded.
    // Nothing in this player plays a song loaded here or holds it elsewhere, and a load after the start
    // marker runs every frame: kept songs would pile up, one module a frame, until memory runs out.
    if (previous && g_xmSong != previous) XmFree(previous);
    if (!g_xmSong) platform::MessageBox("loadxm failed", "_");
}
