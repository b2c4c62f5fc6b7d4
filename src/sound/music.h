// The music voice: the engine, the output device, the one source voice that plays the music buffer,
// and the never-attached voice callback.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/audio.h"
#include "sound/sound_state.h"

// Layout of the music buffer: a 44-byte header area, then 600 s of 16-bit stereo PCM at 44.1 kHz.
constexpr std::uint32_t kMusicHeaderBytes = 44;
constexpr std::uint32_t kMusicDataBytes = 105840000;
constexpr std::uint32_t kMusicFrames = 26460000;
constexpr std::uint32_t kMusicRate = 44100;

extern platform::AudioEngine* g_xaudio2;                 // null until InitXAudio2 succeeds
extern platform::AudioMasteringVoice* g_masteringVoice;  // the open output device
extern platform::AudioSourceVoice* g_musicVoice;         // null until StartMusic creates it
extern platform::AudioFormat g_musicFormat;
extern platform::AudioBuffer g_musicSubmission;
extern std::int32_t g_loopEndCount;

// Creates and starts an engine; stores it in *engine only on success. Returns 0 on success, a negative
// code on failure. `flags` and `processor` are accepted as given and change nothing.
std::int32_t CreateXAudio2(platform::AudioEngine** engine, std::uint32_t flags, std::uint32_t processor);

// The sample frame that belongs to demo time `frameTime` (frames of 1/60 s): frameTime x 44100 / 60
// truncated toward zero; 0 when that is not a number, infinite, negative or beyond the buffer.
std::uint32_t MusicPlayBegin(double frameTime);

// Writes the 44-byte RIFF/WAVE header of the full music buffer.
void WriteMusicHeader(std::uint8_t* header);

// Reads the music file `name` into the music buffer (at most its size), holding the audio thread off
// while the bytes are replaced. A file that cannot be opened changes nothing.
void LoadMusicFile(const char* name);

// A signal that wakes one waiter and then resets itself. Nothing waits on it in the player.
class AutoResetEvent {
public:
    void Set() { signalled_.store(true); }
    bool TryWait() { return signalled_.exchange(false); }

private:
    std::atomic<bool> signalled_{false};
};

class VoiceCallback final : public platform::AudioVoiceCallback {
public:
    void OnVoiceProcessingPassStart(std::uint32_t bytesRequired) override;
    void OnVoiceProcessingPassEnd() override {}
    void OnStreamEnd() override;
    void OnBufferStart(void* bufferContext) override;
    void OnBufferEnd(void* bufferContext) override;
    void OnLoopEnd(void* bufferContext) override;
    void OnVoiceError(void* bufferContext, std::int32_t error) override {}

    AutoResetEvent event;
};

extern VoiceCallback g_voiceCallback;
