// The XM module replayer: the song and its records, the replaceable stream layer with the memory
// streams, the loader, and the sequencer that steps a song tick by tick into the voice table a mixer
// reads. The mixer, the output thread and the start of playback live outside this program.
#pragma once

#include <atomic>
#include <cstdint>

// --- song records ---

// One sample; `data` holds signed 16-bit samples (2 x length + 16 bytes, null for length 0).
struct XmSample {
    std::int16_t* data;
    std::uint32_t length;      // in samples
    std::uint32_t loopStart;   // in samples
    std::uint32_t loopLength;  // in samples
    std::uint8_t volume;       // 0..64
    std::int8_t finetune;
    std::int32_t panning;      // 0..255
    std::uint8_t bits;         // 16 after loading
    std::uint8_t loopType;     // kXmLoopNone, kXmLoopForward or kXmLoopPingPong
    std::int8_t relativeNote;
};

constexpr std::uint8_t kXmLoopNone = 1;
constexpr std::uint8_t kXmLoopForward = 2;
constexpr std::uint8_t kXmLoopPingPong = 4;

constexpr int kXmSampleSlots = 16;
constexpr int kXmEnvelopePoints = 12;
constexpr int kXmNotes = 96;

struct XmEnvelopePoint {
    std::uint16_t x;  // tick
    std::uint16_t y;  // value
};

// Envelope type bits.
constexpr std::uint8_t kXmEnvelopeOn = 1;
constexpr std::uint8_t kXmEnvelopeSustain = 2;
constexpr std::uint8_t kXmEnvelopeLoop = 4;

struct XmInstrument {
    std::int32_t sampleCount;
    XmSample* samples[kXmSampleSlots];  // slots beyond the sample count point to XmEmptySample
    std::uint8_t noteToSample[kXmNotes];
    XmEnvelopePoint volumePoints[kXmEnvelopePoints];
    XmEnvelopePoint panningPoints[kXmEnvelopePoints];
    std::uint8_t volumePointCount;
    std::uint8_t panningPointCount;
    std::uint8_t volumeSustain;
    std::uint8_t volumeLoopStart;
    std::uint8_t volumeLoopEnd;
    std::uint8_t panningSustain;
    std::uint8_t panningLoopStart;
    std::uint8_t panningLoopEnd;
    std::uint8_t volumeType;
    std::uint8_t panningType;
    std::uint8_t vibratoType;  // the four vibrato bytes are kept and not used
    std::uint8_t vibratoSweep;
    std::uint8_t vibratoDepth;
    std::uint8_t vibratoRate;
    std::uint16_t fadeout;  // stored doubled
};

// Cell notes: 0 none, 1..96 a note, kXmKeyOff.
constexpr std::uint8_t kXmKeyOff = 255;
constexpr int kXmCellBytes = 5;

struct XmPattern {
    std::int32_t rowCount;
    std::uint8_t* cells;  // channel count x row count cells of 5 bytes, row by row; null when empty
};

struct XmSong;
using XmTickProc = void (*)(XmSong* song);
// Supplies a sample's bytes in place of the module's: (destination, byte count, bits, instrument index,
// sample index).
using XmSampleDataCallback = void (*)(void* destination, std::uint32_t byteCount, std::int32_t bits,
                                      std::int32_t instrumentIndex, std::int32_t sampleIndex);

// Song flag bit 0: linear frequency table (clear: Amiga table).
constexpr std::uint16_t kXmLinearFrequencies = 1;

struct XmSong {
    XmPattern* patterns;
    XmInstrument* instruments;
    std::int16_t songLength;
    std::int16_t restartPosition;
    std::int16_t channelCount;
    std::int32_t usedPatternCount;
    std::int32_t patternCount;
    // The 264 bytes from the instrument count to the end of the order table, as in the file.
    std::int16_t instrumentCount;
    std::uint16_t flags;
    std::int16_t defaultSpeed;  // ticks per row
    std::int16_t defaultTempo;  // BPM
    std::uint8_t order[256];
    std::uint8_t globalVolume;
    std::int32_t masterVolume;
    // Sequencer state.
    std::int32_t tick;
    std::int32_t speed;
    std::int32_t currentRow;
    std::int32_t currentOrder;
    std::int32_t patternDelay;
    std::int32_t nextRow;    // -1 none
    std::int32_t nextOrder;  // -1 none
    XmTickProc tickCallback;
    XmSampleDataCallback sampleDataCallback;
};

extern XmSample XmEmptySample;
extern XmInstrument XmEmptyInstrument;

// --- stream layer ---

using XmOpenProc = void* (*)(const char* name);
using XmCloseProc = void (*)(void* handle);
using XmReadProc = std::int32_t (*)(void* destination, std::int32_t count, void* handle);
using XmSeekProc = void (*)(void* handle, std::int64_t offset, std::int32_t whence);  // 0 start, 1 current, 2 end
using XmTellProc = std::int32_t (*)(void* handle);

struct XmStreamCallbacks {
    XmOpenProc open;
    XmCloseProc close;
    XmReadProc read;
    XmSeekProc seek;
    XmTellProc tell;
};
extern XmStreamCallbacks g_xmCallbacks;

struct XmStream {
    void* handle;
};

// The handle of the memory-stream callbacks.
struct MemoryStream {
    std::int32_t size;
    std::int32_t position;
    const std::uint8_t* data;
};

// Installs all five callbacks if none is null; otherwise clears all five.
void XmSetStreamCallbacks(XmOpenProc open, XmCloseProc close, XmReadProc read, XmSeekProc seek, XmTellProc tell);
// Null when no callbacks are installed or open gives nothing.
XmStream* XmStreamOpen(const char* name);
void XmStreamClose(XmStream* stream);
std::int32_t XmStreamRead(void* destination, std::int32_t count, XmStream* stream);
void XmStreamSeek(XmStream* stream, std::int64_t offset, std::int32_t whence);
std::int32_t XmStreamTell(XmStream* stream);

// A new empty memory stream whatever the name (released with free).
void* MemStreamOpen(const char* name);
std::int32_t MemStreamRead(void* destination, std::int32_t count, void* stream);
// Moves the position; it stays within 0..size.
void MemStreamSeek(void* stream, std::int64_t offset, std::int32_t whence);
std::int32_t MemStreamTell(void* stream);

// Copies a sample's bytes from sample bank B, slot instrumentIndex + 1 (zeros outside the bank).
void XmSampleFromBank(void* destination, std::uint32_t byteCount, std::int32_t bits, std::int32_t instrumentIndex,
                      std::int32_t sampleIndex);

// --- loader ---

constexpr std::int32_t kXmMaxChannels = 32;

extern XmSong* g_xmSong;
extern std::int32_t g_xmMixRate;  // 44,100

// Reads a module through the installed stream callbacks; null when it cannot be opened or loaded.
XmSong* XmCreate(const char* name, XmSampleDataCallback callback);
bool XmLoad(XmSong* song, XmStream* stream);
// Stops the output and frees the song; channels and voices keep no pointer into it. False for null.
bool XmFree(XmSong* song);

// The output side's state: the mixer and the sound output that drive a song are not part of this
// program, so only their flags and buffers are kept, for the stop path.
struct XmOutputState {
    std::atomic<std::int32_t> stopRequest{0};
    std::atomic<std::int32_t> mixerBusy{0};
    std::atomic<std::int32_t> outputThread{0};
    std::atomic<std::int32_t> outputFinished{1};
    void* mixBuffer = nullptr;
    void* waveData = nullptr;       // the wave header's data buffer
    std::uint32_t waveFlags = 0;    // the wave header's flags (2 = prepared)
    std::int32_t currentState = 0;
    void* secondBuffer = nullptr;
    std::int32_t stateWords[2] = {};
};
extern XmOutputState g_xmOutput;

// Stops the output side and frees its buffers. False for null.
bool XmStopOutput(XmSong* song);

// --- sequencer, effects, envelopes and voices ---

constexpr int kXmVoices = 64;

// Voice update requests of a channel.
constexpr std::uint8_t kXmUpdateFrequency = 1;
constexpr std::uint8_t kXmUpdateVolume = 2;
constexpr std::uint8_t kXmUpdatePanning = 4;
constexpr std::uint8_t kXmUpdateTrigger = 8;
constexpr std::uint8_t kXmUpdateRewind = 0x20;

// What a mixer reads: gains, 32.32 position and step, direction.
struct XmVoice {
    std::int32_t index;
    std::int32_t volumeA;
    std::int32_t frequency;  // Hz, before the 100 Hz floor of the step
    std::int32_t panningA;
    std::int32_t volumeB;
    std::int32_t panningB;
    std::int32_t startOffset;  // in samples
    XmSample* sample;          // not null while the voice sounds
    std::int32_t panGain;
    std::int32_t restGain;
    std::uint32_t position;
    std::uint32_t positionFraction;
    std::uint32_t stepFraction;
    std::uint32_t step;
    std::int32_t direction;  // 1 forward
    std::uint32_t mixerWords[7];  // the mixer's own; 2, 3 and 6 are cleared on each trigger
};

struct XmEnvelopeState {
    std::int32_t tick;
    std::int32_t point;
    std::int32_t fixedValue;  // 16.16
    std::int32_t value;
    std::int32_t delta;  // 16.16 per tick
    std::uint8_t done;
};

struct XmChannel {
    std::uint8_t note;   // 0-based
    std::uint8_t flags;  // kXmUpdate... requests
    XmVoice* voice;
    XmSample* sample;
    std::int32_t period;
    std::int32_t volume;   // 0..64
    std::int32_t panning;  // nominally 0..255; the slides do not clamp it
    std::int32_t vibratoDelta;  // period offset of this tick (vibrato and arpeggio)
    XmEnvelopeState volumeEnvelope;   // value 0..64
    XmEnvelopeState panningEnvelope;  // value 0..64, 32 centre
    std::int32_t fadeoutVolume;  // 65,536 = full
    std::uint8_t keyOff;
    std::uint8_t instrumentIndex;  // 0-based
    std::uint8_t realNote;         // note plus the sample's relative note
    std::int32_t notePeriod;       // the period of the row's last note
    struct {
        std::uint8_t downSpeed;
        std::uint8_t upSpeed;
    } porta;
    struct {
        std::int32_t target;
        std::uint8_t speed;
    } tonePorta;
    struct {
        std::int8_t position;  // -32..31
        std::uint8_t speed;
        std::uint8_t depth;
        std::uint8_t waveControl;  // low two bits: 0 sine, 1 ramp, 2 and 3 square; low nibble >= 4 keeps the position
    } vibrato;
};

extern XmChannel g_xmChannels[kXmMaxChannels];
extern XmVoice g_xmVoices[kXmVoices];

// One sequencer tick (the song's tick callback).
void XmTick(XmSong* song);
void XmRowTick(XmSong* song);
void XmEffectTick(XmSong* song);
void XmVolumeColumn(XmChannel* channel, std::uint8_t value);
void XmTonePorta(XmChannel* channel);
void XmVibrato(XmChannel* channel);
void XmEnvelopeStep(XmChannel* channel, XmEnvelopeState* envelope, std::uint8_t type, std::uint8_t pointCount,
                    const XmEnvelopePoint* points, std::uint8_t loopEnd, std::uint8_t loopStart,
                    std::uint8_t sustain, std::uint8_t flagBit);
void XmResetInstrument(XmChannel* channel, XmSample* sample);
void XmUpdateVoice(XmChannel* channel, XmSample* sample, XmSong* song);

// The rows of the pattern at an order entry (0 when the entry or its pattern does not exist).
std::int32_t XmOrderRowCount(const XmSong* song, std::int32_t order);
