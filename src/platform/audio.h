// The audio side of the platform layer: one engine, one output device (the mastering voice) and one
// source voice that streams a block of 16-bit stereo PCM from memory, with a play-begin position and an
// endless loop. SDL2 audio does the output; the stream is filled on SDL's audio thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

// --- formats and submissions ---

struct AudioFormat {
    std::uint16_t formatTag = 0;  // 1: PCM
    std::uint16_t channels = 0;
    std::uint32_t samplesPerSec = 0;
    std::uint32_t avgBytesPerSec = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
    std::uint16_t extraSize = 0;
};

constexpr std::uint32_t kAudioEndOfStream = 0x40;
constexpr std::uint32_t kAudioLoopInfinite = 255;
constexpr int kOutputRate = 44100;
constexpr int kOutputChannels = 2;
constexpr int kOutputFrameBytes = 4;  // 16-bit stereo

// One buffer handed to a source voice. Positions and lengths count sample frames.
struct AudioBuffer {
    std::uint32_t flags = 0;
    std::uint32_t audioBytes = 0;
    const std::uint8_t* audioData = nullptr;
    std::uint32_t playBegin = 0;
    std::uint32_t playLength = 0;  // 0: to the end of the buffer
    std::uint32_t loopBegin = 0;
    std::uint32_t loopLength = 0;  // 0 with a loop count: to the end of the play region
    std::uint32_t loopCount = 0;   // kAudioLoopInfinite: loop without end
    void* context = nullptr;
};

// What the audio thread reads to fill the output: a frame cursor over 16-bit stereo frames.
struct VoiceStream {
    const std::uint8_t* frames = nullptr;  // frame f at frames + 4f
    std::uint32_t position = 0;            // next frame to play
    std::uint32_t playEnd = 0;             // playback ends here when no loop is left
    std::uint32_t loopBegin = 0;
    std::uint32_t loopEnd = 0;  // equal to loopBegin: no loop
    std::uint32_t loopsLeft = 0;
    bool loopForever = false;
    bool queued = false;   // a buffer is submitted and not played out
    bool playing = false;  // the voice is started
};

// Turns a submission into the stream it plays. Returns false (and leaves `out` alone) for a submission
// the voice cannot play: no data, a play-begin position outside the buffer, or a loop outside it.
bool PrepareVoiceStream(const AudioBuffer& buffer, std::uint32_t blockAlign, VoiceStream* out);

// Fills `len` bytes of 16-bit stereo output from the stream and advances it: the frames as they are
// from the current position, wrapping at the loop end, silence once the buffer has played out, while
// the voice is stopped, and for a trailing partial frame.
void RenderVoiceStream(VoiceStream& stream, std::uint8_t* out, std::size_t len);

// Notifications a source voice can give while it plays, in this order of operations. The engine calls
// none of them: no voice is created with a callback.
class AudioVoiceCallback {
public:
    virtual void OnVoiceProcessingPassStart(std::uint32_t bytesRequired) = 0;
    virtual void OnVoiceProcessingPassEnd() = 0;
    virtual void OnStreamEnd() = 0;
    virtual void OnBufferStart(void* bufferContext) = 0;
    virtual void OnBufferEnd(void* bufferContext) = 0;
    virtual void OnLoopEnd(void* bufferContext) = 0;
    virtual void OnVoiceError(void* bufferContext, std::int32_t error) = 0;

protected:
    ~AudioVoiceCallback() = default;
};

// --- the device underneath ---

// The few device calls the engine makes. SDL is the default; tests install their own driver to force
// failures or to pull the stream by hand.
class AudioDriver {
public:
    using FillProc = void (*)(void* user, std::uint8_t* stream, int len);
    virtual ~AudioDriver() = default;
    virtual bool Init() = 0;  // false: no audio system
    virtual void Quit() = 0;
    // Opens the output at 44.1 kHz, 16-bit, stereo (converted to the hardware's format underneath),
    // paused. Returns false when no device can be opened.
    virtual bool Open(FillProc fill, void* user) = 0;
    virtual void Close() = 0;
    virtual void SetPaused(bool paused) = 0;
    // Holds the audio thread off between Lock and Unlock.
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    // Whether the open device can take a source voice. SDL mixes one stream, which always can.
    virtual bool AcceptsVoice() { return true; }
};

// Installs the driver used by engines created from now on; null restores SDL. The driver must outlive
// those engines.
void SetAudioDriver(AudioDriver* driver);

// --- engine and voices ---

class AudioEngine;

// The output device. It carries no operations of its own; it exists while the device is open.
class AudioMasteringVoice {
private:
    friend class AudioEngine;
    AudioMasteringVoice() = default;
};

class AudioSourceVoice {
public:
    // Replaces what the voice plays. Returns false when the submission is refused (nothing queued).
    bool SubmitSourceBuffer(const AudioBuffer& buffer);
    // Starts (or resumes) playback; the output device runs from the first start on.
    void Start();
    // Halts playback at the current position; output is silence until the next Start.
    void Stop();

    // A copy of the stream as the audio thread sees it.
    VoiceStream Snapshot() const;

private:
    friend class AudioEngine;
    explicit AudioSourceVoice(AudioEngine* engine, const AudioFormat& format)
        : engine_(engine), format_(format) {}
    AudioEngine* engine_;
    AudioFormat format_;
    VoiceStream stream_;
};

class AudioEngine {
public:
    // Starts the audio system. Null when it cannot be started.
    static std::unique_ptr<AudioEngine> Create();
    // Closes the device first, so nothing reads the voice's data after this returns.
    ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    void StartEngine() {}
    // Opens the output device, paused. Null when no device can be opened.
    AudioMasteringVoice* CreateMasteringVoice();
    // The engine's one source voice, reset, for 16-bit stereo PCM at 44.1 kHz. Null without an output
    // device, for any other format, or when the device takes no voice.
    AudioSourceVoice* CreateSourceVoice(const AudioFormat& format);

    // Holds the audio thread off while the data a voice plays is rewritten.
    void Lock();
    void Unlock();

    // The stream fill that the device calls on its thread.
    static void Fill(void* user, std::uint8_t* stream, int len);

private:
    friend class AudioSourceVoice;
    explicit AudioEngine(AudioDriver* driver) : driver_(driver) {}
    AudioDriver* driver_;
    std::unique_ptr<AudioMasteringVoice> master_;
    std::unique_ptr<AudioSourceVoice> voice_;
    bool running_ = false;  // device unpaused
};

// Holds an engine's audio thread off for a scope (does nothing for a null engine).
class AudioLock {
public:
    explicit AudioLock(AudioEngine* engine) : engine_(engine) {
        if (engine_) engine_->Lock();
    }
    ~AudioLock() {
        if (engine_) engine_->Unlock();
    }
    AudioLock(const AudioLock&) = delete;
    AudioLock& operator=(const AudioLock&) = delete;

private:
    AudioEngine* engine_;
};

}  // namespace platform
