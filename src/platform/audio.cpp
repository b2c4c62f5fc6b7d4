/*
 * Plays one block of 16-bit stereo PCM from memory through an AudioDriver, by default a single SDL
 * audio device. PrepareVoiceStream checks a submission and turns it into a VoiceStream cursor. On
 * the device thread, AudioEngine::Fill hands the engine's one voice stream to RenderVoiceStream,
 * which copies frames and advances the cursor. Callers write that stream under the driver's lock.
 * The order of calls is Create, then CreateMasteringVoice to open the device, then
 * CreateSourceVoice, submission and Start.
 */
#include "platform/audio.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

// 1024 frames (23 ms) per pull: the delay between the start of the voice and the first heard sample.
constexpr Uint16 kDeviceFrames = 1024;

// Holds one SDL device id, with 0 meaning closed, so Close, SetPaused, Lock and Unlock do nothing
// before a successful Open or after Close.
class SdlAudioDriver final : public AudioDriver {
public:
    bool Init() override { return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0; }
    void Quit() override { SDL_QuitSubSystem(SDL_INIT_AUDIO); }

    bool Open(FillProc fill, void* user) override {
        SDL_AudioSpec want{};
        want.freq = kOutputRate;
        want.format = AUDIO_S16LSB;
        want.channels = kOutputChannels;
        want.samples = kDeviceFrames;
        want.callback = fill;
        want.userdata = user;
        SDL_AudioSpec have{};
        // No allowed changes: SDL converts to whatever the hardware takes, so the fill always sees
        // 44.1 kHz 16-bit stereo. A device opens paused.
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        return device_ != 0;
    }

    void Close() override {
        if (device_ != 0) SDL_CloseAudioDevice(device_);
        device_ = 0;
    }

    void SetPaused(bool paused) override {
        if (device_ != 0) SDL_PauseAudioDevice(device_, paused ? 1 : 0);
    }

    void Lock() override {
        if (device_ != 0) SDL_LockAudioDevice(device_);
    }

    void Unlock() override {
        if (device_ != 0) SDL_UnlockAudioDevice(device_);
    }

private:
    SDL_AudioDeviceID device_ = 0;
};

SdlAudioDriver g_sdlAudioDriver;
AudioDriver* g_audioDriver = &g_sdlAudioDriver;

// Takes only formats whose frames match the output byte for byte, so RenderVoiceStream can copy
// frames with no conversion.
bool IsMusicFormat(const AudioFormat& f) {
    return f.formatTag == 1 && f.channels == kOutputChannels && f.samplesPerSec == kOutputRate &&
           f.bitsPerSample == 16 && f.blockAlign == kOutputFrameBytes;
}

}  // namespace

// Only Create reads the global, so engines that already exist keep the driver they were made with.
void SetAudioDriver(AudioDriver* driver) { g_audioDriver = driver ? driver : &g_sdlAudioDriver; }

bool PrepareVoiceStream(const AudioBuffer& buffer, std::uint32_t blockAlign, VoiceStream* out) {
    if (buffer.audioData == nullptr || blockAlign == 0) return false;
    // A trailing partial frame is dropped: with 10 bytes and blockAlign 4 there are 2 frames, and
    // a playBegin of 2 is refused.
    const std::uint64_t frames = buffer.audioBytes / blockAlign;
    const std::uint64_t playBegin = buffer.playBegin;
    if (playBegin >= frames) return false;
    // The sum is taken in 64 bits, so playBegin + playLength cannot wrap before it is compared
    // with frames.
    const std::uint64_t playEnd = buffer.playLength == 0 ? frames : playBegin + buffer.playLength;
    if (playEnd > frames) return false;

    VoiceStream s;
    s.frames = buffer.audioData;
    s.position = static_cast<std::uint32_t>(playBegin);
    s.playEnd = static_cast<std::uint32_t>(playEnd);
    if (buffer.loopCount != 0) {
        const std::uint64_t loopBegin = buffer.loopBegin;
        // For example, play region 0..100 with loopBegin 20 and loopLength 0 gives loopEnd 100,
        // which is accepted.
        const std::uint64_t loopEnd = buffer.loopLength == 0 ? playEnd : loopBegin + buffer.loopLength;
        // The loop must lie inside the play region and overlap what is still to be played.
        if (loopBegin >= loopEnd || loopEnd > playEnd || loopEnd <= playBegin) return false;
        s.loopBegin = static_cast<std::uint32_t>(loopBegin);
        s.loopEnd = static_cast<std::uint32_t>(loopEnd);
        s.loopForever = buffer.loopCount == kAudioLoopInfinite;
        s.loopsLeft = s.loopForever ? 0 : buffer.loopCount;
    }
    s.queued = true;
    // The voice's started or stopped state carries over, so a resubmission neither starts nor
    // stops playback. Without a loop count the loop fields stay 0, which means no loop.
    s.playing = out->playing;
    *out = s;
    return true;
}

void RenderVoiceStream(VoiceStream& s, std::uint8_t* out, std::size_t len) {
    const std::size_t frames = len / kOutputFrameBytes;
    std::size_t done = 0;
    while (done < frames && s.playing && s.queued) {
        // With loopBegin 20, loopEnd 100 and loopsLeft 1, reaching 100 jumps back to 20 and leaves
        // loopsLeft at 0. The next pass then runs on to playEnd.
        const bool looping =
            s.loopEnd > s.loopBegin && (s.loopForever || s.loopsLeft > 0) && s.position < s.loopEnd;
        const std::uint32_t boundary = looping ? s.loopEnd : s.playEnd;
        if (s.position >= boundary) {
            s.queued = false;  // played out
            break;
        }
        // Each copy stops at the next boundary or when the output is full, whichever comes first.
        const std::size_t n = std::min<std::size_t>(boundary - s.position, frames - done);
        std::memcpy(out + done * kOutputFrameBytes, s.frames + std::size_t{s.position} * kOutputFrameBytes,
                    n * kOutputFrameBytes);
        done += n;
        s.position += static_cast<std::uint32_t>(n);
        if (looping && s.position == boundary) {
            s.position = s.loopBegin;
            if (!s.loopForever) --s.loopsLeft;
        }
    }
    // Silence fills whatever was not copied: output after the stream has played out, output while
    // stopped, and the trailing bytes of a partial frame.
    std::memset(out + done * kOutputFrameBytes, 0, len - done * kOutputFrameBytes);
}

// --- source voice ---

bool AudioSourceVoice::SubmitSourceBuffer(const AudioBuffer& buffer) {
    // The lock keeps Fill from reading a half-written stream.
    AudioLock lock(engine_);
    return PrepareVoiceStream(buffer, format_.blockAlign, &stream_);
}

void AudioSourceVoice::Start() {
    {
        AudioLock lock(engine_);
        stream_.playing = true;
    }
    // The device is unpaused on the first Start only. Until then it stays paused, as Open leaves
    // it.
    if (!engine_->running_) {
        engine_->driver_->SetPaused(false);
        engine_->running_ = true;
    }
}

void AudioSourceVoice::Stop() {
    if (engine_->running_) {
        // The device is paused before the flag is cleared, so output stops right away.
        engine_->driver_->SetPaused(true);
        engine_->running_ = false;
    }
    AudioLock lock(engine_);
    stream_.playing = false;
}

VoiceStream AudioSourceVoice::Snapshot() const {
    AudioLock lock(engine_);
    return stream_;
}

// --- engine ---

std::unique_ptr<AudioEngine> AudioEngine::Create() {
    AudioDriver* driver = g_audioDriver;
    if (!driver->Init()) return nullptr;
    return std::unique_ptr<AudioEngine>(new AudioEngine(driver));
}

AudioEngine::~AudioEngine() {
    // Closing waits for the audio thread, so the voice's data may be freed once this returns.
    if (master_) driver_->Close();
    driver_->Quit();
}

AudioMasteringVoice* AudioEngine::CreateMasteringVoice() {
    if (master_) return master_.get();
    // Fill receives this engine as its user pointer.
    if (!driver_->Open(&AudioEngine::Fill, this)) return nullptr;
    master_.reset(new AudioMasteringVoice());
    return master_.get();
}

AudioSourceVoice* AudioEngine::CreateSourceVoice(const AudioFormat& format) {
    if (!master_ || !IsMusicFormat(format) || !driver_->AcceptsVoice()) return nullptr;
    if (voice_) {
        // The existing voice is reused. Its stream is cleared, so nothing sounds until a new
        // buffer is submitted.
        voice_->Stop();
        AudioLock lock(this);
        voice_->format_ = format;
        voice_->stream_ = VoiceStream{};
        return voice_.get();
    }
    std::unique_ptr<AudioSourceVoice> voice(new AudioSourceVoice(this, format));
    // The assignment happens under the lock because Fill reads voice_ on the audio thread.
    AudioLock lock(this);
    voice_ = std::move(voice);
    return voice_.get();
}

void AudioEngine::Lock() { driver_->Lock(); }

void AudioEngine::Unlock() { driver_->Unlock(); }

void AudioEngine::Fill(void* user, std::uint8_t* stream, int len) {
    auto* engine = static_cast<AudioEngine*>(user);
    // A negative length is treated as zero bytes.
    const std::size_t bytes = len > 0 ? static_cast<std::size_t>(len) : 0;
    if (engine->voice_) {
        RenderVoiceStream(engine->voice_->stream_, stream, bytes);
    } else {
        std::memset(stream, 0, bytes);
    }
}

}  // namespace platform
